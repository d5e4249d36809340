/*
 * Moves recorded oscillograph curves between the model and CSV text or workbook sheets. Exports
 * read each curve's name, its minimum and maximum texts and its sample texts, limited by
 * graphRecordCount so that every row has a value for every curve and a time. Imports first parse
 * everything into a GraphFile and change the model only through apply, which clears and refills
 * it. importGraph picks CSV or workbook import by extension. Every outcome the user should see
 * goes through the Prompter.
 */
#include "reports/GraphExchange.h"

#include "core/Prompter.h"
#include "core/ResourceLibrary.h"
#include "reports/CsvText.h"
#include "resources/StringIds.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <vector>

namespace kvd {
namespace {

constexpr int kCurves = OscillographModel::kCurves;
// Sheet rows counted from 0: the names are in workbook row 2, the minimums in row 3, the maximums
// in row 4, and the records start at row 5.
constexpr int kNameRow = 1; // rows of the sheet, from 0
constexpr int kMinRow = 2;
constexpr int kMaxRow = 3;
constexpr int kFirstRecordRow = 4;

std::string utf8(const QString& s) {
    // toStdString yields UTF-8, the encoding both CSV and workbook cells are written in.
    return s.toStdString();
}

bool isNumber(const QString& text) {
    bool ok = false;
    // Surrounding blanks are trimmed, so " 1.5 " counts as a number; the text itself is kept
    // untrimmed.
    text.trimmed().toDouble(&ok);
    return ok;
}

// What an import read, applied to the model only when it is complete enough to show.
struct GraphFile {
    // The per-curve texts as read from the file, indexed by curve number, and each record as its
    // parsed time with its four value texts.
    std::array<QString, kCurves> names, minimums, maximums;
    std::vector<std::pair<double, std::array<QString, kCurves>>> records;
};

void apply(OscillographModel& model, const GraphFile& f) {
    model.clearData();
    for (int i = 0; i < kCurves; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // setChannel receives the maximum before the minimum.
        model.setChannel(i, f.names[k], f.maximums[k], f.minimums[k]);
    }
    for (const auto& [time, texts] : f.records)
        model.appendRecord(model.continuedTime(time), texts);
    if (!f.records.empty()) {
        const double t = f.records.front().first;
        // The start time comes from the first record: seconds are rounded to milliseconds and
        // wrapped to one day. For example, 90061.5 s is 90061500 ms; modulo 86400000 that is
        // 3661500 ms, which is 01:01:01.500.
        const auto ms = static_cast<int>(std::llround(t * 1000.0)) % (24 * 3600 * 1000);
        model.startTime = QTime::fromMSecsSinceStartOfDay(ms);
    }
    // Imported data leaves the model not running and with no first sample awaited.
    model.running = false;
    model.firstSamplePending = false;
}

// A data record of six fields: index, four values, time. False when it does not fit.
bool readRecord(const std::vector<std::string>& fields, GraphFile& f) {
    // Field 0, the index, is not read; fields 1 to 4 must be numbers and field 5 must parse as a
    // sample time, else nothing is appended.
    if (fields.size() != 6)
        return false;
    std::array<QString, kCurves> texts;
    for (int i = 0; i < kCurves; ++i) {
        texts[static_cast<std::size_t>(i)] =
            QString::fromStdString(fields[static_cast<std::size_t>(i) + 1]);
        if (!isNumber(texts[static_cast<std::size_t>(i)]))
            return false;
    }
    const std::optional<double> time = parseSampleTime(QString::fromStdString(fields[5]));
    if (!time)
        return false;
    f.records.emplace_back(*time, texts);
    return true;
}

bool readHeader(const std::vector<std::string>& fields, std::array<QString, kCurves>& into) {
    // Field 0 is the row title ("" or "Min" or "Max") and is not checked; fields 1 to 4 are the
    // curve texts.
    if (fields.size() != 5)
        return false;
    for (int i = 0; i < kCurves; ++i)
        into[static_cast<std::size_t>(i)] =
            QString::fromStdString(fields[static_cast<std::size_t>(i) + 1]);
    return true;
}

} // namespace

std::size_t graphRecordCount(const OscillographModel& model) {
    // The count is the shortest of the time list and every curve's text list: 100 times with
    // curves of 100 and 98 texts gives 98 records.
    std::size_t n = model.sampleTimes.size();
    for (const GraphCurve& c : model.curves)
        n = std::min(n, static_cast<std::size_t>(c.texts.size()));
    return n;
}

std::string graphCsvText(const OscillographModel& model) {
    std::vector<std::string> lines;
    // The first field of each header line is its row title; the name line's title is empty.
    std::vector<std::string> names{""}, minimums{"Min"}, maximums{"Max"};
    for (const GraphCurve& c : model.curves) {
        names.push_back(utf8(c.name));
        minimums.push_back(utf8(c.lowerText));
        maximums.push_back(utf8(c.upperText));
    }
    lines.push_back(csvLine(names));
    lines.push_back(csvLine(minimums));
    lines.push_back(csvLine(maximums));
    const std::size_t n = graphRecordCount(model);
    for (std::size_t i = 0; i < n; ++i) {
        // The index written is the record's position in the export, starting at 0.
        std::vector<std::string> fields{std::to_string(i)};
        for (const GraphCurve& c : model.curves)
            fields.push_back(utf8(c.texts[static_cast<qsizetype>(i)]));
        fields.push_back(utf8(sampleTimeText(model.sampleTimes[i])));
        lines.push_back(csvLine(fields));
    }
    std::string text;
    // CR LF goes between lines only, so the text ends without a line break.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0)
            text += "\r\n";
        text += lines[k];
    }
    return text;
}

bool exportGraphCsv(const OscillographModel& model, const QString& path, Prompter& prompter) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an open,
    // short-write or commit failure leaves any earlier file in place and shows one message.
    QSaveFile file(path);
    const std::string text = graphCsvText(model);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        prompter.message(ids::OpenFileFailed);
        return false;
    }
    return true;
}

Workbook graphTemplate() {
    Workbook book;
    book.addSheet(kGraphSheet);
    book.setText(kGraphSheet, kNameRow, 0, "Index");
    book.setText(kGraphSheet, kNameRow, 5, "Time");
    book.setText(kGraphSheet, kMinRow, 0, "Min");
    book.setText(kGraphSheet, kMaxRow, 0, "Max");
    book.setColumnWidth(kGraphSheet, 0, 10);
    for (int c = 1; c <= kCurves; ++c)
        book.setColumnWidth(kGraphSheet, c, 20);
    book.setColumnWidth(kGraphSheet, 5, 14);
    // The named range covers the four title rows and columns 0 to 5.
    book.defineName(kGraphSheet, {kGraphSheet, 0, 0, kMaxRow, 5});
    return book;
}

bool exportGraphWorkbook(const OscillographModel& model, const QString& templatePath,
                         const QString& path, Prompter& prompter) {
    Workbook book;
    // An empty template path, a template that does not open, or one without the sheet all give the
    // same message, and nothing is written.
    if (templatePath.isEmpty() || book.open(templatePath) != Workbook::OpenResult::Ok ||
        !book.hasSheet(kGraphSheet)) {
        prompter.message(ids::FileLostSetupAgain);
        return false;
    }
    book.setText(kGraphSheet, kNameRow, 0, "Index");
    book.setText(kGraphSheet, kNameRow, 5, "Time");
    book.setText(kGraphSheet, kMinRow, 0, "Min");
    book.setText(kGraphSheet, kMaxRow, 0, "Max");
    for (int i = 0; i < kCurves; ++i) {
        const GraphCurve& c = model.curves[static_cast<std::size_t>(i)];
        book.setText(kGraphSheet, kNameRow, i + 1, utf8(c.name));
        book.setText(kGraphSheet, kMinRow, i + 1, utf8(c.lowerText));
        book.setText(kGraphSheet, kMaxRow, i + 1, utf8(c.upperText));
    }
    const std::size_t n = graphRecordCount(model);
    for (std::size_t k = 0; k < n; ++k) {
        const int row = kFirstRecordRow + static_cast<int>(k);
        book.setText(kGraphSheet, row, 0, std::to_string(k));
        for (int i = 0; i < kCurves; ++i)
            book.setText(
                kGraphSheet, row, i + 1,
                utf8(model.curves[static_cast<std::size_t>(i)].texts[static_cast<qsizetype>(k)]));
        book.setText(kGraphSheet, row, 5, utf8(sampleTimeText(model.sampleTimes[k])));
    }
    // The named range is stretched to cover the last record: with 10 records it spans rows 0 to
    // 13; with none it spans rows 0 to 3.
    book.defineName(kGraphSheet, {kGraphSheet, 0, 0, kFirstRecordRow + static_cast<int>(n) - 1, 5});
    if (!book.save(path)) {
        // The workbook's own error text is appended after a blank.
        prompter.messageText(ResourceLibrary::instance().string(ids::OpenFileFailed) +
                             QLatin1Char(' ') + QString::fromStdString(book.errorText()));
        return false;
    }
    prompter.message(ids::ExportSuccess, {}, Icon::Information);
    return true;
}

GraphImportResult importGraphCsv(OscillographModel& model, const QString& path,
                                 Prompter& prompter) {
    QFile file(path);
    // The size is checked after opening, so an over-large file gets the same message as one that
    // cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxGraphFileBytes) {
        prompter.message(ids::OpenFileFailed);
        return GraphImportResult::Failed;
    }
    const QByteArray bytes = file.readAll();
    const std::vector<std::string> lines =
        splitCsvLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    GraphFile f;
    // All three header lines must have five fields; evaluation stops at the first that does not,
    // and the model is left unchanged.
    const bool header = lines.size() >= 3 && readHeader(splitCsvFields(lines[0]), f.names) &&
                        readHeader(splitCsvFields(lines[1]), f.minimums) &&
                        readHeader(splitCsvFields(lines[2]), f.maximums);
    if (!header) {
        prompter.message(ids::ImportFileError);
        return GraphImportResult::Stopped;
    }
    bool skipped = false;
    for (std::size_t k = 3; k < lines.size(); ++k)
        if (!readRecord(splitCsvFields(lines[k]), f))
            skipped = true;
    // One message for every line that was left out: a damaged file must not bury the user
    // under a box per line.
    if (skipped)
        prompter.message(ids::ImportFileError);
    // The model is replaced even when lines were skipped, with the records that did fit.
    apply(model, f);
    return GraphImportResult::Done;
}

GraphImportResult importGraphWorkbook(OscillographModel& model, const QString& path,
                                      Prompter& prompter) {
    const QString databaseError = ResourceLibrary::instance().string(ids::DatabaseError);
    auto fail = [&](const std::string& reason) {
        prompter.messageText(databaseError + QString::fromStdString(reason));
        return GraphImportResult::Failed;
    };
    // The size is checked before the workbook is opened, so an over-large file is never loaded.
    if (QFileInfo(path).size() > kMaxGraphFileBytes) {
        prompter.message(ids::OpenFileFailed);
        return GraphImportResult::Failed;
    }
    Workbook book;
    switch (book.open(path)) {
    case Workbook::OpenResult::Ok:
        break;
    case Workbook::OpenResult::UnknownFormat:
        // An unreadable file that is only named .xls gets the driver message; every other open
        // failure shows the workbook's error text.
        if (hasExtension(path, {"xls"})) {
            prompter.message(ids::SetupExcelDriver); // named .xls, but no workbook at all
            return GraphImportResult::Failed;
        }
        return fail(book.errorText());
    default:
        return fail(book.errorText());
    }
    std::optional<SheetTable> table = book.table(kGraphSheet);
    if (!table)
        return fail(std::string("The table ") + kGraphSheet + " is not in the workbook.");
    std::vector<std::vector<std::string>> records = std::move(table->records);
    // Without the named range the used range starts at the names: the header is a record.
    if (!table->header.empty() && !table->header[0].empty())
        records.insert(records.begin(), table->header);
    // At least the names, minimum and maximum records are needed, and the first of them must span
    // six columns.
    if (records.size() < 3 || records[0].size() < 6)
        return fail(std::string("The table ") + kGraphSheet +
                    " has not the six columns and "
                    "the three header records.");
    GraphFile f;
    auto fields = [](const std::vector<std::string>& r) {
        // Only the first five cells of a header record are handed to readHeader, which therefore
        // always accepts them.
        return std::vector<std::string>(r.begin(), r.begin() + 5);
    };
    readHeader(fields(records[0]), f.names);
    readHeader(fields(records[1]), f.minimums);
    readHeader(fields(records[2]), f.maximums);
    bool skipped = false;
    for (std::size_t k = 3; k < records.size(); ++k) {
        const std::vector<std::string>& r = records[k];
        // The first record whose first cell is empty ends the data, so blank template rows below
        // the records are not read.
        if (r.empty() || r[0].empty())
            break;
        if (!readRecord(std::vector<std::string>(r.begin(), r.begin() + 6), f))
            skipped = true;
    }
    if (skipped)
        prompter.message(ids::ImportFileError);
    apply(model, f);
    // The success message follows the skipped-record message when both apply.
    prompter.message(ids::ImportSuccess, {}, Icon::Information);
    return GraphImportResult::Done;
}

GraphImportResult importGraph(OscillographModel& model, const QString& path, Prompter& prompter) {
    // CSV is tested first; any other extension leaves the model untouched and reports Ignored.
    if (hasExtension(path, {"csv"}))
        return importGraphCsv(model, path, prompter);
    if (hasExtension(path, {"xls", "xlsx"}))
        return importGraphWorkbook(model, path, prompter);
    return GraphImportResult::Ignored;
}

} // namespace kvd
