// The workbook layer and the CSV text helpers of the exchange files.
#include "reports/CsvText.h"
#include "reports/Workbook.h"
#include "support/LegacyXls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <string>
#include <vector>

using kvd::Workbook;

namespace {

using Strings = std::vector<std::string>;

// Each CR LF, lone CR or lone LF ends a line, and an ending at the very end adds no empty line.
// NUL bytes are dropped. Text after the last ending still forms a line even when its only byte is
// dropped, which is why "\0" at the end gives an empty line.
TEST(CsvText, LinesEndAtCrLfCrOrLf) {
    struct Case {
        std::string text;
        Strings lines;
    };
    const std::vector<Case> cases{
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF then CR: two endings
        {"", {}},
        {"\r\n", {""}},
        {std::string("a\0b\r\n\0", 7), {"ab", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvd::splitCsvLines(c.text), c.lines) << c.text;
}

// Commas split only outside quotes, and a doubled quote inside quotes gives one quote. Empty text
// after the last comma is no field unless it is quoted. An unclosed quote keeps the rest of the
// line, quote included, as one field.
TEST(CsvText, FieldsSplitAtCommasOutsideQuotes) {
    struct Case {
        std::string line;
        Strings fields;
    };
    const std::vector<Case> cases{
        {"a,b", {"a", "b"}},
        {"a,", {"a"}},      // empty text after the last comma is no field
        {"a,,", {"a", ""}}, // but every comma ends one
        {",b", {"", "b"}},
        {"", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"\"x,y\",5", {"x,y", "5"}},
        {"\"say \"\"hi\"\"\",1", {"say \"hi\"", "1"}},
        {"a,\"\"", {"a", ""}},             // a quoted empty field is a field
        {"\"open,5", {"\"open,5"}},        // no closing quote: the rest is one field
        {"in\"side,2", {"in\"side", "2"}}, // a quote inside a plain field is text
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvd::splitCsvFields(c.line), c.fields) << c.line;
}

// Whatever csvLine quotes or escapes, splitCsvFields must return the original texts, including an
// empty last field.
TEST(CsvText, WrittenFieldsSplitBackUnchanged) {
    for (const std::string text : {"00-00 plain", "00-01 a, b", "q\"uote", "", "50.00"}) {
        const std::string line = kvd::csvLine({text, "5"});
        EXPECT_EQ(kvd::splitCsvFields(line), (Strings{text, "5"})) << line;
    }
    EXPECT_EQ(kvd::splitCsvFields(kvd::csvLine({"00-01 empty", ""})), (Strings{"00-01 empty", ""}));
    // Fields without a comma or quote are written byte for byte.
    EXPECT_EQ(kvd::csvLine({"00-00 Code", " 1.5"}), "00-00 Code, 1.5");
}

// A reference needs a sheet, and a leading '=' and '$' signs are accepted. A quoted sheet name
// turns '' into one quote. Rows and columns are zero-based: A2 is row 1, column 0, and AA is
// column 26. Reversed corners such as C5:A1 are put in order. Row 0, a corner without a row and
// trailing text are refused.
TEST(WorkbookRange, ReferencesParseAndPrint) {
    struct Case {
        std::string text;
        bool ok;
        kvd::CellRange range;
    };
    const std::vector<Case> cases{
        {"Group0!$A$2:$C$101", true, {"Group0", 1, 0, 100, 2}},
        {"=GroupF!B3", true, {"GroupF", 2, 1, 2, 1}},
        {"'It''s here'!A1:AA10", true, {"It's here", 0, 0, 9, 26}},
        {"Sheet1!C5:A1", true, {"Sheet1", 0, 0, 4, 2}},
        {"A1:B2", false, {}},
        {"Sheet1!A0", false, {}},
        {"Sheet1!A1:B", false, {}},
        {"Sheet1!A1+1", false, {}},
    };
    for (const auto& c : cases) {
        auto range = kvd::parseRangeReference(c.text);
        ASSERT_EQ(range.has_value(), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(range->sheet, c.range.sheet) << c.text;
        EXPECT_EQ(range->firstRow, c.range.firstRow) << c.text;
        EXPECT_EQ(range->firstColumn, c.range.firstColumn) << c.text;
        EXPECT_EQ(range->lastRow, c.range.lastRow) << c.text;
        EXPECT_EQ(range->lastColumn, c.range.lastColumn) << c.text;
        // Printing the parsed range and parsing it again must give the same sheet and extent.
        auto again = kvd::parseRangeReference(kvd::rangeReference(*range));
        ASSERT_TRUE(again) << kvd::rangeReference(*range);
        EXPECT_EQ(again->sheet, range->sheet);
        EXPECT_EQ(again->lastColumn, range->lastColumn);
    }
}

// Each test gets a fresh temporary folder, removed together with the fixture. writeBytes fails the
// test when the file cannot be opened.
class WorkbookTest : public ::testing::Test {
protected:
    QString path(const char* name) { return dir.filePath(QString::fromUtf8(name)); }
    void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(WorkbookTest, SavedWorkbookReadsBackWithTextsNamesAndTables) {
    Workbook book;
    // Adding a sheet name a second time fails, and setText on a sheet that does not exist returns
    // false.
    ASSERT_TRUE(book.addSheet("Group0"));
    ASSERT_TRUE(book.addSheet("GroupF"));
    EXPECT_FALSE(book.addSheet("Group0"));
    book.setText("Group0", 0, 0, "Title");
    book.setText("Group0", 1, 0, "Code");
    book.setText("Group0", 1, 1, "Factory_Setting");
    book.setText("Group0", 1, 2, "Current_Value");
    book.setText("Group0", 2, 0, "00-00 Überlast, 频率");
    book.setText("Group0", 2, 1, "50.00");
    book.setText("Group0", 2, 2, "0050");
    book.setText("Group0", 3, 0, "00-01 Second");
    book.setText("Group0", 3, 2, "7");
    book.setColumnWidth("Group0", 0, 40);
    book.defineName("Group0", {"Group0", 1, 0, 100, 2}); // far more rows than used
    EXPECT_FALSE(book.setText("Missing", 0, 0, "x"));
    // Cells are written as text, so "50.00" and "0050" read back unchanged rather than as numbers.
    ASSERT_TRUE(book.save(path("out.xlsx"))) << book.errorText();

    Workbook read;
    ASSERT_EQ(read.open(path("out.xlsx")), Workbook::OpenResult::Ok) << read.errorText();
    EXPECT_EQ(read.sheetNames(), (Strings{"Group0", "GroupF"}));
    EXPECT_EQ(read.text("Group0", 2, 0), "00-00 Überlast, 频率");
    EXPECT_EQ(read.text("Group0", 2, 1), "50.00"); // text stays text
    EXPECT_EQ(read.text("Group0", 2, 2), "0050");
    ASSERT_EQ(read.names().count("Group0"), 1u);
    EXPECT_EQ(kvd::rangeReference(read.names().at("Group0")), "Group0!$A$2:$C$101");

    // With a defined name, the first row of the range is the header. Column lookup ignores case
    // and surrounding spaces, as "current_value " shows by finding column 2.
    auto table = read.table("Group0");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->header, (Strings{"Code", "Factory_Setting", "Current_Value"}));
    EXPECT_EQ(table->column("current_value "), 2);
    EXPECT_FALSE(table->column("Nothing"));
    // Records end at the last row holding a cell, not at the end of the named range.
    ASSERT_EQ(table->records.size(), 2u);
    EXPECT_EQ(table->records[1], (Strings{"00-01 Second", "", "7"}));
    // Without a name the sheet's used range is the table; an empty sheet has none.
    EXPECT_FALSE(read.table("GroupF"));
    EXPECT_FALSE(read.table("Nothing"));
}

// With no defined name the used range is the table: rows 3 to 5 and columns 1 to 2. Row 3 becomes
// the header, and the empty row 4 is kept as a record of empty texts.
TEST_F(WorkbookTest, UsedRangeIsTheTableWhenNoNameFits) {
    Workbook book;
    book.addSheet("Data");
    book.setText("Data", 3, 1, "A");
    book.setText("Data", 3, 2, "B");
    book.setText("Data", 5, 2, "b2");
    auto table = book.table("Data");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->header, (Strings{"A", "B"}));
    ASSERT_EQ(table->records.size(), 2u);
    EXPECT_EQ(table->records[0], (Strings{"", ""}));
    EXPECT_EQ(table->records[1], (Strings{"", "b2"}));
}

// Empty files, CSV-like text and random bytes are UnknownFormat. The old signature followed by
// zeros is Damaged, and a missing file is NotFound. Every failure must leave a reason and no
// sheets behind.
TEST_F(WorkbookTest, FilesThatAreNoWorkbookAreRefused) {
    struct Case {
        const char* name;
        QByteArray bytes;
        Workbook::OpenResult result;
    };
    const std::vector<Case> cases{
        {"empty.xlsx", QByteArray(), Workbook::OpenResult::UnknownFormat},
        {"text.xlsx", QByteArray("Code,Factory_Setting\r\n00-00,1\r\n"),
         Workbook::OpenResult::UnknownFormat},
        // The old binary format's signature over nothing readable.
        {"legacy.xls", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'),
         Workbook::OpenResult::Damaged},
        {"binary.xlsx", QByteArray(4096, '\xff'), Workbook::OpenResult::UnknownFormat},
    };
    for (const auto& c : cases) {
        writeBytes(path(c.name), c.bytes);
        Workbook book;
        EXPECT_EQ(book.open(path(c.name)), c.result) << c.name;
        EXPECT_FALSE(book.errorText().empty()) << c.name;
        EXPECT_TRUE(book.sheetNames().empty()) << c.name;
    }
    Workbook book;
    EXPECT_EQ(book.open(path("absent.xlsx")), Workbook::OpenResult::NotFound);
}

TEST_F(WorkbookTest, DamagedWorkbookIsReportedNotCrashedOn) {
    Workbook book;
    book.addSheet("Group0");
    // Two hundred rows make the file long enough that the middle can be overwritten while its
    // first and last 200 bytes stay intact.
    for (int r = 0; r < 200; ++r)
        book.setText("Group0", r, 0, "row " + std::to_string(r));
    ASSERT_TRUE(book.save(path("good.xlsx")));
    QFile good(path("good.xlsx"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // Cut short, and with its middle overwritten: the layer answers, with a reason.
    for (const QByteArray& damaged :
         {bytes.left(bytes.size() / 2),
          bytes.left(200) + QByteArray(bytes.size() - 400, 'x') + bytes.right(200)}) {
        writeBytes(path("bad.xlsx"), damaged);
        Workbook read;
        auto result = read.open(path("bad.xlsx"));
        EXPECT_NE(result, Workbook::OpenResult::Ok);
        EXPECT_FALSE(read.errorText().empty());
    }
}

// libxlsxwriter stores real numbers and a formula here. The reader must turn the numbers into the
// shortest texts, "50" and "0.25", and still build a table across the formula row.
TEST_F(WorkbookTest, FormulaAndNumberCellsReadAsTexts) {
    // Written by another program: numbers and formulas rather than texts.
    const QByteArray file = QFile::encodeName(path("other.xlsx"));
    lxw_workbook* wb = workbook_new(file.constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Group0");
    worksheet_write_string(ws, 0, 0, "Current_Value", nullptr);
    worksheet_write_number(ws, 1, 0, 50, nullptr);
    worksheet_write_number(ws, 2, 0, 0.25, nullptr);
    worksheet_write_formula(ws, 3, 0, "=A2*2", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    Workbook read;
    ASSERT_EQ(read.open(path("other.xlsx")), Workbook::OpenResult::Ok) << read.errorText();
    EXPECT_EQ(read.text("Group0", 1, 0), "50");
    EXPECT_EQ(read.text("Group0", 2, 0), "0.25");
    auto table = read.table("Group0");
    ASSERT_TRUE(table);
    EXPECT_GE(table->records.size(), 2u);
}

// An old binary workbook made by another program: sheets, texts and numbers as texts, and its
// tables from the used ranges (the format's defined names are not read).
TEST_F(WorkbookTest, LegacyXlsReadsItsSheetsCellsAndTables) {
    // Null cells read as empty texts, and numbers read as their shortest text: 50 gives "50" and
    // 12.5 gives "12.5". Text cells keep their exact form.
    writeBytes(path("book.json"), R"({
        "Group0": [["Code", "Factory_Setting", "Current_Value"],
                   ["00-01 Überlast, 频率", "50.00", 50],
                   [null, 12.5, 3]],
        "GraphData": [[null, "Output Frequency"]]
    })");
    ASSERT_TRUE(kvdtest::makeLegacyXls(path("book.json"), path("book.xls")));

    Workbook read;
    ASSERT_EQ(read.open(path("book.xls")), Workbook::OpenResult::Ok) << read.errorText();
    EXPECT_EQ(read.sheetNames(), (Strings{"Group0", "GraphData"}));
    EXPECT_TRUE(read.names().empty());
    auto table = read.table("Group0");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->header, (Strings{"Code", "Factory_Setting", "Current_Value"}));
    ASSERT_EQ(table->records.size(), 2u);
    EXPECT_EQ(table->records[0], (Strings{"00-01 Überlast, 频率", "50.00", "50"}));
    EXPECT_EQ(table->records[1], (Strings{"", "12.5", "3"}));
    EXPECT_EQ(read.text("GraphData", 0, 1), "Output Frequency");
}

// A save that fails must leave the existing file's bytes untouched and no extra file, hidden ones
// included, in the folder. Saving into a folder that does not exist must also fail with a reason.
TEST_F(WorkbookTest, FailedSaveKeepsTheOldFileAndSaysWhy) {
    writeBytes(path("keep.xlsx"), "old");
    Workbook book;
    book.addSheet("Bad[name]"); // brackets are not allowed in sheet names
    EXPECT_FALSE(book.save(path("keep.xlsx")));
    EXPECT_FALSE(book.errorText().empty());
    QFile kept(path("keep.xlsx"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    Workbook other;
    other.addSheet("Group0");
    EXPECT_FALSE(other.save(path("no-such-folder/out.xlsx")));
    EXPECT_FALSE(other.errorText().empty());
}

} // namespace
