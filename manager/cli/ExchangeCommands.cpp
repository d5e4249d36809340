// kvd compare, export and import: the Compare, Export and Import commands of the parameter
// list on a project file, with the program's messages and files.
#include "app/DataFolder.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "cli/Table.h"
#include "core/ResourceLibrary.h"
#include "reports/Compare.h"
#include "reports/ParamExchange.h"
#include "resources/StringIds.h"

#include <QFileInfo>

namespace kvd::cli {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Looks up a string resource by id in the shared ResourceLibrary. This is how the column headers
// get their texts.
QString resText(int id) {
    return ResourceLibrary::instance().string(id);
}

} // namespace

// Checks the operands and options first, then opens the project, and reads the drive only when the
// mode needs it. It returns ExitOk whatever the number of differences: the count is reported as a
// line of text, not through the exit code.
int runCompare(Context& c) {
    if (c.args.operands().size() != 1)
        return c.usage(QStringLiteral("expected one project file"));
    // Whether a drive takes part depends only on the presence of the port option.
    const bool withDrive = c.args.has(QLatin1String(kPortOption.name));
    // As in the window: edit against read values with a drive, factory against edit without.
    const QString modeText = c.args.value(QStringLiteral("mode"), withDrive ? "2" : "0");
    // Only the exact texts 0, 1 and 2 pass, so forms like "02" or "-1" are refused here. The cast
    // below only ever receives one of those three numbers.
    if (modeText != QLatin1String("0") && modeText != QLatin1String("1") &&
        modeText != QLatin1String("2"))
        return c.usage(QStringLiteral("--mode %1: expected 0, 1 or 2").arg(modeText));
    const auto mode = static_cast<CompareMode>(modeText.toInt());
    // Every mode other than FactoryEdit reads values from the drive, so it is refused when no port
    // is given.
    if (mode != CompareMode::FactoryEdit && !withDrive)
        return c.usage(QStringLiteral("--mode %1 compares with the drive's values: --port and "
                                      "--station are required")
                           .arg(modeText));
    LineOptions line;
    QString stationText;
    if (withDrive) {
        if (const int rc = lineAndStations(c, true, line, stationText); rc != ExitOk)
            return rc;
    } else if (c.args.has(QStringLiteral("station")) || c.args.has(QStringLiteral("stations"))) {
        return c.usage(QStringLiteral("--station needs --port"));
    }

    Session session(c.programFolder, c.prompter, c.stop);
    auto doc = session.openDocument(c.args.operands().front());
    if (!doc)
        return ExitFailed;
    // The document is opened before connecting, so a bad project file fails without touching the
    // line. An interruption is checked on both sides of the read.
    if (mode != CompareMode::FactoryEdit) {
        if (c.interrupted())
            return ExitFailed;
        if (const int rc = session.connect(line, stationText); rc != ExitOk)
            return rc;
        // Only the first station is read. QList::value gives 0 when the list is empty.
        if (!readForCompare(session.state(), *doc, c.prompter, session.state().stations.value(0)))
            return ExitFailed;
        if (c.interrupted())
            return ExitFailed;
    }

    const std::vector<DiffGroup> diffs = compareGroups(doc->groups(), mode);
    const int count = differenceCount(diffs);
    // With --output the table is not printed, but the count line below is still written.
    if (c.args.has(QStringLiteral("output"))) {
        const QString output = c.args.value(QStringLiteral("output"));
        if (!saveCompareText(output, diffs, mode)) {
            c.prompter.line(QStringLiteral("kvd compare: %1 cannot be written").arg(output));
            return ExitFailed;
        }
    } else {
        // The header ids are placed in the order 0, 2, 3, 1. This order must match the cell order
        // of each row below, which puts the description last.
        const auto headers = compareHeaderIds(mode);
        Table table;
        table.addRow(
            {resText(headers[0]), resText(headers[2]), resText(headers[3]), resText(headers[1])});
        for (const DiffGroup& group : diffs) {
            table.addTitle(qs(group.name));
            for (const ParamItem& item : group.items)
                table.addRow({qs(labelCode(item.label)), qs(firstValue(item, mode)),
                              qs(secondValue(item, mode)), qs(labelDescription(item.label))});
        }
        // When there are no differences, nothing is printed, not even the headers or group titles.
        if (count > 0)
            printOut(table.text());
    }
    // Gives "1 difference" for a count of one, and for example "3 differences" otherwise.
    c.prompter.line(count == 1 ? QStringLiteral("1 difference")
                               : QStringLiteral("%1 differences").arg(count));
    return ExitOk;
}

int runExport(Context& c) {
    if (c.args.operands().size() != 1)
        return c.usage(QStringLiteral("expected one project file"));
    const QString output = c.args.value(QStringLiteral("output"));
    if (output.isEmpty())
        return c.usage(QStringLiteral("-o OUT.csv or -o OUT.xlsx is required"));
    // The suffix is lower-cased, so OUT.CSV and OUT.Xlsx are accepted too.
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx"))
        return c.usage(QStringLiteral("-o %1: expected a .csv or .xlsx file").arg(output));
    // Quiet mode is set before the session opens the document, so it holds for every message that
    // follows.
    c.prompter.setQuiet(c.args.has(QLatin1String(kQuietOption.name)));

    Session session(c.programFolder, c.prompter, c.stop);
    const auto doc = session.openDocument(c.args.operands().front());
    if (!doc)
        return ExitFailed;
    // CSV needs no template. Only the workbook path looks up the parameter template in the data
    // folder.
    if (suffix == QLatin1String("csv"))
        return exportCsv(*doc, session.state().driveModelCode, output, c.prompter) ? ExitOk
                                                                                   : ExitFailed;
    const QString templatePath =
        findDataFile(c.programFolder, QString::fromLatin1(kParameterTemplate));
    // The workbook is built and then saved in a separate step. A failure in either step gives
    // ExitFailed.
    std::optional<Workbook> book = parameterWorkbook(*doc, templatePath, c.prompter);
    if (!book)
        return ExitFailed;
    return saveParameterWorkbook(*book, output, c.prompter) ? ExitOk : ExitFailed;
}

int runImport(Context& c) {
    if (c.args.operands().size() != 2)
        return c.usage(QStringLiteral("expected a project file and the file to import"));
    const QString project = c.args.operands().at(0);
    const QString input = c.args.operands().at(1);
    if (importKindOf(input) == ImportKind::None)
        return c.usage(QStringLiteral("%1: expected a .csv, .xls or .xlsx file").arg(input));
    // Without -o, the import is written back over the project file itself.
    const QString output = c.args.value(QStringLiteral("output"), project);
    c.prompter.setQuiet(c.args.has(QLatin1String(kQuietOption.name)));

    Session session(c.programFolder, c.prompter, c.stop);
    const auto doc = session.openDocument(project);
    if (!doc)
        return ExitFailed;
    // Writability is checked before importing, so a destination that cannot be written stops the
    // command before the document changes.
    if (const QString problem = saveProblem(output); !problem.isEmpty()) {
        c.prompter.message(ids::SaveFailure);
        c.prompter.line(QStringLiteral("kvd import: %1").arg(problem));
        return ExitFailed;
    }
    // A stopped or failed import saves nothing: the file keeps its values, all or none.
    if (importParameters(*doc, session.state().driveModelCode, input, c.prompter) !=
        ImportResult::Done)
        return ExitFailed;
    // An interruption after the import but before the save leaves the file untouched.
    if (c.interrupted())
        return ExitFailed;
    return session.saveDocument(*doc, output) ? ExitOk : ExitFailed;
}

} // namespace kvd::cli
