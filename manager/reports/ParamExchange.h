// Exchange of the project's parameters with files: CSV text and workbooks made from the
// template "KVD Parameter.xlsx". The formats address groups by their position: 0-13 are the
// groups 00-13, 14 the basic group F_ (sheet "GroupF").
//
// CSV, lines separated by CR LF, none after the last, UTF-8:
//   Model:<model text>
//   Parameter Description,Current Value
//   Date:: MM-DD-YYYY,Time:: HH:MM:SS
//   <code and description>,<edit value>      one line per parameter, in project order
// A field holding "," or a double quote is written in double quotes (quotes doubled) so that
// it reads back as one field; every other field is written as it is.
#pragma once

#include "reports/Workbook.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kvd {

class ProjectParams;
class Prompter;
struct ParamGroup;

inline constexpr const char* kParameterTemplate = "KVD Parameter.xlsx";

// "Group0" ... "Group13", "GroupF".
std::string groupSheetName(int position);

// The whole CSV text of an export taken at `when`.
std::string parameterCsvText(const std::vector<ParamGroup>& groups, int modelCode,
                             const QDateTime& when);

// Writes the CSV file (an existing file is replaced). 61563 when it cannot be written, else
// 61561. True on success.
bool exportCsv(const ProjectParams& params, int modelCode, const QString& path, Prompter& prompter,
               const QDateTime& when = QDateTime::currentDateTime());

// The shipped template: sheets Group0 ... Group13 and GroupF, each with a title in row 1, the
// header row "Code", "Factory_Setting", "Current_Value" in row 2, and a named range of the
// sheet's name over the header and 100 rows below it, which import reads as the table.
Workbook parameterTemplate();

// The template filled with the project: parameter k of a group in row k + 3 (row index
// k + 2), code-and-description, factory setting and edit value, all as text. 61566 and
// nothing when the template is missing, not a workbook, or lacks one of the sheets.
std::optional<Workbook> parameterWorkbook(const ProjectParams& params, const QString& templatePath,
                                          Prompter& prompter);
// Saves it: 61561 on success; 61563 with the reason when the file cannot be written.
bool saveParameterWorkbook(Workbook& book, const QString& path, Prompter& prompter);

enum class ImportKind { None, Csv, Workbook };
// By the file's extension without regard to case: csv, or xls and xlsx.
ImportKind importKindOf(const QString& path);

enum class ImportResult {
    Done,    // every line or record taken: 61560 shown
    Stopped, // a CSV line did not fit: 61569 shown, the lines before it are taken
    Failed,  // nothing more could be read (61563, 61562, 61559); values set before stay
    Ignored, // not a file kind import knows
};

// The list view shows the project again after Done and Stopped.
inline bool importNeedsRefresh(ImportResult r) {
    return r == ImportResult::Done || r == ImportResult::Stopped;
}

// CSV import: the first three lines are skipped, then one line per parameter in project order.
// A line is taken when it has exactly two fields, the first at least five characters long and
// beginning with the same five characters as the parameter's label, and the catalogue accepts
// the value for the parameter on a drive of `modelCode` (a value equal to the current edit
// value always passes). Lines beyond the last parameter must be empty.
ImportResult importCsv(ProjectParams& params, int modelCode, const QString& path,
                       Prompter& prompter);
// Workbook import: per group position the table named like its sheet; record k sets the
// factory setting ("Factory_Setting") and the edit value ("Current_Value") of parameter k,
// records beyond the group's parameters are ignored, and an edit value the catalogue refuses
// stops the import. A file that is no workbook shows 61562 for an .xls name and 61559 with
// the reason otherwise; a missing table or column, or a damaged workbook, 61559.
ImportResult importWorkbook(ProjectParams& params, int modelCode, const QString& path,
                            Prompter& prompter);
// By the extension: importCsv, importWorkbook, or Ignored.
ImportResult importParameters(ProjectParams& params, int modelCode, const QString& path,
                              Prompter& prompter);

} // namespace kvd
