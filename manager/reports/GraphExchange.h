// Recorded curves to and from files: CSV text and workbooks made from the template
// "KVD GraphData.xlsx". Both carry the four channel names, minimum and maximum texts and one
// record per sample (index, four sample texts, sample time text).
//
// CSV, lines separated by CR LF, none after the last, UTF-8:
//   ,<name 0>,<name 1>,<name 2>,<name 3>
//   Min,<four minimum texts>
//   Max,<four maximum texts>
//   <index>,<four sample texts>,<time>      time as 1:02:03.45
// Workbook sheet "GraphData": row 1 empty, row 2 "Index", the names, "Time"; row 3 "Min";
// row 4 "Max"; row 5 + i record i. Every cell is text. The table "GraphData" (named range over
// those rows, first row the empty header) is what an import reads.
#pragma once

#include "monitor/OscillographModel.h"
#include "reports/Workbook.h"

#include <QString>

#include <optional>
#include <string>

namespace kvd {

class Prompter;

inline constexpr const char* kGraphTemplate = "KVD GraphData.xlsx";
inline constexpr const char* kGraphSheet = "GraphData";

// The records an export writes: every sample since Start (or every imported record), each
// text with its own sample's time.
std::size_t graphRecordCount(const OscillographModel& model);

std::string graphCsvText(const OscillographModel& model);
// Writes the CSV file; 61563 when it cannot be written. No message on success.
bool exportGraphCsv(const OscillographModel& model, const QString& path, Prompter& prompter);

// The shipped template: sheet "GraphData" with the fixed titles and column widths, and the
// named range "GraphData" over rows 1 to 4.
Workbook graphTemplate();
// The template filled with the model and saved to `path`: 61566 when the template is missing
// or lacks the sheet, 61563 with the reason when the file cannot be written, else 61561.
bool exportGraphWorkbook(const OscillographModel& model, const QString& templatePath,
                         const QString& path, Prompter& prompter);

enum class GraphImportResult {
    Done,    // the file's records are in the model
    Stopped, // a header line did not fit: 61570, the model is as it was
    Failed,  // the file could not be read: its message shown, the model is as it was
    Ignored, // not a kind of file import knows
};

// CSV import: three header lines of five fields, then data lines of six; a data line that
// does not fit (field count, a value that is no number, a time that does not parse) is
// skipped and 61570 shown once for all of them. The model's lists are replaced only once the
// header has been read.
GraphImportResult importGraphCsv(OscillographModel& model, const QString& path, Prompter& prompter);
// Workbook import of the table "GraphData": records by position, ending at the first whose
// first field is empty; 61560 on success.
GraphImportResult importGraphWorkbook(OscillographModel& model, const QString& path,
                                      Prompter& prompter);
// By the extension without regard to case: csv, or xls and xlsx; anything else is Ignored.
GraphImportResult importGraph(OscillographModel& model, const QString& path, Prompter& prompter);

// Files larger than this are refused (61563) rather than read into memory.
inline constexpr qint64 kMaxGraphFileBytes = 64 * 1024 * 1024;

} // namespace kvd
