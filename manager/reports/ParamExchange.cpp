/*
 * Exports and imports project parameters as CSV text or as a workbook with one sheet per group.
 * The CSV export writes a three-line preamble (model, column titles, date and time) and then one
 * label-and-value line per item in group order. The workbook export fills a template's GroupN
 * sheets. CSV import matches lines to items strictly by position and stops at the first line that
 * does not fit, keeping the lines already applied; workbook import reads each group's table by its
 * column titles. Both mark the project modified only when a value actually changed.
 */
#include "reports/ParamExchange.h"

#include "core/Prompter.h"
#include "core/ResourceLibrary.h"
#include "params/Catalogue.h"
#include "params/ModelTable.h"
#include "params/ProjectParams.h"
#include "params/ValueText.h"
#include "reports/Compare.h"
#include "reports/CsvText.h"
#include "resources/StringIds.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kvd {

namespace {

// A CSV file bigger than this is not a parameter file; refusing it keeps memory bounded.
constexpr qint64 kMaxCsvBytes = 16 << 20;
// Longer line texts are cut in the message so that a binary file cannot fill the screen.
constexpr int kMessageTextLimit = 200;
// Rows of the template's tables below the header: more than any group has parameters.
constexpr int kTemplateRows = 100;
// Rows from 0: the column titles are in workbook row 2, and the first parameter is in row 3.
constexpr int kHeaderRow = 1;    // row 2
constexpr int kFirstDataRow = 2; // row 3

std::string text(int id) {
    return ResourceLibrary::instance().string(id).toStdString();
}

QString messageLineText(const std::string& line) {
    // Line bytes are read as UTF-8 and cut to 200 characters: a 250-character line shows as its
    // first 200 followed by "...".
    QString t = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    if (t.size() > kMessageTextLimit)
        t = t.left(kMessageTextLimit) + QStringLiteral("...");
    return t;
}

// Whether `value` may become the item's edit value: the current value always may (it is the
// project's already), any other has to be a value the catalogue accepts for the parameter.
bool acceptableValue(const ParamItem& item, const std::string& value, int modelCode) {
    if (value == item.editValue)
        return true;
    // A label whose code the catalogue does not know accepts any value; a known one must be in
    // range for the model.
    const ParamSpec* param = findSpec(labelCode(item.label));
    return !param || inRange(*param, value, modelCode);
}

} // namespace

std::string groupSheetName(int position) {
    // Positions below kBasicGroup are named by their number; kBasicGroup and above all map to
    // "GroupF".
    return "Group" + (position < kBasicGroup ? std::to_string(position) : std::string("F"));
}

std::string parameterCsvText(const std::vector<ParamGroup>& groups, int modelCode,
                             const QDateTime& when) {
    std::vector<std::string> lines;
    lines.push_back(text(ids::PaneModel) + modelText(modelCode));
    lines.push_back(csvLine({text(ids::ColumnDescription), text(ids::ColumnCurrent)}));
    // The date is written month first, as MM-dd-yyyy, and the time as 24-hour HH:mm:ss.
    const std::string date = when.date().toString(QStringLiteral("MM-dd-yyyy")).toStdString();
    const std::string time = when.time().toString(QStringLiteral("HH:mm:ss")).toStdString();
    lines.push_back(
        csvLine({text(ids::PrintDate) + ": " + date, text(ids::PrintTime) + ": " + time}));
    for (const ParamGroup& group : groups)
        for (const ParamItem& item : group.items)
            lines.push_back(csvLine({item.label, item.editValue}));
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

bool exportCsv(const ProjectParams& params, int modelCode, const QString& path, Prompter& prompter,
               const QDateTime& when) {
    const std::string content = parameterCsvText(params.groups(), modelCode, when);
    QSaveFile file(path);
    file.setDirectWriteFallback(true); // a writable file in a folder that is not
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) !=
            static_cast<qint64>(content.size()) ||
        !file.commit()) {
        prompter.message(ids::OpenFileFailed);
        return false;
    }
    // Unlike the graph CSV export, a successful export shows a message.
    prompter.message(ids::ExportSuccess, {}, Icon::Information);
    return true;
}

Workbook parameterTemplate() {
    Workbook book;
    for (int g = 0; g < kGroupCount; ++g) {
        const std::string sheet = groupSheetName(g);
        book.addSheet(sheet);
        book.setText(sheet, 0, 0, "KVD Parameter " + std::string(groupPrefix(g)));
        book.setText(sheet, kHeaderRow, 0, "Code");
        book.setText(sheet, kHeaderRow, 1, "Factory_Setting");
        book.setText(sheet, kHeaderRow, 2, "Current_Value");
        book.setColumnWidth(sheet, 0, 44);
        book.setColumnWidth(sheet, 1, 18);
        book.setColumnWidth(sheet, 2, 18);
        // Each sheet's named range runs from the title row through kTemplateRows rows below it,
        // over columns 0 to 2.
        book.defineName(sheet, {sheet, kHeaderRow, 0, kHeaderRow + kTemplateRows, 2});
    }
    return book;
}

std::optional<Workbook> parameterWorkbook(const ProjectParams& params, const QString& templatePath,
                                          Prompter& prompter) {
    Workbook book;
    bool usable = !templatePath.isEmpty() && book.open(templatePath) == Workbook::OpenResult::Ok;
    const auto& groups = params.groups();
    // Every group needs its sheet; the loop stops at the first sheet missing, and nothing is
    // filled in.
    for (size_t g = 0; usable && g < groups.size(); ++g)
        usable = book.hasSheet(groupSheetName(static_cast<int>(g)));
    if (!usable) {
        prompter.message(ids::FileLostSetupAgain);
        return std::nullopt;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const std::string sheet = groupSheetName(static_cast<int>(g));
        const auto& items = groups[g].items;
        for (size_t k = 0; k < items.size(); ++k) {
            // Item k goes to row 2 + k in columns code, factory value, current value.
            const int row = kFirstDataRow + static_cast<int>(k);
            book.setText(sheet, row, 0, items[k].label);
            book.setText(sheet, row, 1, items[k].factoryValue);
            book.setText(sheet, row, 2, items[k].editValue);
        }
    }
    return book;
}

bool saveParameterWorkbook(Workbook& book, const QString& path, Prompter& prompter) {
    if (!book.save(path)) {
        prompter.message(ids::OpenFileFailed);
        return false;
    }
    prompter.message(ids::ExportSuccess, {}, Icon::Information);
    return true;
}

ImportKind importKindOf(const QString& path) {
    if (hasExtension(path, {"csv"}))
        return ImportKind::Csv;
    if (hasExtension(path, {"xls", "xlsx"}))
        return ImportKind::Workbook;
    return ImportKind::None;
}

ImportResult importCsv(ProjectParams& params, int modelCode, const QString& path,
                       Prompter& prompter) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCsvBytes) {
        prompter.message(ids::OpenFileFailed);
        return ImportResult::Failed;
    }
    const QByteArray data = file.readAll();
    const std::vector<std::string> lines =
        splitCsvLines(std::string_view(data.constData(), static_cast<size_t>(data.size())));

    auto& groups = params.groups();
    size_t group = 0;
    size_t position = 0;
    bool changed = false;
    // The first three lines are the preamble and are not checked.
    for (size_t index = 3; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        // Skips past groups whose items are used up, empty groups included, so position always
        // points at the next unread item.
        while (group < groups.size() && position >= groups[group].items.size()) {
            ++group;
            position = 0;
        }
        bool accepted = false;
        ParamItem* item = group < groups.size() ? &groups[group].items[position] : nullptr;
        if (!item) {
            // Once every item has been read, only empty lines may follow; any other line stops the
            // import.
            accepted = line.empty(); // blank lines after the last parameter do no harm
        } else {
            const std::vector<std::string> fields = splitCsvFields(line);
            // A line fits when it has exactly two fields, its label is longer than four
            // characters, its first five characters equal the item's, and its value is acceptable.
            // For example, "P0102 Speed" matches an item labelled "P0102 ...".
            accepted = fields.size() == 2 && fields[0].size() > 4 && item->label.size() >= 5 &&
                       fields[0].compare(0, 5, item->label, 0, 5) == 0 &&
                       acceptableValue(*item, fields[1], modelCode);
            if (accepted) {
                if (item->editValue != fields[1])
                    changed = true;
                item->editValue = fields[1];
                // The position moves on only after an accepted line, so each item is matched by
                // exactly one line.
                ++position;
            }
        }
        if (!accepted) {
            // Items changed before the failing line keep their new values, so the project is
            // marked modified before stopping.
            if (changed)
                params.setModified(true);
            // The number shown is the line's index counted from 0 among the file's lines.
            prompter.message(ids::ImportLineError, {QString::number(index), messageLineText(line)});
            return ImportResult::Stopped;
        }
    }
    if (changed)
        params.setModified(true);
    prompter.message(ids::ImportSuccess, {}, Icon::Information);
    return ImportResult::Done;
}

ImportResult importWorkbook(ProjectParams& params, int modelCode, const QString& path,
                            Prompter& prompter) {
    const QString databaseError = ResourceLibrary::instance().string(ids::DatabaseError);
    auto fail = [&](const std::string& reason) {
        prompter.messageText(databaseError + QString::fromStdString(reason));
        return ImportResult::Failed;
    };
    Workbook book;
    switch (book.open(path)) {
    case Workbook::OpenResult::Ok:
        break;
    case Workbook::OpenResult::UnknownFormat:
        if (hasExtension(path, {"xls"})) {
            // Named .xls but no workbook of any kind: what a missing driver looked like.
            prompter.message(ids::SetupExcelDriver);
            return ImportResult::Failed;
        }
        return fail(book.errorText());
    default:
        return fail(book.errorText());
    }

    auto& groups = params.groups();
    bool changed = false;
    // Once result leaves Done, the remaining groups are not read.
    ImportResult result = ImportResult::Done;
    for (size_t g = 0; g < groups.size() && result == ImportResult::Done; ++g) {
        const std::string name = groupSheetName(static_cast<int>(g));
        const std::optional<SheetTable> table = book.table(name);
        if (!table) {
            result = fail("The table " + name + " is not in the workbook.");
            break;
        }
        // The columns are found by their title text, so their order on the sheet does not matter.
        const auto factory = table->column("Factory_Setting");
        const auto current = table->column("Current_Value");
        if (!factory || !current) {
            result =
                fail("The table " + name + " lacks the column Factory_Setting or Current_Value.");
            break;
        }
        auto& items = groups[g].items;
        // Only as many records as the group has items are read; with fewer records, the remaining
        // items keep their values.
        for (size_t k = 0; k < table->records.size() && k < items.size(); ++k) {
            const auto& record = table->records[k];
            const std::string& value = record[static_cast<size_t>(*current)];
            // The range check comes before this item is changed, but items and groups read earlier
            // stay changed.
            if (!acceptableValue(items[k], value, modelCode)) {
                result = fail("The value \"" + value + "\" of " + labelCode(items[k].label) +
                              " in " + name + " is out of its range.");
                break;
            }
            if (items[k].editValue != value ||
                items[k].factoryValue != record[static_cast<size_t>(*factory)])
                changed = true;
            // The factory value is taken from the file as well, without any range check.
            items[k].factoryValue = record[static_cast<size_t>(*factory)];
            items[k].editValue = value;
        }
    }
    // The modified flag is set even when a later group failed, because the earlier changes remain.
    if (changed)
        params.setModified(true);
    if (result == ImportResult::Done)
        prompter.message(ids::ImportSuccess, {}, Icon::Information);
    return result;
}

ImportResult importParameters(ProjectParams& params, int modelCode, const QString& path,
                              Prompter& prompter) {
    // The extension alone decides the reader; the file is not inspected here.
    switch (importKindOf(path)) {
    case ImportKind::Csv:
        return importCsv(params, modelCode, path, prompter);
    case ImportKind::Workbook:
        return importWorkbook(params, modelCode, path, prompter);
    case ImportKind::None:
        break;
    }
    return ImportResult::Ignored;
}

} // namespace kvd
