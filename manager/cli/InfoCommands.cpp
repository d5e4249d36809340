// ports, probe and show: the commands that change nothing on a drive or in a file.
#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Table.h"
#include "core/ResourceLibrary.h"
#include "link/Exchange.h"
#include "link/PortList.h"
#include "link/PortNames.h"
#include "params/Catalogue.h"
#include "params/ModelTable.h"
#include "params/ValueText.h"
#include "resources/StringIds.h"

#include <optional>

namespace kvd::cli {

namespace {

// The size is passed explicitly because a string_view need not end with a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A group named on the command line: its code prefix (00 .. 13, F_ or F) or its number
// (0 .. 14, 14 being F_).
std::optional<int> groupOf(const QString& text) {
    // The text is trimmed and upper-cased, so "f_" and " 03 " are accepted too.
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("F"))
        return kBasicGroup;
    // The prefixes are tried before the number, so a text that matches a prefix is resolved as
    // that prefix even if it also reads as a number.
    for (int g = 0; g < kGroupCount; ++g)
        if (t == qs(groupPrefix(g)))
            return g;
    bool ok = false;
    const int number = t.toInt(&ok);
    if (ok && number >= 0 && number < kGroupCount)
        return number;
    return std::nullopt;
}

} // namespace

// Lists every port entry with its device, group and open rights. The TCP entry has no device, so
// it gets dashes instead.
int runPorts(Context& c) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("no operands expected"));
    // The rights matter most on Linux: a USB adapter belongs to group dialout, and a user
    // outside it cannot open the port.
    Table table;
    table.addRow({QStringLiteral("port"), QStringLiteral("device"), QStringLiteral("group"),
                  QStringLiteral("access"), QStringLiteral("description")});
    for (const QString& entry : availablePortEntries()) {
        const QString port = portOfEntry(entry);
        // The description is whatever follows " : " in the entry. An entry without that separator
        // gets an empty description.
        const qsizetype sep = entry.indexOf(QStringLiteral(" : "));
        const QString description = sep < 0 ? QString() : entry.mid(sep + 3).trimmed();
        if (port == QLatin1String(kTcpPortName)) {
            table.addRow({port, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                          QStringLiteral("Ethernet module")});
            continue;
        }
        const QString device = QString::fromStdString(portDevice(port.toStdString()));
        const PortRights rights = portRights(device);
        table.addRow({port, device, rights.group.isEmpty() ? QStringLiteral("-") : rights.group,
                      rights.mayOpen ? QStringLiteral("may open") : QStringLiteral("may not open"),
                      description});
    }
    printOut(table.text());
    return ExitOk;
}

// Connects to the stations given, then reads the family register from each one. A station that
// fails marks the result as failed but does not stop the rows for the others.
int runProbe(Context& c) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("no operands expected"));
    LineOptions line;
    QString stations;
    if (const int rc = lineAndStations(c, false, line, stations); rc != ExitOk)
        return rc;

    Session session(c.programFolder, c.prompter, c.stop);
    if (const int rc = session.connect(line, stations); rc != ExitOk)
        return rc;

    // The connection has probed every station; the family word it only compared, so it is
    // read once more for the table.
    AppState& state = session.state();
    int rc = ExitOk;
    Table table;
    table.addRow({QStringLiteral("station"), QStringLiteral("family"), QStringLiteral("model"),
                  QStringLiteral("name"), QStringLiteral("version")});
    // stations, modelCodes and versions are read in parallel by index. QList::value gives 0 for an
    // index past the end of either of the last two.
    for (qsizetype i = 0; i < state.stations.size(); ++i) {
        const int station = state.stations[i];
        std::vector<std::uint16_t> words;
        QString family = QStringLiteral("-");
        const LinkError e = readRegisters(*state.link, static_cast<std::uint8_t>(station),
                                          Connector::kFamilyRegister, 1, words);
        if (e == LinkOk) {
            // The word is shown as four zero-padded hex digits, so 0x1a prints as 0x001a.
            family = QStringLiteral("0x%1").arg(words[0], 4, 16, QLatin1Char('0'));
        } else {
            c.prompter.messageText(ResourceLibrary::instance().format(ids::StationNumFormat,
                                                                      {QString::number(station)}) +
                                   u' ' + resText(rtu::linkErrorMessage(e)));
            rc = ExitFailed;
        }
        const int model = state.modelCodes.value(i);
        const auto version = static_cast<std::uint16_t>(state.versions.value(i));
        table.addRow({QString::number(station), family, QString::number(model),
                      QString::fromStdString(modelName(model)),
                      QString::fromStdString(formatWord(ValueFormat::Thousandths, version))});
    }
    // Stopped, the rows after the last answer would be guesses.
    if (c.interrupted())
        return ExitFailed;
    printOut(table.text());
    return rc;
}

// Prints the parameters of a project file as text or CSV. It can be limited to one group, chosen
// by prefix or by number.
int runShow(Context& c) {
    if (c.args.operands().size() != 1)
        return c.usage(QStringLiteral("expected one project file"));
    const QString format = c.args.value(QStringLiteral("format"), QStringLiteral("text"));
    if (format != QLatin1String("text") && format != QLatin1String("csv"))
        return c.usage(QStringLiteral("--format %1: expected text or csv").arg(format));
    std::optional<int> onlyGroup;
    if (c.args.has(QStringLiteral("group"))) {
        onlyGroup = groupOf(c.args.value(QStringLiteral("group")));
        if (!onlyGroup)
            return c.usage(QStringLiteral("--group %1: expected 00 to 13 or F_")
                               .arg(c.args.value(QStringLiteral("group"))));
    }

    Session session(c.programFolder, c.prompter, c.stop);
    const auto doc = session.openDocument(c.args.operands().front());
    if (!doc)
        return ExitFailed;

    Table table;
    table.addRow({resText(ids::ColumnCode), resText(ids::ColumnFactory), resText(ids::ColumnEdit),
                  resText(ids::ColumnRead), resText(ids::ColumnDescription)});
    const auto& groups = doc->groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The filter compares the vector index with the group number, so the position of each
        // group in groups() decides which one --group picks.
        if (onlyGroup && *onlyGroup != static_cast<int>(g))
            continue;
        table.addTitle(QString::fromStdString(groups[g].name));
        for (const ParamItem& item : groups[g].items) {
            // The description column is the label with as many leading characters removed as the
            // code has, then trimmed.
            const std::string_view code = itemCode(item);
            const QString label = QString::fromStdString(item.label);
            table.addRow({qs(code), QString::fromStdString(item.factoryValue),
                          QString::fromStdString(item.editValue),
                          QString::fromStdString(item.readValue),
                          label.mid(static_cast<qsizetype>(code.size())).trimmed()});
        }
    }
    // CSV output leaves out the model line, so the output contains only the table.
    if (format == QLatin1String("csv")) {
        printOut(table.csv());
    } else {
        printOut(resText(ids::PaneModel) + u' ' + session.state().modelName + u'\n');
        printOut(table.text());
    }
    return ExitOk;
}

} // namespace kvd::cli
