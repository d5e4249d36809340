/*
 * Runs the module dialog's search and address changes against the link held in the shared
 * AppState. Each operation points the link at the search target through link(), does its work, and
 * then closes the link unless a connection is in place. After an address change the modules are
 * searched again so that the list and the selection follow the module by MAC, and names typed in
 * the dialog survive those searches. Typed texts are checked first, and the first failing check's
 * message goes to the Prompter; Busy keeps the wait cursor balanced.
 */
#include "link/ModuleAddressing.h"

#include "link/ModuleFile.h"
#include "link/ModuleSearch.h"
#include "resources/StringIds.h"

#include <thread>

namespace kvd {
namespace {

const QString kSetIpFailed = QStringLiteral("set IP address failed!");

// The wait cursor around an address change, off again before any message.
class Busy {
public:
    explicit Busy(ConnectionHost& host) : host_(host) { host_.setBusy(true); }
    ~Busy() { end(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    // end() may be called early so the cursor is off before a message; on_ then stops the
    // destructor from switching it off a second time.
    void end() {
        if (on_)
            host_.setBusy(false);
        on_ = false;
    }

private:
    ConnectionHost& host_;
    bool on_ = true;
};

} // namespace

int checkModuleMac(const QString& mac) {
    // The text is trimmed first, so surrounding blanks are accepted; 0 means usable.
    return parseMac(mac.trimmed().toStdString()) ? 0 : ids::ModuleMacInvalid;
}

int checkModuleIp(const QString& ip) {
    return parseIpv4(ip.trimmed().toStdString()) ? 0 : ids::ModuleIpInvalid;
}

int checkDeviceName(const QString& name) {
    // Not trimmed: blanks count toward kMaxDeviceName, measured in QString code units.
    return name.size() <= static_cast<qsizetype>(kMaxDeviceName) ? 0 : ids::DeviceNameTooLong;
}

ModuleAddressing::ModuleAddressing(AppState& state, Prompter& prompter, ConnectionHost& host)
    : state_(state), prompter_(prompter), host_(host) {
    // The default wait blocks the calling thread for the whole settling time.
    wait = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); };
}

SerialLink& ModuleAddressing::link() {
    // The target is set again on every call, the `target` override when present, else the one the
    // settings give, so a change to either takes effect at the next operation.
    SerialLink& l = state_.ensureLink();
    l.setModuleSearch(target ? *target : searchTargetOf(state_.settings),
                      state_.settings.modulePort);
    return l;
}

void ModuleAddressing::closeLink() {
    // The search needs no open port; a connection in place is not this dialog's to close.
    if (state_.link && !state_.connected)
        state_.link->Close();
}

int ModuleAddressing::indexOf(const std::vector<ModuleEntry>& modules, const std::string& mac) {
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i].mac == mac)
            return static_cast<int>(i);
    return -1;
}

int ModuleAddressing::search(std::vector<ModuleEntry>& modules) {
    // The old list is moved out so its names can be carried over; clear() then makes sure the
    // caller's vector starts empty.
    const std::vector<ModuleEntry> before = std::move(modules);
    modules.clear();
    link().FindModules(modules);
    // When nobody answers, the list stays empty and the old names are dropped with it.
    if (modules.empty()) {
        closeLink();
        return -1;
    }
    // File names are applied first and the dialog's names after, so a name typed in the dialog
    // overrides the stored one.
    if (const auto file = readModuleFile(state_.programFolder, state_.tempFolder))
        nameModules(modules, *file);
    // Names given in this dialog stay until a connection writes them to the file.
    for (ModuleEntry& m : modules)
        if (const int i = indexOf(before, m.mac); i >= 0 && !before[i].name.empty())
            m.name = before[i].name;
    closeLink();
    return static_cast<int>(modules.size());
}

bool ModuleAddressing::changeAddress(std::vector<ModuleEntry>& modules, int& selected,
                                     const QString& ip, const QString& name) {
    // An out-of-range selection returns false without any message.
    if (selected < 0 || static_cast<std::size_t>(selected) >= modules.size())
        return false;
    for (const int id : {checkModuleIp(ip), checkDeviceName(name)}) {
        if (id) {
            prompter_.message(id);
            return false;
        }
    }
    const std::string newIp = ip.trimmed().toStdString();
    // The MAC is copied, not referenced, because search() replaces the vector's contents.
    const std::string mac = modules[static_cast<std::size_t>(selected)].mac;
    bool ok = true;
    // An unchanged address skips the link entirely; only the name is set.
    if (newIp != modules[static_cast<std::size_t>(selected)].ip) {
        Busy busy(host_);
        // A result of 0 from setIPAddress is taken as failure.
        if (link().setIPAddress(newIp, mac) == 0) {
            busy.end();
            closeLink();
            prompter_.messageText(kSetIpFailed);
            ok = false;
        } else {
            search(modules);
            // -1 when the search found none; 0 when the MAC is no longer listed.
            selected = modules.empty() ? -1 : std::max(indexOf(modules, mac), 0);
        }
        // Reached on both branches; closeLink leaves a connected link open, so calling it after
        // search() or the failure path changes nothing more.
        closeLink();
    }
    // The name is applied even after a failed address change, as long as the selection is still
    // valid.
    if (selected >= 0 && static_cast<std::size_t>(selected) < modules.size())
        modules[static_cast<std::size_t>(selected)].name = name.toStdString();
    return ok;
}

bool ModuleAddressing::assignAddress(std::vector<ModuleEntry>& modules, int& selected,
                                     const QString& mac, const QString& ip) {
    for (const int id : {checkModuleMac(mac), checkModuleIp(ip)}) {
        if (id) {
            prompter_.message(id);
            return false;
        }
    }
    // The MAC is known valid from the check above; rendering it through macText gives the
    // lowercase form findModules reports, so "AA-BB-…" still finds "aa-bb-…".
    const auto parsed = parseMac(mac.trimmed().toStdString());
    const std::string macText = kvd::macText(*parsed);
    Busy busy(host_);
    if (link().setIPAddress(ip.trimmed().toStdString(), macText) == 0) {
        busy.end();
        closeLink();
        prompter_.messageText(kSetIpFailed);
        return false;
    }
    // The module needs a moment at its new address before it answers a search there.
    wait(kSettleTime);
    search(modules);
    // Same selection rule as changeAddress: -1 with no modules, 0 when the MAC is not listed.
    selected = modules.empty() ? -1 : std::max(indexOf(modules, macText), 0);
    closeLink();
    return true;
}

} // namespace kvd
