// read, write, get and set: the commands that move parameters between drives and projects,
// each on the operation the windows use for it.
#include "app/ModelSelection.h"
#include "app/ReadCommands.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "core/ResourceLibrary.h"
#include "params/Catalogue.h"
#include "params/GroupReader.h"
#include "params/GroupWriter.h"
#include "params/ModelTable.h"
#include "params/PageTable.h"
#include "params/ParamRules.h"
#include "params/RowWriter.h"
#include "params/ValueText.h"
#include "resources/StringIds.h"

#include <optional>

namespace kvd::cli {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A parameter code as typed: "01-02", "f_06".
const ParamSpec* specOfCode(const QString& code) {
    return findSpec(code.trimmed().toUpper().toStdString());
}

// The project's model for a new project: the one named, else the drive's own.
void chooseNewModel(AppState& state, const QString& model, int region, int driveCode) {
    if (!model.isEmpty()) {
        applyModelChoice(state, {model, region});
        return;
    }
    // As the read after connecting: the drive's model code, and its name when the model table
    // knows it.
    state.driveModelCode = driveCode;
    state.frequencyRegion = region;
    if (const std::string name = modelName(driveCode); !name.empty())
        state.modelName = QString::fromStdString(name);
    state.projectPath.clear();
}

// The station of a single-station command, once connected, with the document's drive version
// taken from the connection's probe of 13-01.
int connectedStation(Session& session, CQ770Doc& doc) {
    AppState& state = session.state();
    doc.setDriveVersion(driveVersion(static_cast<std::uint16_t>(state.versions.value(0))));
    return state.stations.value(0);
}

} // namespace

int runRead(Context& c) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("no operands expected"));
    LineOptions line;
    QString stationText;
    if (const int rc = lineAndStations(c, true, line, stationText); rc != ExitOk)
        return rc;
    const QString into = c.args.value(QStringLiteral("into"));
    const QString output = c.args.value(QStringLiteral("output"), into);
    if (output.isEmpty())
        return c.usage(QStringLiteral("-o FILE or --into FILE is required"));
    const bool hasModel = c.args.has(QStringLiteral("model"));
    const bool hasRegion = c.args.has(QStringLiteral("region"));
    if (!into.isEmpty() && (hasModel || hasRegion))
        return c.usage(QStringLiteral("--model and --region choose a new project; the project "
                                      "of --into keeps its own"));
    int region = 0;
    if (hasRegion) {
        const QString r = c.args.value(QStringLiteral("region"));
        if (r != QLatin1String("50") && r != QLatin1String("60"))
            return c.usage(QStringLiteral("--region %1: expected 50 or 60").arg(r));
        region = r == QLatin1String("60") ? 1 : 0;
    }
    const QString model = c.args.value(QStringLiteral("model"));
    if (hasModel) {
        const QStringList names = ModelSelection(c.programFolder).names();
        if (!names.contains(model))
            return c.usage(
                QStringLiteral("--model %1: expected one of %2").arg(model, names.join(u' ')));
    }

    Session session(c.programFolder, c.prompter, c.stop);
    std::unique_ptr<CQ770Doc> doc;
    // The files first: one that cannot be used must not cost a connection and a whole read.
    if (!into.isEmpty() && !(doc = session.openDocument(into)))
        return ExitFailed;
    if (const QString problem = saveProblem(output); !problem.isEmpty()) {
        c.prompter.message(ids::SaveFailure);
        c.prompter.line(QStringLiteral("kvd read: %1").arg(problem));
        return ExitFailed;
    }
    if (c.interrupted())
        return ExitFailed;
    if (const int rc = session.connect(line, stationText); rc != ExitOk)
        return rc;
    AppState& state = session.state();
    if (!doc) {
        chooseNewModel(state, model, region, state.modelCodes.value(0));
        doc = session.newDocument();
    }
    FixedStation station(state.stations.value(0));
    TransferContext context = session.transferContext(station);
    if (!readCommand(context, *doc))
        return ExitFailed;
    // Interrupted, the old file stays as it was, even when the last answer has come in.
    if (c.interrupted())
        return ExitFailed;
    return session.saveDocument(*doc, output) ? ExitOk : ExitFailed;
}

namespace {

// One line per block the write would send: group, start register, count, the parameters it
// carries and the words. `versionNotes` marks the blocks that only a newer drive software
// gets, for a dry run that has no drive to ask.
void printBlocks(const std::vector<DryRunTarget::Block>& blocks, bool versionNotes) {
    for (const DryRunTarget::Block& block : blocks) {
        const auto count = static_cast<int>(block.words.size());
        const ParamSpec* first = specByRegister(block.start);
        const ParamSpec* last = specByRegister(static_cast<std::uint16_t>(block.start + count - 1));
        if (!first || !last)
            continue;
        QString note;
        if (versionNotes && first->minVersion > 0)
            note = QStringLiteral("  (from version %1)").arg(first->minVersion, 0, 'f', 1);
        QStringList words;
        for (std::uint16_t w : block.words)
            words << QString::number(w);
        const QString codes = first == last
                                  ? qs(first->code)
                                  : qs(first->code) + QStringLiteral("..") + qs(last->code);
        printOut(QStringLiteral("%1  0x%2  %3  %4  %5%6\n")
                     .arg(qs(groupPrefix(first->group)))
                     .arg(block.start, 4, 16, QLatin1Char('0'))
                     .arg(count, 2)
                     .arg(codes, -12)
                     .arg(words.join(u' '), note));
    }
}

// Every block of every group, whatever the drive's software: a dry run without a drive.
constexpr double kEveryVersion = 1e9;

// The dry run of one station on the line: the Write command's checks and drive reads, the
// blocks it would send.
bool dryRunStation(Session& session, CQ770Doc& doc, int station) {
    printOut(ResourceLibrary::instance().format(ids::StationNumFormat, {QString::number(station)}) +
             u'\n');
    DryRunTarget target(session.state().link.get(), station);
    FixedStation chooser(station);
    TransferContext context = session.transferContext(chooser);
    const bool ok = dryRunWrite(context, doc, station, target, kEveryVersion);
    printBlocks(target.blocks(), false);
    return ok;
}

QString groupRange(int from, int to) {
    const QString first = qs(groupPrefix(from));
    return from == to ? first : first + QStringLiteral(" to ") + qs(groupPrefix(to));
}

// Which groups of a station not written in full reached it: "written 00 to 04, in part 05,
// not written 06 to F_".
QString writtenGroups(const WriteProgress& p) {
    if (p.groupsWritten == 0 && p.blocksSent == 0)
        return QStringLiteral("nothing written");
    QStringList parts;
    if (p.groupsWritten > 0)
        parts << QStringLiteral("written ") + groupRange(0, p.groupsWritten - 1);
    int next = p.groupsWritten;
    if (p.blocksSent > 0 && next < kGroupCount)
        parts << QStringLiteral("in part ") + qs(groupPrefix(next++));
    if (next < kGroupCount)
        parts << QStringLiteral("not written ") + groupRange(next, kGroupCount - 1);
    return parts.join(QStringLiteral(", "));
}

} // namespace

int runWrite(Context& c) {
    if (c.args.operands().size() != 1)
        return c.usage(QStringLiteral("expected one project file"));
    const bool dryRun = c.args.has(QStringLiteral("dry-run"));
    const bool offline = dryRun && !c.args.has(QLatin1String(kPortOption.name)) &&
                         !c.args.has(QStringLiteral("stations")) &&
                         !c.args.has(QStringLiteral("station"));
    LineOptions line;
    QString stationText;
    if (!offline) {
        if (const int rc = lineAndStations(c, false, line, stationText); rc != ExitOk)
            return rc;
    }

    Session session(c.programFolder, c.prompter, c.stop);
    const auto doc = session.openDocument(c.args.operands().front());
    if (!doc)
        return ExitFailed;
    if (offline) {
        DryRunTarget target(nullptr, 0);
        FixedStation chooser(0);
        TransferContext context = session.transferContext(chooser);
        const bool ok = dryRunWrite(context, *doc, 0, target, kEveryVersion);
        printBlocks(target.blocks(), true);
        return ok ? ExitOk : ExitFailed;
    }

    if (c.interrupted())
        return ExitFailed;
    if (const int rc = session.connect(line, stationText); rc != ExitOk)
        return rc;
    // The summary line says it once per station.
    c.prompter.leaveOut(ids::WriteSuccessful);
    const QList<int> stations = session.state().stations;
    struct StationResult {
        bool ok = false;
        bool stopped = true; // not reached, or the stop came while it was written
        WriteProgress progress;
    };
    std::vector<StationResult> results(static_cast<std::size_t>(stations.size()));
    for (qsizetype i = 0; i < stations.size(); ++i) {
        if (c.interrupted())
            break;
        StationResult& r = results[static_cast<std::size_t>(i)];
        if (dryRun) {
            r.ok = dryRunStation(session, *doc, stations[i]);
        } else {
            FixedStation chooser(stations[i]);
            TransferContext context = session.transferContext(chooser);
            r.ok = writeCommand(context, *doc, &r.progress);
        }
        r.stopped = c.interrupted();
    }
    bool allOk = true;
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const StationResult& r = results[static_cast<std::size_t>(i)];
        allOk = allOk && r.ok;
        if (dryRun)
            continue;
        // One line per station, so a log of thirty writes ends with what happened to each.
        QString text = ResourceLibrary::instance().format(ids::StationNumFormat,
                                                          {QString::number(stations[i])}) +
                       QStringLiteral(": ") +
                       resText(r.ok ? ids::WriteSuccessful : ids::WriteFailure);
        if (!r.ok)
            text += QStringLiteral(" (%1%2)").arg(
                r.stopped ? QStringLiteral("interrupted: ") : QString(), writtenGroups(r.progress));
        c.prompter.line(text);
    }
    return allOk ? ExitOk : ExitFailed;
}

int runGet(Context& c) {
    if (c.args.operands().size() != 1)
        return c.usage(QStringLiteral("expected one parameter code"));
    const QString code = c.args.operands().front();
    const ParamSpec* entry = specOfCode(code);
    if (!entry)
        return c.usage(QStringLiteral("%1: no such parameter").arg(code));
    if (!isGroupRead(*entry))
        return c.usage(QStringLiteral("%1 is not read from drives").arg(code));
    LineOptions line;
    QString stationText;
    if (const int rc = lineAndStations(c, true, line, stationText); rc != ExitOk)
        return rc;

    Session session(c.programFolder, c.prompter, c.stop);
    if (const int rc = session.connect(line, stationText); rc != ExitOk)
        return rc;
    AppState& state = session.state();
    chooseNewModel(state, {}, 0, state.modelCodes.value(0));
    const auto doc = session.newDocument();
    const int station = connectedStation(session, *doc);
    if (!existsOnDrive(*entry, doc->driveVersion())) {
        c.prompter.message(ids::VersionLacksParameter);
        return ExitFailed;
    }
    // The parameter's whole group, as the Read command reads it: the same requests and the
    // same formatting of the words.
    if (!readGroup(state, *doc, entry->group, station)) {
        c.prompter.messageText(state.lastErrorText);
        return ExitFailed;
    }
    printOut(QString::fromStdString(doc->item(entry->group, entry->index)->readValue) + u'\n');
    return ExitOk;
}

int runSet(Context& c) {
    if (c.args.operands().size() != 2)
        return c.usage(QStringLiteral("expected a parameter code and its value"));
    const QString code = c.args.operands().at(0);
    const ParamSpec* entry = specOfCode(code);
    if (!entry)
        return c.usage(QStringLiteral("%1: no such parameter").arg(code));
    // A value that is no number can only be refused, so it is refused before connecting.
    const QString value = c.args.operands().at(1).trimmed();
    if (entry->format != ValueFormat::ModelText && !isNumberText(value.toStdString())) {
        c.prompter.message(ids::BeyondRange);
        c.prompter.line(QStringLiteral("kvd set: %1: \"%2\" is no number").arg(code, value));
        return ExitUsage;
    }
    LineOptions line;
    QString stationText;
    if (const int rc = lineAndStations(c, true, line, stationText); rc != ExitOk)
        return rc;
    // The row of the group page that shows the parameter; one without a row (F_31) is kept
    // in the project only, and the program never writes it.
    const int pageIndex = pageIndexOfPosition(entry->group, entry->index);
    if (pageIndex < 0) {
        c.prompter.message(ids::ParameterReadOnly);
        return ExitFailed;
    }
    const PageSpec& page = groupPages(entry->group)[static_cast<std::size_t>(pageIndex)];

    Session session(c.programFolder, c.prompter, c.stop);
    if (const int rc = session.connect(line, stationText); rc != ExitOk)
        return rc;
    AppState& state = session.state();
    chooseNewModel(state, {}, 0, state.modelCodes.value(0));
    const auto doc = session.newDocument();
    FixedStation station(connectedStation(session, *doc));
    PageContext context{state, *doc, c.prompter, station, {}};
    RowCache cache;
    const RowInput input{value.toStdString(), {}, {}};
    return writeRow(context, page, entry->index - page.firstPosition, input, cache) ==
                   RowWriteResult::Written
               ? ExitOk
               : ExitFailed;
}

} // namespace kvd::cli
