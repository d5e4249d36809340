// modules and set-ip: the Ethernet module search and address assignment of the connection
// dialog, on the same operations.
#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Table.h"
#include "link/ModuleAddressing.h"
#include "link/ModuleFile.h"
#include "link/ModuleSearch.h"

#include <algorithm>

namespace kvd::cli {

namespace {

constexpr int kMaxWaitMs = 60000;

// The module settings of the program (kvdmodule.ini beside the program), then the options:
// --search-address for where the search goes, --wait for how long it listens.
int moduleSettings(Context& c, AppState& state, SearchTarget& out) {
    state.programFolder = c.programFolder;
    loadModuleSettings(state.settings, c.programFolder, QString());
    SearchTarget target = searchTargetOf(state.settings);
    const QString address = c.args.value(QStringLiteral("search-address"));
    if (c.args.has(QStringLiteral("search-address"))) {
        const auto t = parseSearchAddress(address.trimmed().toStdString());
        if (!t)
            return c.usage(QStringLiteral("--search-address %1: expected an IPv4 address, "
                                          "HOST or HOST:PORT")
                               .arg(address));
        target = *t;
    }
    if (c.args.has(QStringLiteral("wait"))) {
        bool ok = false;
        const QString text = c.args.value(QStringLiteral("wait"));
        const int ms = text.toInt(&ok);
        if (!ok || ms < 1 || ms > kMaxWaitMs)
            return c.usage(QStringLiteral("--wait %1: expected milliseconds from 1 to %2")
                               .arg(text)
                               .arg(kMaxWaitMs));
        target.receiveTimeout = std::chrono::milliseconds(ms);
    }
    out = target;
    return ExitOk;
}

class NoWindow : public ConnectionHost {
public:
    void showStatus(int, const QString&) override {}
};

void printModules(const std::vector<ModuleEntry>& modules) {
    Table t;
    for (const ModuleEntry& m : modules)
        t.addRow({QString::fromStdString(m.mac), QString::fromStdString(m.ip),
                  QString::fromStdString(m.name)});
    printOut(t.text());
}

} // namespace

int runModules(Context& c) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("no operands expected"));
    AppState state;
    SearchTarget target;
    if (const int rc = moduleSettings(c, state, target); rc != ExitOk)
        return rc;
    NoWindow host;
    ModuleAddressing modules(state, c.prompter, host);
    modules.target = target;
    std::vector<ModuleEntry> found;
    if (modules.search(found) < 0) {
        c.prompter.line(QStringLiteral("kvd modules: no module answered at %1:%2")
                            .arg(QString::fromStdString(target.host))
                            .arg(target.port));
        return ExitFailed;
    }
    printModules(found);
    return ExitOk;
}

int runSetIp(Context& c) {
    const QStringList& ops = c.args.operands();
    if (ops.size() != 2)
        return c.usage(QStringLiteral("expected the module's MAC and its new IP address"));
    const QString mac = ops[0].trimmed();
    const QString ip = ops[1].trimmed();
    const bool named = c.args.has(QStringLiteral("name"));
    const QString name = c.args.value(QStringLiteral("name"));
    // The typed texts first: nothing is sent for a text that is no MAC or no address.
    for (const int id : {checkModuleMac(mac), checkModuleIp(ip), checkDeviceName(name)}) {
        if (id) {
            c.prompter.message(id);
            return ExitUsage;
        }
    }
    AppState state;
    SearchTarget target;
    if (const int rc = moduleSettings(c, state, target); rc != ExitOk)
        return rc;
    NoWindow host;
    ModuleAddressing addressing(state, c.prompter, host);
    addressing.target = target;
    const std::string macText = kvd::macText(*parseMac(mac.toStdString()));

    // A listed module is addressed as the IP settings button does, an unlisted one as the
    // other-module button does (with the module's settling time).
    std::vector<ModuleEntry> modules;
    addressing.search(modules);
    int selected = -1;
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i].mac == macText)
            selected = static_cast<int>(i);
    bool ok = false;
    if (selected >= 0) {
        const QString keptName =
            named ? name : QString::fromStdString(modules[static_cast<std::size_t>(selected)].name);
        ok = addressing.changeAddress(modules, selected, ip, keptName);
    } else {
        ok = addressing.assignAddress(modules, selected, mac, ip);
        if (ok && named && selected >= 0)
            modules[static_cast<std::size_t>(selected)].name = name.toStdString();
    }
    if (!ok)
        return ExitFailed;
    if (selected < 0 || modules[static_cast<std::size_t>(selected)].mac != macText ||
        modules[static_cast<std::size_t>(selected)].ip != ip.toStdString()) {
        c.prompter.line(
            QStringLiteral("kvd set-ip: the module took the address but does not answer at %1")
                .arg(ip));
        return ExitFailed;
    }
    if (named) {
        // The program keeps names in sg2comfile.ini; the line of the last connection stays.
        // Names of modules that did not answer this time stay too.
        const auto file = readModuleFile(state.programFolder, QString());
        std::vector<ModuleEntry> kept = modules;
        if (file)
            for (const auto& [m, n] : file->names)
                if (std::none_of(kept.begin(), kept.end(),
                                 [&](const ModuleEntry& e) { return e.mac == m.toStdString(); }))
                    kept.push_back(ModuleEntry{m.toStdString(), {}, n.toStdString(), {}, 0});
        writeModuleFile(state.programFolder, QString(),
                        file ? file->portEntry : QStringLiteral("TCPIP"),
                        file ? file->lastMac : QString(), kept);
    }
    printModules({modules[static_cast<std::size_t>(selected)]});
    return ExitOk;
}

} // namespace kvd::cli
