// Workbooks (.xlsx) for exchanging values with spreadsheet programs. Reading goes through
// liborcus (and FreeXL for the old binary .xls), writing through libxlsxwriter. libxlsxwriter
// cannot change an existing file, so a template is read into memory (sheets, cell texts, named
// ranges, column widths), changed there and written out as a new workbook. Cells are texts
// throughout: what the program exchanges are value texts in their display format, and a number cell
// would lose "50.00".
#pragma once

#include <QString>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvd {

// Whether the file's extension is one of `extensions` ("csv", "xlsx"), in any letter case: the
// exchanges choose the format by it.
bool hasExtension(const QString& path, std::initializer_list<const char*> extensions);

// A rectangle of cells, rows and columns counted from 0.
struct CellRange {
    std::string sheet;
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
};

// "Sheet1!$A$2:$C$40", "'My sheet'!B3", "=Group0!A1:C9" -> the range; empty when the text is
// no single rectangle on a named sheet.
std::optional<CellRange> parseRangeReference(const std::string& text);
// The reference for a range, with absolute rows and columns: "Group0!$A$2:$C$101".
std::string rangeReference(const CellRange& range);

// A sheet read as a table: a header row and the rows below it as records.
struct SheetTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> records; // each as wide as the header

    // The position of the column whose header is `name` (blanks around it and case aside).
    std::optional<int> column(const std::string& name) const;
};

struct WorkbookSheet {
    std::string name;
    std::map<std::pair<int, int>, std::string> cells; // (row, column) -> text
    std::map<int, double> columnWidths;               // column -> width in characters
};

class Workbook {
public:
    enum class OpenResult {
        Ok,
        NotFound,      // no such file, or it cannot be read
        UnknownFormat, // not a workbook this layer can read (text, a picture, ...)
        Damaged,       // a workbook format, but its content could not be read
    };

    // Reads a workbook file (xlsx, and what else liborcus reads: ods, gnumeric, Excel 2003
    // XML; and the old binary xls, whose defined names are not read: its tables are the used
    // ranges). On failure the workbook is left empty and errorText() says why.
    OpenResult open(const QString& path);
    const std::string& errorText() const { return error_; }

    // Saves as .xlsx; the first row of every named range is bold. Names that the format
    // refuses make it fail; errorText() says why.
    bool save(const QString& path);

    std::vector<std::string> sheetNames() const;
    bool hasSheet(const std::string& name) const;
    // Adds an empty sheet at the end, or returns false when the name is taken.
    bool addSheet(const std::string& name);

    // The text of a cell; empty for an empty cell or a missing sheet.
    std::string text(const std::string& sheet, int row, int column) const;
    // Sets a cell's text; false when there is no such sheet.
    bool setText(const std::string& sheet, int row, int column, const std::string& text);
    void setColumnWidth(const std::string& sheet, int column, double characters);

    // Named ranges of the workbook, by name.
    const std::map<std::string, CellRange>& names() const { return names_; }
    void defineName(const std::string& name, const CellRange& range);

    // The used range of a sheet: from the first to the last row and column holding a cell.
    // Empty for an empty or missing sheet.
    std::optional<CellRange> usedRange(const std::string& sheet) const;

    // The table `name`: the named range of that name, else the used range of the sheet of
    // that name. The first row of the range is the header; the records are the rows below it
    // down to the last row that holds any cell within the range's columns (trailing empty
    // rows of a generous named range are no records). Empty when there is neither.
    std::optional<SheetTable> table(const std::string& name) const;

    const std::vector<WorkbookSheet>& sheets() const { return sheets_; }

private:
    WorkbookSheet* findSheet(const std::string& name);
    const WorkbookSheet* findSheet(const std::string& name) const;

    std::vector<WorkbookSheet> sheets_;
    std::map<std::string, CellRange> names_;
    std::string error_;
};

} // namespace kvd
