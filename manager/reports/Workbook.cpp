/*
 * Reads spreadsheet files into an in-memory model of sheets, cell texts, column widths and named
 * ranges, and writes that model out as a new xlsx. Workbook::open checks the file's size, sends
 * OLE2 files to LegacyWorkbook (FreeXL) and everything else through orcus format detection into a
 * Collector. The Collector's SharedStrings, Sheet, SheetProperties and NamedExpressions handlers
 * fill a vector of WorkbookSheet and a map of name texts, which move into the Workbook only after
 * a successful read; names that parse as one rectangle become CellRanges. Workbook::save writes
 * the model through libxlsxwriter to a temporary file and renames it over the target. The address
 * helpers convert between A1 text and 0-based indexes for reading, name resolution and saving
 * alike.
 */
#include "reports/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <orcus/format_detection.hpp>
#include <orcus/orcus_gnumeric.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xls_xml.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <xlsxwriter.h>

#include <freexl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace kvd {

namespace {

namespace oss = orcus::spreadsheet;

// A workbook bigger than this is not one of ours; refusing it keeps memory bounded.
constexpr qint64 kMaxWorkbookBytes = 64 << 20;
// Cells beyond these are ignored, so a crafted dimension cannot make us allocate.
constexpr int kMaxRows = 1 << 20;
// 1 << 14 is 16384 columns (A to XFD) and 1 << 20 is 1048576 rows; indexes run from 0 to one less.
constexpr int kMaxColumns = 1 << 14;

// Trims only spaces and tabs, then lowercases byte by byte: "  Name\t" gives "name"; an empty or
// all-blank text gives an empty string.
std::string lowerTrimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    std::string out = text.substr(first, last - first + 1);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Fifteen significant digits with %g trimming: 50 gives "50", 12.5 gives "12.5", and 0.1+0.2 gives
// "0.3" without binary noise.
std::string numberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Column letters -> index from 0; -1 when there are none or too many.
int parseColumn(const std::string& text, size_t& pos) {
    // Base 26 with no zero digit: "A" is 1, "AA" is 27, "XFD" is 16384, then one is subtracted, so
    // "XFD" gives 16383. Anything longer exceeds kMaxColumns and returns -1 at once, which also
    // keeps the int from overflowing. On success pos stops at the first non-letter.
    int column = 0;
    size_t start = pos;
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos]))) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(text[pos])) - 'A' + 1);
        if (column > kMaxColumns)
            return -1;
        ++pos;
    }
    return pos == start ? -1 : column - 1;
}

// A 1-based decimal row becomes 0-based: "2" gives 1. No digits, "0", or a value above kMaxRows
// gives -1. The check runs per digit, so the long never overflows.
int parseRow(const std::string& text, size_t& pos) {
    long row = 0;
    size_t start = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        row = row * 10 + (text[pos] - '0');
        if (row > kMaxRows)
            return -1;
        ++pos;
    }
    return pos == start || row == 0 ? -1 : static_cast<int>(row - 1);
}

// "$A$2" at `pos`; advances past it.
bool parseCell(const std::string& text, size_t& pos, int& row, int& column) {
    // Each '$' is optional, so "A2", "$A2", "A$2" and "$A$2" all give row 1, column 0. pos may
    // have moved on failure, so callers discard the whole parse.
    if (pos < text.size() && text[pos] == '$')
        ++pos;
    column = parseColumn(text, pos);
    if (column < 0)
        return false;
    if (pos < text.size() && text[pos] == '$')
        ++pos;
    row = parseRow(text, pos);
    return row >= 0;
}

// Inverse of parseColumn, building letters from the least significant: column 27 gives c = 28, so
// 'B' from (28-1)%26, then c = 1 gives 'A', making "AB".
std::string columnLetters(int column) {
    std::string letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

// True when the name holds any byte other than an ASCII letter or digit, '_', '.', or a byte of
// 0x80 or above; a space or apostrophe counts. An empty name needs no quotes.
bool needsQuotes(const std::string& sheet) {
    return std::any_of(sheet.begin(), sheet.end(), [](unsigned char c) {
        return !(std::isalnum(c) || c == '_' || c == '.' || c >= 0x80);
    });
}

// Collects what liborcus reports about a workbook into our plain model.
class Collector;

// The workbook's shared string table; Sheet::set_string indexes into strings. append always adds
// an entry, while add returns the index of an equal string added earlier through add. Rich text
// arrives as segments: formatting is dropped and commit_segments joins the texts into one entry.
class SharedStrings final : public oss::iface::import_shared_strings {
public:
    std::vector<std::string> strings;

    size_t append(std::string_view s) override {
        strings.emplace_back(s);
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override {
        auto found = index_.find(std::string(s));
        if (found != index_.end())
            return found->second;
        size_t at = append(s);
        index_.emplace(std::string(s), at);
        return at;
    }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(oss::color_elem_t, oss::color_elem_t, oss::color_elem_t,
                                oss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments_ += s; }
    // The buffer is reset, so the next rich-text string starts empty.
    size_t commit_segments() override {
        size_t at = append(segments_);
        segments_.clear();
        return at;
    }

private:
    // Only strings passed to add are indexed; texts from append or commit_segments can appear more
    // than once in strings.
    std::unordered_map<std::string, size_t> index_;
    std::string segments_;
};

// set_named_expression or set_named_range buffers one pair and commit stores it, replacing an
// earlier entry of the same name. A commit without a name stores nothing; both buffers are cleared
// either way.
class NamedExpressions final : public oss::iface::import_named_expression {
public:
    explicit NamedExpressions(std::map<std::string, std::string>& out) : out_(out) {}
    void set_base_position(const oss::src_address_t&) override {}
    void set_named_expression(std::string_view name, std::string_view expression) override {
        name_ = name;
        expression_ = expression;
    }
    void set_named_range(std::string_view name, std::string_view range) override {
        set_named_expression(name, range);
    }
    void commit() override {
        if (!name_.empty())
            out_[name_] = expression_;
        name_.clear();
        expression_.clear();
    }

private:
    std::map<std::string, std::string>& out_;
    std::string name_;
    std::string expression_;
};

class SheetProperties final : public oss::iface::import_sheet_properties {
public:
    explicit SheetProperties(WorkbookSheet& sheet) : sheet_(sheet) {}
    void set_column_width(oss::col_t column, double width, orcus::length_unit_t unit) override {
        // Drops columns outside the grid and widths not strictly between 0 and 256; the negated
        // test also drops NaN.
        if (column < 0 || column >= kMaxColumns || !(width > 0 && width < 256))
            return;
        // Widths come in characters from xlsx; other formats give lengths, roughly 7 points
        // a character.
        double characters = width;
        // At 7 points a character, 70 points give 10 characters, and 1 inch or 2.54 cm give 72/7,
        // about 10.3. Any other unit is taken as characters already.
        if (unit == orcus::length_unit_t::point)
            characters = width / 7.0;
        else if (unit == orcus::length_unit_t::inch)
            characters = width * 72 / 7.0;
        else if (unit == orcus::length_unit_t::centimeter)
            characters = width / 2.54 * 72 / 7.0;
        sheet_.columnWidths[column] = characters;
    }
    void set_column_hidden(oss::col_t, bool) override {}
    void set_row_height(oss::row_t, double, orcus::length_unit_t) override {}
    void set_row_hidden(oss::row_t, bool) override {}
    void set_merge_cell_range(const oss::range_t&) override {}

private:
    WorkbookSheet& sheet_;
};

// Turns each value type into text and stores it through put, so a later write to a cell replaces
// an earlier one. Shared-string ids resolve against the Collector's SharedStrings. Sheet-local
// names land in the same map as global ones.
class Sheet final : public oss::iface::import_sheet {
public:
    Sheet(WorkbookSheet& sheet, const SharedStrings& strings,
          std::map<std::string, std::string>& names)
        : sheet_(sheet), strings_(strings), properties_(sheet), localNames_(names) {}

    oss::iface::import_sheet_properties* get_sheet_properties() override { return &properties_; }
    oss::iface::import_named_expression* get_named_expression() override { return &localNames_; }

    void set_auto(oss::row_t row, oss::col_t col, std::string_view s) override {
        put(row, col, std::string(s));
    }
    // An id past the end of the shared strings leaves the cell unset.
    void set_string(oss::row_t row, oss::col_t col, oss::string_id_t index) override {
        if (index < strings_.strings.size())
            put(row, col, strings_.strings[index]);
    }
    void set_value(oss::row_t row, oss::col_t col, double value) override {
        put(row, col, numberText(value));
    }
    void set_bool(oss::row_t row, oss::col_t col, bool value) override {
        put(row, col, value ? "TRUE" : "FALSE");
    }
    void set_date_time(oss::row_t row, oss::col_t col, int year, int month, int day, int hour,
                       int minute, double second) override {
        // Seconds are truncated (12.7 gives "12"), and the date is stored as text, not as a serial
        // number.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                      hour, minute, static_cast<int>(second));
        put(row, col, buffer);
    }
    void set_format(oss::row_t, oss::col_t, size_t) override {}
    void set_format(oss::row_t, oss::col_t, oss::row_t, oss::col_t, size_t) override {}
    // Copies the source cell into the count rows below it, stopping before kMaxRows; an unset
    // source does nothing. The map iterator stays valid while other keys are inserted.
    void fill_down_cells(oss::row_t row, oss::col_t col, oss::row_t count) override {
        auto source = sheet_.cells.find({row, col});
        if (source == sheet_.cells.end())
            return;
        for (oss::row_t r = 1; r <= count && row + r < kMaxRows; ++r)
            sheet_.cells[{row + r, col}] = source->second;
    }
    // Reports the full capped grid, not the cells actually used.
    oss::range_size_t get_sheet_size() const override { return {kMaxRows, kMaxColumns}; }

private:
    // Out-of-grid coordinates are dropped silently, so no stored key reaches kMaxRows or
    // kMaxColumns.
    void put(oss::row_t row, oss::col_t col, std::string text) {
        if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxColumns)
            return;
        sheet_.cells[{row, col}] = std::move(text);
    }

    WorkbookSheet& sheet_;
    const SharedStrings& strings_;
    SheetProperties properties_;
    NamedExpressions localNames_;
};

// Cell addresses in the A1 style, which is all that xlsx files use.
class ReferenceResolver final : public oss::iface::import_reference_resolver {
public:
    // Accepts only an A1 address with nothing after it, such as "B3" or "$B$3"; anything else
    // throws std::invalid_argument. The sheet index is always 0.
    oss::src_address_t resolve_address(std::string_view address) override {
        std::string text(address);
        size_t pos = 0;
        int row = 0;
        int column = 0;
        if (!parseCell(text, pos, row, column) || pos != text.size())
            throw std::invalid_argument("invalid cell address: " + text);
        return {0, row, column};
    }
    // Splits at the first colon: "A1:C9" gives two cells; a lone address gives a one-cell range.
    oss::src_range_t resolve_range(std::string_view range) override {
        std::string text(range);
        auto colon = text.find(':');
        if (colon == std::string::npos) {
            auto cell = resolve_address(range);
            return {cell, cell};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// The factory the orcus filter calls. handlers_[i] belongs to sheets_[i], so get_sheet by name or
// by index finds matching positions in both.
class Collector final : public oss::iface::import_factory {
public:
    // expressions is declared before names_, so the map already exists when names_ binds its
    // reference to it.
    explicit Collector(std::vector<WorkbookSheet>& sheets) : sheets_(sheets), names_(expressions) {}

    std::map<std::string, std::string> expressions;

    oss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    oss::iface::import_named_expression* get_named_expression() override { return &names_; }
    oss::iface::import_reference_resolver*
    get_reference_resolver(oss::formula_ref_context_t) override {
        return &resolver_;
    }

    oss::iface::import_sheet* append_sheet(oss::sheet_t, std::string_view name) override {
        // The sheet objects keep references into the list, so it is filled up front.
        if (sheets_.size() == sheets_.capacity())
            return nullptr;
        // open reserves kMaxSheets, so at most 256 sheets are taken; later ones get null.
        sheets_.push_back(WorkbookSheet{std::string(name), {}, {}});
        handlers_.push_back(std::make_unique<Sheet>(sheets_.back(), strings_, expressions));
        return handlers_.back().get();
    }
    // Linear search; with duplicate sheet names the first wins.
    oss::iface::import_sheet* get_sheet(std::string_view name) override {
        for (size_t i = 0; i < sheets_.size(); ++i)
            if (sheets_[i].name == name)
                return handlers_[i].get();
        return nullptr;
    }
    oss::iface::import_sheet* get_sheet(oss::sheet_t index) override {
        return index >= 0 && static_cast<size_t>(index) < handlers_.size() ? handlers_[index].get()
                                                                           : nullptr;
    }
    void finalize() override {}

private:
    std::vector<WorkbookSheet>& sheets_;
    SharedStrings strings_;
    NamedExpressions names_;
    ReferenceResolver resolver_;
    std::vector<std::unique_ptr<Sheet>> handlers_;
};

// Bounds both readers: the capacity open reserves for orcus and the loop limit in
// LegacyWorkbook::read.
constexpr size_t kMaxSheets = 256;

// The legacy binary workbook (.xls, BIFF in an OLE2 compound file), read through FreeXL. It
// knows no defined names, so such a workbook's tables come from the used ranges of its sheets.
// Cells become texts, numbers as the other readers give them ("50", "12.5").
constexpr unsigned char kOle2Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Data shorter than the signature never matches, so std::equal never reads past its end.
bool isOle2(const QByteArray& data) {
    return data.size() >= static_cast<qsizetype>(sizeof kOle2Signature) &&
           std::equal(std::begin(kOle2Signature), std::end(kOle2Signature),
                      reinterpret_cast<const unsigned char*>(data.constData()));
}

// Owns the FreeXL handle of one read; the destructor closes it whether read succeeded or not.
class LegacyWorkbook {
public:
    ~LegacyWorkbook() {
        if (handle_)
            freexl_close(handle_);
    }

    // The sheets of the file; false with `error` set when it cannot be read.
    bool read(const QString& path, std::vector<WorkbookSheet>& sheets, std::string& error) {
        // FreeXL reads the file again from its path, not from the bytes open already loaded.
        const QByteArray name = QFile::encodeName(path);
        if (freexl_open(name.constData(), &handle_) != FREEXL_OK) {
            // Reset so the destructor does not close a handle that was never opened.
            handle_ = nullptr;
            error = "The workbook cannot be read (not a workbook of the old binary format).";
            return false;
        }
        unsigned int info = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED) {
            error = "The workbook is protected by a password.";
            return false;
        }
        unsigned int count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            error = "The workbook's sheets cannot be read.";
            return false;
        }
        // Sheets past kMaxSheets are skipped without an error; the bound also keeps the index
        // within unsigned short.
        for (unsigned int index = 0; index < count && index < kMaxSheets; ++index) {
            const auto sheetIndex = static_cast<unsigned short>(index);
            const char* sheetName = nullptr;
            unsigned int rows = 0;
            unsigned short columns = 0;
            // Dimensions and cell values act on the active worksheet, so it is selected first. Any
            // failure aborts the whole read; sheets already pushed are discarded because open
            // keeps them only on success.
            if (freexl_get_worksheet_name(handle_, sheetIndex, &sheetName) != FREEXL_OK ||
                freexl_select_active_worksheet(handle_, sheetIndex) != FREEXL_OK ||
                freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK) {
                error = "The sheet " + std::to_string(index + 1) + " cannot be read.";
                return false;
            }
            WorkbookSheet sheet;
            sheet.name = sheetName ? sheetName : "";
            // Clamped to the grid caps, so a large declared size cannot drive the loops beyond
            // them.
            const unsigned int lastRow = std::min<unsigned int>(rows, kMaxRows);
            const int lastColumn = std::min<int>(columns, kMaxColumns);
            for (unsigned int r = 0; r < lastRow; ++r) {
                for (int c = 0; c < lastColumn; ++c) {
                    FreeXL_CellValue cell{};
                    // An unreadable cell is skipped without failing the sheet, and empty texts are
                    // not stored.
                    if (freexl_get_cell_value(handle_, r, static_cast<unsigned short>(c), &cell) !=
                        FREEXL_OK)
                        continue;
                    std::string text = cellText(cell);
                    if (!text.empty())
                        sheet.cells[{static_cast<int>(r), c}] = std::move(text);
                }
            }
            sheets.push_back(std::move(sheet));
        }
        return true;
    }

private:
    // Text, date, datetime and time cells take FreeXL's text; any other type gives an empty
    // string, which read does not store.
    static std::string cellText(const FreeXL_CellValue& cell) {
        switch (cell.type) {
        case FREEXL_CELL_INT:
            return std::to_string(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return cell.value.text_value ? cell.value.text_value : "";
        default:
            return {};
        }
    }

    // Null means there is nothing to close.
    const void* handle_ = nullptr;
};

} // namespace

// Strips one leading '=' and splits at the last '!': "=Group0!A1:C9" gives sheet "Group0", rows
// 0..8, columns 0..2. Outer quotes are removed and doubled quotes become one, so "'It''s'!B3"
// gives sheet "It's", row 2, column 1.
std::optional<CellRange> parseRangeReference(const std::string& reference) {
    std::string text = reference;
    if (!text.empty() && text.front() == '=')
        text.erase(0, 1);
    auto bang = text.rfind('!');
    if (bang == std::string::npos || bang == 0)
        return std::nullopt;
    CellRange range;
    std::string sheet = text.substr(0, bang);
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
        sheet = sheet.substr(1, sheet.size() - 2);
        std::string unquoted;
        for (size_t i = 0; i < sheet.size(); ++i) {
            unquoted += sheet[i];
            if (sheet[i] == '\'' && i + 1 < sheet.size() && sheet[i + 1] == '\'')
                ++i;
        }
        sheet = unquoted;
    }
    if (sheet.empty())
        return std::nullopt;
    range.sheet = sheet;
    // A single cell gives a one-cell range. After a colon a second cell must follow, and any text
    // left after it fails the parse.
    size_t pos = bang + 1;
    if (!parseCell(text, pos, range.firstRow, range.firstColumn))
        return std::nullopt;
    range.lastRow = range.firstRow;
    range.lastColumn = range.firstColumn;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!parseCell(text, pos, range.lastRow, range.lastColumn))
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // Reversed corners are normalized: "S!C5:A1" gives the same range as "S!A1:C5".
    if (range.lastRow < range.firstRow)
        std::swap(range.lastRow, range.firstRow);
    if (range.lastColumn < range.firstColumn)
        std::swap(range.lastColumn, range.firstColumn);
    return range;
}

// parseRangeReference reads the result back: {"My sheet", rows 1..100, columns 0..2} gives "'My
// sheet'!$A$2:$C$101", with apostrophes doubled inside the quotes.
std::string rangeReference(const CellRange& range) {
    std::string sheet = range.sheet;
    if (needsQuotes(sheet)) {
        std::string quoted = "'";
        for (char c : sheet)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        sheet = quoted + "'";
    }
    return sheet + "!$" + columnLetters(range.firstColumn) + "$" +
           std::to_string(range.firstRow + 1) + ":$" + columnLetters(range.lastColumn) + "$" +
           std::to_string(range.lastRow + 1);
}

// Both sides are trimmed and lowercased, so " Value " matches "value"; among duplicate headers the
// leftmost wins.
std::optional<int> SheetTable::column(const std::string& name) const {
    const std::string wanted = lowerTrimmed(name);
    for (size_t i = 0; i < header.size(); ++i)
        if (lowerTrimmed(header[i]) == wanted)
            return static_cast<int>(i);
    return std::nullopt;
}

// QFileInfo::suffix is the text after the last dot, so "a.b.xlsx" matches "xlsx"; a name without a
// dot has an empty suffix.
bool hasExtension(const QString& path, std::initializer_list<const char*> extensions) {
    const QString suffix = QFileInfo(path).suffix();
    for (const char* e : extensions)
        if (suffix.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Everything is cleared first, so every failure below leaves an empty workbook with error_ set.
Workbook::OpenResult Workbook::open(const QString& path) {
    sheets_.clear();
    names_.clear();
    error_.clear();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString().toStdString();
        return OpenResult::NotFound;
    }
    // Checked before readAll, so an oversized file is never loaded; 64 << 20 is 67108864 bytes.
    if (file.size() > kMaxWorkbookBytes) {
        error_ = "The file is too large for a workbook.";
        return OpenResult::UnknownFormat;
    }
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());

    std::vector<WorkbookSheet> sheets;
    sheets.reserve(kMaxSheets);
    // OLE2 is tested before orcus detection. No names are read here, so names_ stays empty and
    // table() falls back to used ranges.
    if (isOle2(data)) {
        LegacyWorkbook legacy;
        if (!legacy.read(path, sheets, error_))
            return OpenResult::Damaged;
        sheets_ = std::move(sheets);
        return OpenResult::Ok;
    }
    Collector collector(sheets);
    std::unique_ptr<orcus::iface::import_filter> filter;
    try {
        // Only these four formats get a filter. Any other result, or an exception from detection,
        // leaves filter null.
        switch (orcus::detect(bytes, static_cast<size_t>(data.size()))) {
        case orcus::format_t::xlsx:
            filter = std::make_unique<orcus::orcus_xlsx>(&collector);
            break;
        case orcus::format_t::ods:
            filter = std::make_unique<orcus::orcus_ods>(&collector);
            break;
        case orcus::format_t::gnumeric:
            filter = std::make_unique<orcus::orcus_gnumeric>(&collector);
            break;
        case orcus::format_t::xls_xml:
            filter = std::make_unique<orcus::orcus_xls_xml>(&collector);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        filter.reset();
    }
    if (!filter) {
        error_ = "The file is not a workbook.";
        return OpenResult::UnknownFormat;
    }
    try {
        // The exception's message becomes the error text, or a generic one if it is empty; partial
        // sheets are dropped because sheets_ is assigned only below.
        filter->read_stream(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    } catch (const std::exception& e) {
        error_ = e.what();
        if (error_.empty())
            error_ = "The workbook cannot be read.";
        return OpenResult::Damaged;
    }

    // Only expressions that parse as one rectangle on a named sheet become names; constants and
    // formulas are dropped.
    std::map<std::string, CellRange> names;
    for (const auto& [name, expression] : collector.expressions)
        if (auto range = parseRangeReference(expression))
            names[name] = *range;
    sheets_ = std::move(sheets);
    names_ = std::move(names);
    return OpenResult::Ok;
}

bool Workbook::save(const QString& path) {
    error_.clear();
    // Written beside the target and renamed over it, so a failed save leaves the old file.
    QFileInfo target(path);
    // The temporary file sits in the target's directory, so the final rename stays on one file
    // system.
    QTemporaryFile temp(target.absoluteDir().filePath(".kvd-XXXXXX.xlsx"));
    if (!temp.open()) {
        error_ = temp.errorString().toStdString();
        return false;
    }
    const QString tempPath = temp.fileName();
    // Closed so libxlsxwriter can create the file at that path itself.
    temp.close();
    const QByteArray tempName = QFile::encodeName(tempPath);

    lxw_workbook_options options{};
    lxw_workbook* book = workbook_new_opt(tempName.constData(), &options);
    if (!book) {
        error_ = "The workbook cannot be created.";
        return false;
    }
    // Both formats use the text number format "@", so spreadsheet programs keep texts like "50.00"
    // as written.
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* bold = workbook_add_format(book);
    format_set_num_format(bold, "@");
    format_set_bold(bold);

    bool ok = true;
    for (const WorkbookSheet& sheet : sheets_) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.c_str());
        if (!ws) {
            error_ = "The sheet name \"" + sheet.name + "\" cannot be used.";
            ok = false;
            break;
        }
        for (const auto& [column, width] : sheet.columnWidths)
            worksheet_set_column(ws, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                                 width, nullptr);
        for (const auto& [cell, value] : sheet.cells) {
            // A named copy: a lambda may not capture a structured binding with every compiler.
            const std::pair<int, int> at = cell;
            // A cell is bold when it lies in the first row of any named range on this sheet,
            // within that range's columns; every name is scanned for every cell.
            bool header = std::any_of(names_.begin(), names_.end(), [&](const auto& entry) {
                const CellRange& r = entry.second;
                return r.sheet == sheet.name && r.firstRow == at.first &&
                       at.second >= r.firstColumn && at.second <= r.lastColumn;
            });
            lxw_error written = worksheet_write_string(ws, static_cast<lxw_row_t>(cell.first),
                                                       static_cast<lxw_col_t>(cell.second),
                                                       value.c_str(), header ? bold : text);
            // The first write error stops both loops; the book is still closed below.
            if (written != LXW_NO_ERROR) {
                error_ = lxw_strerror(written);
                ok = false;
                break;
            }
        }
        if (!ok)
            break;
    }
    if (ok) {
        // Each name is written as an absolute reference, such as "=Group0!$A$2:$C$101".
        for (const auto& [name, range] : names_) {
            const std::string formula = "=" + rangeReference(range);
            if (workbook_define_name(book, name.c_str(), formula.c_str()) != LXW_NO_ERROR) {
                error_ = "The name \"" + name + "\" cannot be used.";
                ok = false;
                break;
            }
        }
    }
    // Runs on failure too, to release the book; its own error counts only when nothing failed
    // before.
    lxw_error closed = workbook_close(book);
    if (ok && closed != LXW_NO_ERROR) {
        error_ = lxw_strerror(closed);
        ok = false;
    }
    if (ok) {
        // A temporary file is private; the workbook gets the permissions of a plain new file.
        QFile::setPermissions(tempPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther);
        // QFile::rename does not overwrite an existing file, so the target is removed first.
        QFile::remove(path);
        if (!QFile::rename(tempPath, path)) {
            error_ = "The workbook cannot be written to " + path.toStdString() + ".";
            ok = false;
        }
    }
    // On any failure the temporary file is removed, so nothing stays beside the target.
    if (!ok)
        QFile::remove(tempPath);
    return ok;
}

std::vector<std::string> Workbook::sheetNames() const {
    std::vector<std::string> out;
    for (const auto& sheet : sheets_)
        out.push_back(sheet.name);
    return out;
}

bool Workbook::hasSheet(const std::string& name) const {
    return findSheet(name) != nullptr;
}

// Names compare exactly, so "Sheet1" and "sheet1" are two sheets.
bool Workbook::addSheet(const std::string& name) {
    if (hasSheet(name))
        return false;
    sheets_.push_back(WorkbookSheet{name, {}, {}});
    return true;
}

std::string Workbook::text(const std::string& sheet, int row, int column) const {
    const WorkbookSheet* s = findSheet(sheet);
    if (!s)
        return {};
    auto found = s->cells.find({row, column});
    return found == s->cells.end() ? std::string() : found->second;
}

bool Workbook::setText(const std::string& sheet, int row, int column, const std::string& text) {
    WorkbookSheet* s = findSheet(sheet);
    // Coordinates outside the grid caps are refused, like a missing sheet.
    if (!s || row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
        return false;
    s->cells[{row, column}] = text;
    return true;
}

// A missing sheet is ignored; save writes the width as given.
void Workbook::setColumnWidth(const std::string& sheet, int column, double characters) {
    if (WorkbookSheet* s = findSheet(sheet))
        s->columnWidths[column] = characters;
}

// Replaces any range already stored under that name.
void Workbook::defineName(const std::string& name, const CellRange& range) {
    names_[name] = range;
}

std::optional<CellRange> Workbook::usedRange(const std::string& sheet) const {
    const WorkbookSheet* s = findSheet(sheet);
    if (!s || s->cells.empty())
        return std::nullopt;
    // Starts at the caps and zero and shrinks to the cells: cells at (1,2) and (4,0) give rows
    // 1..4, columns 0..2.
    CellRange range{sheet, kMaxRows, kMaxColumns, 0, 0};
    for (const auto& [cell, value] : s->cells) {
        range.firstRow = std::min(range.firstRow, cell.first);
        range.firstColumn = std::min(range.firstColumn, cell.second);
        range.lastRow = std::max(range.lastRow, cell.first);
        range.lastColumn = std::max(range.lastColumn, cell.second);
    }
    return range;
}

std::optional<SheetTable> Workbook::table(const std::string& name) const {
    std::optional<CellRange> range;
    // A name wins over a sheet of the same name.
    if (auto named = names_.find(name); named != names_.end())
        range = named->second;
    else
        range = usedRange(name);
    if (!range)
        return std::nullopt;
    const WorkbookSheet* sheet = findSheet(range->sheet);
    if (!sheet)
        return std::nullopt;
    // Columns beyond the last used one hold nothing; a range of whole rows stays small.
    if (auto used = usedRange(range->sheet))
        range->lastColumn =
            std::max(range->firstColumn, std::min(range->lastColumn, used->lastColumn));

    // After the clamp, a name over A1:XFD100 on a sheet used up to column C yields three header
    // cells; if used columns end left of the range, one column remains. Missing header cells read
    // as empty strings.
    SheetTable table;
    for (int c = range->firstColumn; c <= range->lastColumn; ++c)
        table.header.push_back(text(range->sheet, range->firstRow, c));
    // Starts at the header row, so a range with nothing below its header gives no records; empty
    // rows above the last filled one are kept.
    int lastRow = range->firstRow;
    for (const auto& [cell, value] : sheet->cells)
        if (cell.first > range->firstRow && cell.first <= range->lastRow &&
            cell.second >= range->firstColumn && cell.second <= range->lastColumn)
            lastRow = std::max(lastRow, cell.first);
    // Every record has the header's width, with empty strings for unset cells.
    for (int r = range->firstRow + 1; r <= lastRow; ++r) {
        std::vector<std::string> record;
        for (int c = range->firstColumn; c <= range->lastColumn; ++c)
            record.push_back(text(range->sheet, r, c));
        table.records.push_back(std::move(record));
    }
    return table;
}

// Linear search by exact name; the first match wins.
WorkbookSheet* Workbook::findSheet(const std::string& name) {
    for (auto& sheet : sheets_)
        if (sheet.name == name)
            return &sheet;
    return nullptr;
}

const WorkbookSheet* Workbook::findSheet(const std::string& name) const {
    for (const auto& sheet : sheets_)
        if (sheet.name == name)
            return &sheet;
    return nullptr;
}

} // namespace kvd
