// Compare and the parameter exchange with CSV files and workbooks, on a project built from the
// shipped data files and, where a drive is read, the drive simulator on a pseudo-terminal.
#include "params/ModelTable.h"
#include "params/ValueText.h"
#include "reports/Compare.h"
#include "reports/CsvText.h"
#include "reports/ParamExchange.h"
#include "reports/Workbook.h"
#include "support/LegacyXls.h"
#include "support/TransferTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <orcus/dom_tree.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/xml_namespace.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using kvd::CompareMode;
using kvd::ImportResult;
namespace ids = kvd::ids;

namespace {

using Strings = std::vector<std::string>;

// Runs the exchange tests on the fixture's project, with scratch paths, a scripted prompter and a
// simulated drive line.
class ExchangeTest : public kvdtest::TransferFixture {
protected:
    kvd::ProjectParams& params() { return project(); }
    std::vector<kvd::ParamGroup>& groups() { return project().groups(); }

    // Every item's label and values, to see what an operation changed.
    std::vector<kvd::ParamItem> snapshot() {
        // Flattens all items in group order. Snapshots are compared index by index, so they only
        // line up while no operation adds or removes items.
        std::vector<kvd::ParamItem> all;
        for (const auto& g : groups())
            all.insert(all.end(), g.items.begin(), g.items.end());
        return all;
    }
    // Labels of the items whose edit values differ between two snapshots.
    static Strings changedEdits(const std::vector<kvd::ParamItem>& a,
                                const std::vector<kvd::ParamItem>& b) {
        Strings out;
        // Pairs items by position up to the shorter snapshot. It reports an item's label code when
        // either its edit value or its factory value differs.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i].editValue != b[i].editValue || a[i].factoryValue != b[i].factoryValue)
                out.push_back(kvd::labelCode(a[i].label));
        return out;
    }
    // Another valid value of a parameter than its current one.
    std::string otherValue(std::string_view code) {
        // Formats raw words 0 to 999 and returns the first text that differs from the current edit
        // value and is in range for the drive model. If none exists, it records a failure and
        // returns the current value, so the test goes on but fails.
        const kvd::ParamSpec* s = kvd::findSpec(code);
        const std::string now = item(code).editValue;
        for (std::uint16_t w = 0; w < 1000; ++w) {
            std::string t = kvd::formatWord(*s, w);
            if (t != now && kvd::inRange(*s, t, state.driveModelCode))
                return t;
        }
        ADD_FAILURE() << "no other value for " << code;
        return now;
    }

    std::string readAll(const QString& file) {
        QFile f(file);
        // EXPECT rather than ASSERT, because the function returns a value. A file that cannot be
        // opened yields an empty string.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll().toStdString();
    }
    void writeAll(const QString& file, const std::string& bytes) {
        QFile f(file);
        // WriteOnly truncates, so every call replaces the whole file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // Makes the shipped template in the scratch folder.
    QString makeTemplate() {
        // The template is rebuilt from parameterTemplate on each call and saved as template.xlsx,
        // which parameterWorkbook then reads.
        kvd::Workbook book = kvd::parameterTemplate();
        const QString t = path(QStringLiteral("template.xlsx"));
        EXPECT_TRUE(book.save(t)) << book.errorText();
        return t;
    }
    std::string exportedCsv() {
        // Each call overwrites out.csv and returns its bytes. exportCsv reports its result through
        // the prompter.
        const QString out = path(QStringLiteral("out.csv"));
        EXPECT_TRUE(kvd::exportCsv(params(), state.driveModelCode, out, prompter));
        return readAll(out);
    }
    ImportResult importCsvText(const std::string& text, const char* name = "in.csv") {
        const QString in = path(QString::fromLatin1(name));
        writeAll(in, text);
        // Clears the prompter first, so the messages checked afterwards belong to this import
        // alone.
        prompter.clear();
        return kvd::importParameters(params(), state.driveModelCode, in, prompter);
    }
    int itemCount() const {
        // Sums the items over all groups. The CSV tests use it for the line count after the three
        // header lines.
        int n = 0;
        for (const auto& g : doc->groups())
            n += static_cast<int>(g.items.size());
        return n;
    }
};

// ---- Compare ---------------------------------------------------------------------------

TEST_F(ExchangeTest, FreshProjectInModeZeroListsOnlyTheChangedEditValues) {
    // In a fresh project every edit value equals its factory value. After that, one change in
    // group 0 and one in group 14 give two difference groups in document order.
    EXPECT_TRUE(kvd::compareGroups(groups(), CompareMode::FactoryEdit).empty());
    const std::string a = otherValue("00-05");
    const std::string b = otherValue("F_02");
    item("00-05").editValue = a;
    item("F_02").editValue = b;
    const auto diffs = kvd::compareGroups(groups(), CompareMode::FactoryEdit);
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0].name, groups()[0].name);
    EXPECT_EQ(diffs[1].name, groups()[14].name);
    const auto rows = kvd::compareRows(diffs, CompareMode::FactoryEdit);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, "00-05");
    // In mode FactoryEdit the first column is the factory value and the second is the edit value.
    EXPECT_EQ(rows[0].first, item("00-05").factoryValue);
    EXPECT_EQ(rows[0].second, a);
    EXPECT_EQ(rows[1].code, "F_02");
    EXPECT_EQ(kvd::differenceCount(diffs), 2);
}

TEST(Compare, ValuesAreComparedAsExactTextsInTheColumnsOfTheMode) {
    struct Case {
        CompareMode mode;
        std::string factory, edit, read;
        bool differs;
        std::string first, second;
    };
    // Values are compared as exact text: "50.0" differs from "50.00" and case matters. A mode
    // ignores the value it does not show, and an empty read value differs from "0".
    const std::vector<Case> cases{
        {CompareMode::FactoryEdit, "50.0", "50.00", "x", true, "50.0", "50.00"},
        {CompareMode::FactoryEdit, "5", "5", "6", false, "", ""},
        {CompareMode::FactoryRead, "5", "6", "5", false, "", ""},
        {CompareMode::FactoryRead, "0", "0", "", true, "0", ""}, // nothing read yet
        {CompareMode::EditRead, "1", "abc", "ABC", true, "abc", "ABC"},
        {CompareMode::EditRead, "1", "", "", false, "", ""},
    };
    for (const auto& c : cases) {
        // Each case is one group holding one item, in the field order label, factory, edit, read.
        std::vector<kvd::ParamGroup> groups{
            {"G", {{"01-00 Name", c.factory, c.edit, c.read, "", false}}}};
        const auto rows = kvd::compareRows(kvd::compareGroups(groups, c.mode), c.mode);
        ASSERT_EQ(rows.size(), c.differs ? 1u : 0u) << c.factory << "|" << c.edit << "|" << c.read;
        if (c.differs) {
            EXPECT_EQ(rows[0].first, c.first);
            EXPECT_EQ(rows[0].second, c.second);
        }
    }
}

TEST(Compare, CodeIsTheLabelUpToItsFirstBlank) {
    struct Case {
        std::string label, code, description;
    };
    // The code ends at the first blank, and only that blank is dropped from the description. A
    // label without a blank is all code, with an empty description.
    const std::vector<Case> cases{
        {"00-01 Max frequency", "00-01", "Max frequency"},
        {"00-02  two blanks", "00-02", " two blanks"},
        {"NOBLANK", "NOBLANK", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvd::labelCode(c.label), c.code) << c.label;
        EXPECT_EQ(kvd::labelDescription(c.label), c.description) << c.label;
    }
}

TEST(Compare, HeadersFollowTheMode) {
    using A = std::array<int, 4>;
    // Code and description always come first; the last two columns name the values the mode
    // compares.
    EXPECT_EQ(kvd::compareHeaderIds(CompareMode::FactoryEdit),
              (A{ids::ColumnCode, ids::ColumnDescription, ids::ColumnFactory, ids::ColumnEdit}));
    EXPECT_EQ(kvd::compareHeaderIds(CompareMode::FactoryRead),
              (A{ids::ColumnCode, ids::ColumnDescription, ids::ColumnFactory, ids::ColumnRead}));
    EXPECT_EQ(kvd::compareHeaderIds(CompareMode::EditRead),
              (A{ids::ColumnCode, ids::ColumnDescription, ids::ColumnEdit, ids::ColumnRead}));
    EXPECT_EQ(kvd::compareColumnWidths(500), (A{50, 306, 70, 85}));
}

TEST_F(ExchangeTest, SavedTextHasGroupLinesThenTabbedItemsWithCrLf) {
    std::vector<kvd::DiffGroup> diffs{
        {"Group A",
         {{"00-01 One", "1", "2", "3", "", false}, {"00-02 Two", "x", "", "z", "", false}}},
        {"Group B", {{"NOBLANK", "f", "e", "r", "", false}}},
    };
    // Mode EditRead writes the edit value, then the read value. An empty edit value leaves two
    // tabs next to each other. Every line, including the last, ends in CRLF.
    EXPECT_EQ(kvd::compareText(diffs, CompareMode::EditRead),
              "Group A\r\n00-01 One\t2\t3\r\n00-02 Two\t\tz\r\nGroup B\r\nNOBLANK\te\tr\r\n");
    const QString file = path(QStringLiteral("diff.txt"));
    writeAll(file, "old content");
    // Saving with no differences truncates an existing file to zero bytes.
    ASSERT_TRUE(kvd::saveCompareText(file, {}, CompareMode::FactoryEdit));
    EXPECT_EQ(readAll(file), ""); // no difference: an empty file
    // A file in a folder that does not exist cannot be created, so the save returns false.
    EXPECT_FALSE(kvd::saveCompareText(path(QStringLiteral("no/such/dir.txt")), diffs,
                                      CompareMode::FactoryEdit));
}

TEST_F(ExchangeTest, ModeOneRightAfterAReadListsDriveValuesApartFromTheFactorySetting) {
    startLine();
    // The drive holds another value of 00-05 than the factory setting.
    const kvd::ParamSpec* param = kvd::findSpec("00-05");
    const std::string driveValue = otherValue("00-05");
    // Puts the raw word for driveValue into the simulated drive's register for 00-05, parsed
    // through that parameter's spec.
    ASSERT_TRUE(station().setRegister(param->reg, *kvd::parseText(*param, driveValue)));
    const auto before = snapshot();

    // A successful read shows no message, leaves the progress hidden and clears the reading flag.
    ASSERT_TRUE(kvd::readForCompare(state, params(), prompter, 1));
    EXPECT_TRUE(prompter.messageIds().empty());
    EXPECT_FALSE(prompter.progressShown);
    EXPECT_FALSE(state.reading);
    EXPECT_EQ(item("00-05").readValue, driveValue);
    // Read values only: no edit value changed.
    EXPECT_TRUE(changedEdits(before, snapshot()).empty());

    const auto rows = kvd::compareRows(kvd::compareGroups(groups(), CompareMode::FactoryRead),
                                       CompareMode::FactoryRead);
    std::vector<std::string> codes;
    for (const auto& r : rows)
        codes.push_back(r.code);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "00-05"), codes.end());
    // A listed row always has two different values.
    for (const auto& r : rows)
        EXPECT_NE(r.first, r.second) << r.code;
    // Every listed parameter is one whose drive value differs from its factory setting.
    for (const auto& g : groups())
        for (const auto& it : g.items) {
            const bool listed =
                std::find(codes.begin(), codes.end(), kvd::labelCode(it.label)) != codes.end();
            EXPECT_EQ(listed, it.readValue != it.factoryValue) << it.label;
        }
}

TEST_F(ExchangeTest, FailedReadShowsItsMessageAndHidesTheProgress) {
    startLine();
    // A drive that is silent from the start gives the TimeOut message. One that falls silent after
    // four answers gives a single message with id 0. In both cases the progress is hidden and the
    // reading flag is cleared.
    struct Case {
        int silentAfter;  // requests answered before the drive falls silent
        bool boxOfItsOwn; // 13-01 failed: its own message; else the collected text
    };
    for (const Case c : {Case{0, true}, Case{4, false}}) {
        // Faults and messages are reset before each case, so the first case cannot leak into the
        // second.
        prompter.clear();
        station().clearFaults();
        if (c.silentAfter == 0)
            station().setFault(kvd::sim::FaultMode::Silent);
        else
            station().setSilentAfter(c.silentAfter);
        EXPECT_FALSE(kvd::readForCompare(state, params(), prompter, 1));
        ASSERT_EQ(prompter.messages.size(), 1u);
        if (c.boxOfItsOwn)
            EXPECT_EQ(prompter.messages[0].id, ids::TimeOut);
        else
            EXPECT_EQ(prompter.messages[0].id, 0);
        EXPECT_FALSE(prompter.progressShown);
        EXPECT_FALSE(state.reading);
    }
}

// ---- CSV export and import -------------------------------------------------------------

TEST_F(ExchangeTest, CsvExportWritesHeaderLinesAndOneLinePerParameter) {
    // A fixed time makes the date line predictable. 7 March gives "03-07-2024", month first, and
    // the time has two-digit fields.
    const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 3));
    const std::string text = kvd::parameterCsvText(groups(), state.driveModelCode, when);
    const std::string head = "Model:" + kvd::modelText(state.driveModelCode) +
                             "\r\nParameter Description,Current Value\r\n"
                             "Date:: 03-07-2024,Time:: 09:05:03\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string& first = groups()[0].items[0].label;
    // The first label holds a comma, so it is quoted.
    const std::string line = kvd::csvField(first) + "," + groups()[0].items[0].editValue + "\r\n";
    EXPECT_EQ(text.substr(head.size(), line.size()), line);
    EXPECT_NE(text.back(), '\n'); // nothing after the last line
    // Three header lines, then one line for each item.
    EXPECT_EQ(kvd::splitCsvLines(text).size(), 3u + static_cast<size_t>(itemCount()));
}

TEST_F(ExchangeTest, CsvExportThenImportRestoresEveryValue) {
    // An empty edit value on the last item of group 13 has to survive the round trip as an empty
    // field.
    groups()[13].items.back().editValue = ""; // an empty value is written so it reads back
    const auto exported = snapshot();
    const std::string csv = exportedCsv();
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ExportSuccess});
    item("00-05").editValue = otherValue("00-05");
    item("F_02").editValue = otherValue("F_02");
    // Both changed values return to their exported ones, and nothing else moves.
    EXPECT_EQ(importCsvText(csv), ImportResult::Done);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportSuccess});
    EXPECT_TRUE(changedEdits(exported, snapshot()).empty());
}

TEST_F(ExchangeTest, DescriptionWithACommaIsQuotedAndImportsBack) {
    // A label with a comma and quotes is wrapped in quotes, with each inner quote doubled. The
    // label change is part of the snapshot, and the import must still match it.
    groups()[0].items[1].label = "00-01 Max, \"top\" frequency";
    const auto exported = snapshot();
    const std::string csv = exportedCsv();
    const std::string line =
        "\"00-01 Max, \"\"top\"\" frequency\"," + groups()[0].items[1].editValue;
    EXPECT_NE(csv.find("\r\n" + line + "\r\n"), std::string::npos);
    groups()[0].items[1].editValue = otherValue("00-01");
    EXPECT_EQ(importCsvText(csv), ImportResult::Done);
    EXPECT_TRUE(changedEdits(exported, snapshot()).empty());
}

TEST_F(ExchangeTest, CsvWithOnlyTheHeaderLinesImportsNothingAndSucceeds) {
    const auto before = snapshot();
    const std::string csv = exportedCsv();
    const auto lines = kvd::splitCsvLines(csv);
    // Just the three header lines, with no CRLF after the last one, count as a complete file.
    // Nothing is taken, so the project stays unmodified.
    EXPECT_EQ(importCsvText(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2]), ImportResult::Done);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportSuccess});
    EXPECT_EQ(importCsvText(""), ImportResult::Done); // 0 bytes: nothing to take either
    EXPECT_TRUE(changedEdits(before, snapshot()).empty());
    EXPECT_FALSE(params().isModified());
}

TEST_F(ExchangeTest, ImportStopsAtTheFirstLineThatDoesNotFitAndKeepsTheLinesBefore) {
    const std::string csv = exportedCsv();
    auto lines = kvd::splitCsvLines(csv);
    // Lines 3 and 4 are 00-01 and 00-02; change 00-02, then break line 5 (00-03).
    const std::string v = otherValue("00-02");
    lines[4] = kvd::csvLine({groups()[0].items[1].label, v});
    struct Case {
        std::string line5;
        const char* why;
    };
    const std::vector<Case> cases{
        {"01-00 Other group," + groups()[0].items[2].editValue, "a line of group 01"},
        {groups()[0].items[2].label + "," + groups()[0].items[2].editValue + ",x", "three fields"},
        {groups()[0].items[2].label, "one field"},
        {"00-0,1", "code too short"},
        {"", "empty line"},
        {groups()[0].items[2].label + ",abc", "not a number"},
        {groups()[0].items[2].label + ",99999", "out of range"},
    };
    for (const auto& c : cases) {
        // Resets 00-02 before each case, so its change to v is taken anew every time.
        item("00-02").editValue = groups()[0].items[1].factoryValue;
        const auto before = snapshot();
        auto broken = lines;
        broken[5] = c.line5;
        std::string text;
        for (size_t i = 0; i < broken.size(); ++i)
            text += (i ? "\r\n" : "") + broken[i];
        EXPECT_EQ(importCsvText(text), ImportResult::Stopped) << c.why;
        ASSERT_EQ(prompter.messages.size(), 1u) << c.why;
        EXPECT_EQ(prompter.messages[0].id, ids::ImportLineError);
        EXPECT_EQ(prompter.messages[0].args,
                  (QStringList{QStringLiteral("5"), QString::fromStdString(c.line5)}))
            << c.why;
        // The lines before the refused one are kept and none after it is taken, so only 00-02
        // changes and the project counts as modified. The line number in the message is the
        // zero-based index 5.
        EXPECT_EQ(changedEdits(before, snapshot()), Strings{"00-02"}) << c.why;
        EXPECT_EQ(item("00-02").editValue, v);
        EXPECT_TRUE(params().isModified());
    }
}

TEST_F(ExchangeTest, ValuesTheCatalogueRefusesAreNeverTaken) {
    struct Case {
        const char* code;
        std::string value;
    };
    const std::vector<Case> cases{
        {"00-11", "abc"},     // not a number
        {"00-11", "-1"},      // below the range
        {"00-11", "1000000"}, // above it
        {"00-02", "99"},      // not one of the list's values
        {"00-11", ""},        // empty
    };
    for (const auto& c : cases) {
        const kvd::ParamSpec* s = kvd::findSpec(c.code);
        ASSERT_TRUE(s);
        auto lines = kvd::splitCsvLines(exportedCsv());
        // Three header lines come first, then one line per item, so a spec's index gives its line.
        const size_t at = 3 + static_cast<size_t>(s->index);
        lines[at] = kvd::csvLine({item(c.code).label, c.value});
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? "\r\n" : "") + lines[i];
        const std::string before = item(c.code).editValue;
        EXPECT_EQ(importCsvText(text), ImportResult::Stopped) << c.code << "=" << c.value;
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportLineError});
        // A refused value stops the import with the line message alone and leaves the item's edit
        // value as it was.
        EXPECT_EQ(item(c.code).editValue, before);
    }
}

TEST_F(ExchangeTest, LineEndingsAndFileNamesDecideNothingElse) {
    const auto exported = snapshot();
    const std::string csv = exportedCsv();
    // Puts the given ending after every line, including the last.
    auto replaced = [&](const std::string& ending) {
        std::string out;
        for (const auto& l : kvd::splitCsvLines(csv))
            out += l + ending;
        return out;
    };
    struct Case {
        std::string text;
        const char* name;
        ImportResult result;
    };
    // CR, LF and trailing blank lines all import. The extension check ignores case, and a .txt
    // file is ignored without any message.
    const std::vector<Case> cases{
        {replaced("\r"), "cr.csv", ImportResult::Done},
        {replaced("\n"), "lf.csv", ImportResult::Done},
        {replaced("\r\n") + "\r\n\r\n", "blank-tail.csv", ImportResult::Done},
        {csv, "MIXED.CsV", ImportResult::Done},
        {csv, "notes.txt", ImportResult::Ignored},
    };
    for (const auto& c : cases) {
        // 00-05 is changed before every case, so each Done case must restore it. In the ignored
        // case it stays changed, which is why only the messages are checked there.
        item("00-05").editValue = otherValue("00-05");
        EXPECT_EQ(importCsvText(c.text, c.name), c.result) << c.name;
        if (c.result == ImportResult::Done)
            EXPECT_TRUE(changedEdits(exported, snapshot()).empty()) << c.name;
        else
            EXPECT_TRUE(prompter.messages.empty()) << c.name;
    }
}

TEST_F(ExchangeTest, BadCsvFilesStopWithTheLineMessage) {
    const std::string csv = exportedCsv();
    std::string binary;
    // Multiplying by 37 and masking gives a cycling sequence of byte values. The first data line,
    // index 3, is refused.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 37) & 0xff);
    std::string longFile = csv;
    // The 10000 extra lines come after every parameter, so the first of them sits at index 3 +
    // itemCount.
    for (int i = 0; i < 10000; ++i)
        longFile += "\r\n00-00 extra,1";
    struct Case {
        std::string text;
        int line; // zero-based index of the refused line
    };
    const std::vector<Case> cases{
        {binary, 3},
        {longFile, 3 + itemCount()}, // every parameter taken, the first extra line refused
    };
    for (const auto& c : cases) {
        const auto before = snapshot();
        EXPECT_EQ(importCsvText(c.text), ImportResult::Stopped);
        ASSERT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportLineError});
        EXPECT_EQ(prompter.messages[0].args.value(0), QString::number(c.line));
        // The second argument, the line text, is held to at most 203 characters even for the
        // binary line.
        EXPECT_LE(prompter.messages[0].args.value(1).size(), 203);
        EXPECT_TRUE(changedEdits(before, snapshot()).empty());
    }
    prompter.clear();
    // A missing file fails with OpenFileFailed, and so does exporting to a folder that does not
    // exist.
    EXPECT_EQ(kvd::importParameters(params(), state.driveModelCode,
                                    path(QStringLiteral("absent.csv")), prompter),
              ImportResult::Failed);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::OpenFileFailed});
    EXPECT_FALSE(kvd::exportCsv(params(), state.driveModelCode,
                                path(QStringLiteral("no/such/dir.csv")), prompter));
    EXPECT_EQ(prompter.messageIds().back(), ids::OpenFileFailed);
}

// ---- Workbooks -------------------------------------------------------------------------

TEST_F(ExchangeTest, WorkbookExportThenImportRestoresEveryValue) {
    const auto exported = snapshot();
    auto book = kvd::parameterWorkbook(params(), makeTemplate(), prompter);
    ASSERT_TRUE(book);
    const QString out = path(QStringLiteral("out.xlsx"));
    ASSERT_TRUE(kvd::saveParameterWorkbook(*book, out, prompter));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ExportSuccess});

    item("00-05").editValue = otherValue("00-05");
    // changedEdits also compares factory values, so this change must be restored by the import
    // too.
    groups()[14].items[0].factoryValue = "changed";
    prompter.clear();
    EXPECT_EQ(kvd::importParameters(params(), state.driveModelCode, out, prompter),
              ImportResult::Done);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportSuccess});
    EXPECT_TRUE(changedEdits(exported, snapshot()).empty());
}

TEST_F(ExchangeTest, WorkbookRowsSetOnlyTheParametersTheyReach) {
    auto book = kvd::parameterWorkbook(params(), makeTemplate(), prompter);
    ASSERT_TRUE(book);
    // Group0 written again with two rows only, group 1 with one row more than it has.
    kvd::Workbook shaped = kvd::parameterTemplate();
    for (const std::string& sheet : book->sheetNames())
        for (int r = 2; r < 120; ++r)
            for (int c = 0; c < 3; ++c)
                if (sheet != "Group0" || r < 4)
                    shaped.setText(sheet, r, c, book->text(sheet, r, c));
    const std::string v0 = otherValue("00-01");
    const std::string v1 = otherValue("00-02");
    shaped.setText("Group0", 2, 2, v0);
    shaped.setText("Group0", 3, 2, v1);
    // The first row past group 1's items. Its code 01-99 and value 7 must not be taken.
    const int extraRow = 2 + static_cast<int>(groups()[1].items.size());
    shaped.setText("Group1", extraRow, 0, "01-99 beyond the group");
    shaped.setText("Group1", extraRow, 2, "7");
    const QString file = path(QStringLiteral("rows.XLSX"));
    ASSERT_TRUE(shaped.save(file));

    const auto before = snapshot();
    prompter.clear();
    EXPECT_EQ(kvd::importParameters(params(), state.driveModelCode, file, prompter),
              ImportResult::Done);
    EXPECT_EQ(changedEdits(before, snapshot()), (Strings{"00-01", "00-02"}));
    EXPECT_EQ(item("00-01").editValue, v0);
    EXPECT_EQ(item("00-02").editValue, v1);
}

// An old binary workbook (.xls) from another program: its sheets start with the header row
// (the format's defined names are not read, so a table is a sheet's used range). One whose
// sheets keep the title row above the header has no table there and changes nothing.
TEST_F(ExchangeTest, LegacyXlsWorkbookImportsFromItsSheetTables) {
    auto book = kvd::parameterWorkbook(params(), makeTemplate(), prompter);
    ASSERT_TRUE(book);
    const std::string v0 = otherValue("00-01");
    const std::string v1 = otherValue("00-02");
    // Writes every sheet as JSON rows of three cells from firstRow to 119, with null for empty
    // cells. firstRow 1 starts at the header; 0 also keeps the title row above it.
    auto describe = [&](int firstRow) {
        QJsonObject sheets;
        for (const std::string& sheet : book->sheetNames()) {
            QJsonArray rows;
            for (int r = firstRow; r < 120; ++r) {
                QJsonArray cells;
                for (int c = 0; c < 3; ++c) {
                    std::string text = book->text(sheet, r, c);
                    if (sheet == "Group0" && r == 2 && c == 2)
                        text = v0;
                    if (sheet == "Group0" && r == 3 && c == 2) {
                        cells.append(std::stoi(v1)); // a number cell, as a user types it
                        continue;
                    }
                    cells.append(text.empty() ? QJsonValue() : QString::fromStdString(text));
                }
                rows.append(cells);
            }
            sheets.insert(QString::fromStdString(sheet), rows);
        }
        return QJsonDocument(sheets).toJson();
    };
    writeAll(path(QStringLiteral("tables.json")), describe(1).toStdString());
    writeAll(path(QStringLiteral("titled.json")), describe(0).toStdString());
    ASSERT_TRUE(kvdtest::makeLegacyXls(path(QStringLiteral("tables.json")),
                                       path(QStringLiteral("tables.XLS"))));
    ASSERT_TRUE(kvdtest::makeLegacyXls(path(QStringLiteral("titled.json")),
                                       path(QStringLiteral("titled.xls"))));

    auto before = snapshot();
    prompter.clear();
    // A workbook with the title row fails with a DatabaseError-prefixed message and changes
    // nothing.
    EXPECT_EQ(kvd::importParameters(params(), state.driveModelCode,
                                    path(QStringLiteral("titled.xls")), prompter),
              ImportResult::Failed);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith(
        kvd::ResourceLibrary::instance().string(ids::DatabaseError)));
    EXPECT_TRUE(changedEdits(before, snapshot()).empty());

    prompter.clear();
    // The upper-case .XLS extension is accepted. The number cell is taken as the same text that v1
    // holds.
    EXPECT_EQ(kvd::importParameters(params(), state.driveModelCode,
                                    path(QStringLiteral("tables.XLS")), prompter),
              ImportResult::Done);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportSuccess});
    EXPECT_EQ(changedEdits(before, snapshot()), (Strings{"00-01", "00-02"}));
    EXPECT_EQ(item("00-01").editValue, v0);
    EXPECT_EQ(item("00-02").editValue, v1);
}

TEST_F(ExchangeTest, WorkbooksThatCannotBeReadLeaveTheProjectWithTheirMessage) {
    auto book = kvd::parameterWorkbook(params(), makeTemplate(), prompter);
    ASSERT_TRUE(book);
    // Group0 carries a changed value; the workbook lacks Group5 onwards.
    kvd::Workbook partial;
    // Copies Group0 to Group4 with their defined names. Every later sheet is left out.
    for (int g = 0; g < 5; ++g) {
        const std::string sheet = kvd::groupSheetName(g);
        partial.addSheet(sheet);
        for (int r = 1; r < 120; ++r)
            for (int c = 0; c < 3; ++c)
                if (!book->text(sheet, r, c).empty())
                    partial.setText(sheet, r, c, book->text(sheet, r, c));
        partial.defineName(sheet, book->names().at(sheet));
    }
    const std::string v0 = otherValue("00-01");
    partial.setText("Group0", 2, 2, v0);
    ASSERT_TRUE(partial.save(path(QStringLiteral("partial.xlsx"))));

    kvd::Workbook refused = *book;
    // Puts a non-number into the row at index 3 of Group0 in an otherwise complete copy.
    refused.setText("Group0", 3, 2, "abc");
    ASSERT_TRUE(refused.save(path(QStringLiteral("refused.xlsx"))));

    // CSV text saved under workbook extensions. The .xls copy gets SetupExcelDriver; every other
    // case gets a DatabaseError text.
    writeAll(path(QStringLiteral("text.xlsx")), "Code,Factory_Setting,Current_Value\r\n");
    writeAll(path(QStringLiteral("text.xls")), "Code,Factory_Setting,Current_Value\r\n");
    writeAll(path(QStringLiteral("empty.xlsx")), "");
    struct Case {
        const char* name;
        int message;
        Strings changed;
    };
    // Only partial.xlsx changes 00-01: the value is taken from Group0 before the missing sheet
    // fails the import.
    const std::vector<Case> cases{
        {"partial.xlsx", ids::DatabaseError, {"00-01"}}, {"refused.xlsx", ids::DatabaseError, {}},
        {"text.xlsx", ids::DatabaseError, {}},           {"empty.xlsx", ids::DatabaseError, {}},
        {"absent.xlsx", ids::DatabaseError, {}},         {"text.xls", ids::SetupExcelDriver, {}},
    };
    const QString databaseError = kvd::ResourceLibrary::instance().string(ids::DatabaseError);
    for (const auto& c : cases) {
        item("00-01").editValue = groups()[0].items[0].factoryValue;
        const auto before = snapshot();
        prompter.clear();
        EXPECT_EQ(kvd::importParameters(params(), state.driveModelCode,
                                        path(QString::fromLatin1(c.name)), prompter),
                  ImportResult::Failed)
            << c.name;
        ASSERT_EQ(prompter.messages.size(), 1u) << c.name;
        // DatabaseError messages are matched by their prefix and must carry more text after it.
        // The other message is matched by its id.
        if (c.message == ids::DatabaseError) {
            EXPECT_TRUE(prompter.messages[0].text.startsWith(databaseError)) << c.name;
            EXPECT_GT(prompter.messages[0].text.size(), databaseError.size()) << c.name;
        } else {
            EXPECT_EQ(prompter.messages[0].id, c.message) << c.name;
        }
        EXPECT_EQ(changedEdits(before, snapshot()), c.changed) << c.name;
    }
}

TEST_F(ExchangeTest, MissingOrIncompleteTemplateStopsTheExport) {
    // A template without the GroupF sheet, next to a missing file, a file that is not a workbook
    // and an empty path. Each of them yields no workbook and FileLostSetupAgain.
    kvd::Workbook lacking = kvd::parameterTemplate();
    kvd::Workbook cut;
    for (const std::string& sheet : lacking.sheetNames())
        if (sheet != "GroupF")
            cut.addSheet(sheet);
    ASSERT_TRUE(cut.save(path(QStringLiteral("cut.xlsx"))));
    writeAll(path(QStringLiteral("text.xlsx")), "not a workbook");
    for (const char* t : {"absent.xlsx", "cut.xlsx", "text.xlsx", ""}) {
        prompter.clear();
        EXPECT_FALSE(kvd::parameterWorkbook(
            params(), t[0] ? path(QString::fromLatin1(t)) : QString(), prompter))
            << t;
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FileLostSetupAgain}) << t;
    }
}

// What a spreadsheet program sees in the exported workbook, read with liborcus' own document
// model rather than through the program's layer.
TEST_F(ExchangeTest, ExportedWorkbookShowsSheetsCellsAndNamedTables) {
    auto book = kvd::parameterWorkbook(params(), makeTemplate(), prompter);
    ASSERT_TRUE(book);
    const QString out = path(QStringLiteral("seen.xlsx"));
    ASSERT_TRUE(kvd::saveParameterWorkbook(*book, out, prompter));

    // The document limits are the largest row and column counts of an xlsx sheet.
    orcus::spreadsheet::document doc({1048576, 16384});
    orcus::spreadsheet::import_factory factory(doc);
    orcus::orcus_xlsx reader(&factory);
    reader.read_file(out.toStdString());
    ASSERT_EQ(doc.get_sheet_count(), 15u);

    // Cells as the model lists them: "Group0/2/0:string:"00-01 ..."".
    std::ostringstream check;
    // Collects the dump lines into a set, so has() is a single lookup per cell.
    doc.dump_check(check);
    std::set<std::string> cells;
    std::istringstream lines(check.str());
    for (std::string line; std::getline(lines, line);)
        cells.insert(line);
    auto has = [&](const std::string& sheet, int row, int col, const std::string& text) {
        return cells.count(sheet + "/" + std::to_string(row) + "/" + std::to_string(col) +
                           ":string:\"" + text + "\"") == 1;
    };
    for (int g = 0; g < 15; ++g) {
        const std::string sheet = kvd::groupSheetName(g);
        EXPECT_EQ(doc.get_sheet_name(g), sheet);
        // Indices are zero-based, so index 1 is the sheet's second row, the header.
        EXPECT_TRUE(has(sheet, 1, 0, "Code"));
        EXPECT_TRUE(has(sheet, 1, 1, "Factory_Setting"));
        EXPECT_TRUE(has(sheet, 1, 2, "Current_Value"));
        const auto& items = groups()[g].items;
        for (size_t k = 0; k < items.size(); ++k) {
            const int row = 2 + static_cast<int>(k);
            EXPECT_TRUE(has(sheet, row, 0, items[k].label)) << items[k].label;
            // Values stay texts ("50.00", "0050"), never numbers.
            EXPECT_TRUE(has(sheet, row, 1, items[k].factoryValue)) << items[k].label;
            EXPECT_TRUE(has(sheet, row, 2, items[k].editValue)) << items[k].label;
        }
    }

    // The named tables, from the workbook part of the package.
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Opens the saved package as a zip in memory and parses xl/workbook.xml, where the defined
    // names live.
    orcus::zip_archive_stream_blob blob(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size()));
    orcus::zip_archive zip(&blob);
    zip.load();
    std::vector<unsigned char> part;
    ASSERT_TRUE(zip.read_file_entry("xl/workbook.xml", part));
    orcus::xmlns_repository repository;
    orcus::xmlns_context context = repository.create_context();
    orcus::dom::document_tree tree(context);
    tree.load(std::string_view(reinterpret_cast<const char*>(part.data()), part.size()));
    std::ostringstream dom;
    tree.dump_compact(dom);
    for (int g = 0; g < 15; ++g) {
        const std::string sheet = kvd::groupSheetName(g);
        EXPECT_NE(dom.str().find("name=\"" + sheet + "\""), std::string::npos) << sheet;
        // Each name covers the header in row 2 and the rows down to 102, over columns A to C.
        EXPECT_NE(dom.str().find("\"" + sheet + "!$A$2:$C$102\""), std::string::npos) << sheet;
    }
}

} // namespace
