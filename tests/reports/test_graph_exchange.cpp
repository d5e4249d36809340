// Recorded curves to and from files: the CSV text, the round trips through CSV and the
// workbook, and the damaged files an import meets.
#include "reports/GraphExchange.h"
#include "reports/Workbook.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/LegacyXls.h"
#include "support/ScriptedPrompter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kvd;
using namespace kvdtest;

namespace {

class GraphExchangeTest : public ::testing::Test {
public:
    // Starts the GUI test application once, before any test in the suite runs.
    static void SetUpTestSuite() { ASSERT_TRUE(startGuiTestApp()); }

    // Two curves shown, three samples at 1:02:03.45 and after.
    static OscillographModel recorded() {
        OscillographModel m;
        // The two strings become the channel's Max and Min rows in the CSV text, in that order:
        // channel 0 gives Max 60.00 and Min 0.00. Channel 2 gives Max 20.0 and Min 1.5.
        m.setChannel(0, resText(ids::ChannelOutputFrequency), "60.00", "0.00");
        m.setChannel(2, resText(ids::ChannelOutputCurrent), "20.0", "1.5");
        m.startRecording(QTime(1, 2, 3, 450));
        const char* f[] = {"10.00", "20.50", "30.00"};
        const char* a[] = {"1.5", "2.0", "12.5"};
        for (int k = 0; k < 3; ++k) {
            std::array<GraphReading, 4> r;
            // Each reading carries the parsed value and the exact text. The text is what the CSV
            // writes back, which is why 20.50 keeps its trailing zero.
            r[0] = {QString(f[k]).toDouble(), f[k], 0};
            r[1] = {0, "0.0", 0};
            r[2] = {QString(a[k]).toDouble(), a[k], 0};
            r[3] = {0, "0.0", 0};
            // 3723.45 s is 1:02:03.45, the recording's start time. Steps of 0.1 s give 1:02:03.45,
            // .55 and .65.
            const double t = 3723.45 + k * 0.1;
            // Both calls get the same time and readings, so the sample lands in the recorded data
            // and in the plotted data.
            m.noteReadings(t, r);
            m.plotReadings(t, r);
        }
        return m;
    }
    // Opening with WriteOnly truncates any earlier file, so one name can be rewritten for each
    // case. The QFile closes when it goes out of scope, before the path is used.
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Compares all four curves: names, both limit texts, the sample texts, and then times and
    // values pairwise.
    static void expectSameRecording(const OscillographModel& a, const OscillographModel& b) {
        for (int i = 0; i < 4; ++i) {
            const GraphCurve& x = a.curves[static_cast<std::size_t>(i)];
            const GraphCurve& y = b.curves[static_cast<std::size_t>(i)];
            EXPECT_EQ(x.name, y.name) << i;
            EXPECT_EQ(x.lowerText, y.lowerText) << i;
            EXPECT_EQ(x.upperText, y.upperText) << i;
            EXPECT_EQ(x.texts, y.texts) << i;
            // A size mismatch ends only this helper, so the loop below never indexes past the
            // shorter curve.
            ASSERT_EQ(x.times.size(), y.times.size()) << i;
            for (std::size_t k = 0; k < x.times.size(); ++k) {
                // The CSV stores times to hundredths of a second, so times must agree to within
                // 0.005 s. Values must agree to within 1e-6.
                EXPECT_NEAR(x.times[k], y.times[k], 0.005) << i << " " << k;
                EXPECT_NEAR(x.values[k], y.values[k], 1e-6) << i << " " << k;
            }
        }
    }

    // Each test gets a new fixture, so every test writes into its own temporary folder.
    QTemporaryDir dir;
    // Collects the messages the code under test raises, read back through messages and messageIds.
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(GraphExchangeTest, CsvTextLinesAndTimes) {
    // Unset channels 1 and 3 appear as "No display" with Min 0.00 and Max 10.00. Each sample row
    // is its index, four texts and the time. Lines end in CRLF, with none after the last line.
    const std::string text = graphCsvText(recorded());
    EXPECT_EQ(text, ",Output Frequency,No display,Output Current,No display\r\n"
                    "Min,0.00,0.00,1.5,0.00\r\n"
                    "Max,60.00,10.00,20.0,10.00\r\n"
                    "0,10.00,0.0,1.5,0.0,1:02:03.45\r\n"
                    "1,20.50,0.0,2.0,0.0,1:02:03.55\r\n"
                    "2,30.00,0.0,12.5,0.0,1:02:03.65");
}

TEST_F(GraphExchangeTest, ExportThenImportGivesTheSameCurves) {
    const OscillographModel original = recorded();
    for (const char* name : {"run.csv", "run.xlsx"}) {
        // Clearing for each format makes the message check see only that round's export and
        // import.
        prompter.clear();
        const QString path = dir.filePath(name);
        const bool csv = QString(name).endsWith(".csv");
        // The workbook export fills the template found in the build folder.
        ASSERT_TRUE(csv ? exportGraphCsv(original, path, prompter)
                        : exportGraphWorkbook(original,
                                              QStringLiteral(KVD_BIN_DIR "/") + kGraphTemplate,
                                              path, prompter));
        OscillographModel back;
        EXPECT_EQ(importGraph(back, path, prompter), GraphImportResult::Done) << name;
        expectSameRecording(original, back);
        EXPECT_EQ(back.startTime, QTime(1, 2, 3, 450)) << name;
        // The CSV round trip raises no messages. The workbook round trip reports export success
        // and then import success.
        const std::vector<int> expected =
            csv ? std::vector<int>{} : std::vector<int>{ids::ExportSuccess, ids::ImportSuccess};
        EXPECT_EQ(prompter.messageIds(), expected) << name;
    }
}

// The exported workbook saved in the old binary format by another program imports the same.
TEST_F(GraphExchangeTest, LegacyXlsCopyOfAnExportImportsTheSameCurves) {
    const OscillographModel original = recorded();
    const QString xlsx = dir.filePath("run.xlsx");
    ASSERT_TRUE(exportGraphWorkbook(original, QStringLiteral(KVD_BIN_DIR "/") + kGraphTemplate,
                                    xlsx, prompter));
    Workbook book;
    ASSERT_EQ(book.open(xlsx), Workbook::OpenResult::Ok);
    QJsonObject sheets;
    for (const WorkbookSheet& sheet : book.sheets()) {
        QJsonArray rows;
        // A sheet with no used range is stored as an empty row array.
        if (const auto used = book.usedRange(sheet.name)) {
            for (int r = 0; r <= used->lastRow; ++r) {
                QJsonArray cells;
                for (int c = 0; c <= used->lastColumn; ++c) {
                    const std::string text = book.text(sheet.name, r, c);
                    // Rows and columns run from 0 to the last used index inclusive. Empty cells
                    // become JSON null so positions stay aligned.
                    cells.append(text.empty() ? QJsonValue() : QString::fromStdString(text));
                }
                rows.append(cells);
            }
        }
        sheets.insert(QString::fromStdString(sheet.name), rows);
    }
    write("run.json", QJsonDocument(sheets).toJson());
    // Builds the old-format workbook from the JSON dump of every sheet's cells.
    ASSERT_TRUE(kvdtest::makeLegacyXls(dir.filePath("run.json"), dir.filePath("run.xls")));

    OscillographModel back;
    prompter.clear();
    // The first message is streamed only when the check fails, to show why the import stopped.
    EXPECT_EQ(importGraph(back, dir.filePath("run.xls"), prompter), GraphImportResult::Done)
        << prompter.messages.front().text.toStdString();
    expectSameRecording(original, back);
}

TEST_F(GraphExchangeTest, DamagedCsvFiles) {
    // Only channel 0 is named, with Max 60.00, so upperText proves that the header was taken.
    const QByteArray header = ",Output Frequency,No display,No display,No display\r\n"
                              "Min,0.00,0.00,0.00,0.00\r\nMax,60.00,10.00,10.00,10.00\r\n";
    const QByteArray good = "0,10.00,0.0,0.0,0.0,1:02:03.45\r\n1,20.00,0.0,0.0,0.0,1:02:03.55";
    struct Case {
        const char* what;
        QByteArray bytes;
        GraphImportResult result;
        std::vector<int> messages;
        int records; // -1: the model keeps what it had
    };
    // Headers of four or six fields stop the import and leave the model as it was. Bad sample
    // lines are skipped, and however many there are, they give one ImportFileError while the good
    // lines are kept. A zero byte and LF endings are accepted silently.
    const Case cases[] = {
        {"empty file", "", GraphImportResult::Stopped, {ids::ImportFileError}, -1},
        {"header of four fields",
         ",Output Frequency,No display,No display\r\nMin,0,0,0,0\r\nMax,1,1,1,1\r\n" + good,
         GraphImportResult::Stopped,
         {ids::ImportFileError},
         -1},
        {"header of six fields",
         "x,a,b,c,d,e\r\nMin,0,0,0,0\r\nMax,1,1,1,1",
         GraphImportResult::Stopped,
         {ids::ImportFileError},
         -1},
        {"header only", header, GraphImportResult::Done, {}, 0},
        {"good lines", header + good, GraphImportResult::Done, {}, 2},
        {"a missing field",
         header + "5,1.0,0.0,0.0,1:00:00.00\r\n" + good,
         GraphImportResult::Done,
         {ids::ImportFileError},
         2},
        {"an extra field and a bad value, one message",
         header + "5,1.0,0.0,0.0,0.0,1:00:00.00,9\r\n6,abc,0.0,0.0,0.0,1:00:00.10\r\n" + good,
         GraphImportResult::Done,
         {ids::ImportFileError},
         2},
        {"a time that does not parse",
         header + good + "\r\n7,1.0,0.0,0.0,0.0,noon",
         GraphImportResult::Done,
         {ids::ImportFileError},
         2},
        {"LF endings and zero bytes",
         QByteArray(header).replace("\r\n", "\n") + '\0' + good,
         GraphImportResult::Done,
         {},
         2},
    };
    for (const Case& c : cases) {
        // Starting each case from the three-sample recording shows both that a stopped import
        // leaves the model alone and that a finished one replaces the old samples. A header alone
        // leaves zero samples, not three.
        OscillographModel m = recorded();
        prompter.clear();
        const QString path = write("in.csv", c.bytes);
        EXPECT_EQ(importGraphCsv(m, path, prompter), c.result) << c.what;
        EXPECT_EQ(prompter.messageIds(), c.messages) << c.what;
        if (c.records < 0) {
            expectSameRecording(m, recorded());
        } else {
            EXPECT_EQ(m.curves[0].times.size(), static_cast<std::size_t>(c.records)) << c.what;
            EXPECT_EQ(m.curves[0].texts.size(), c.records) << c.what;
            // 60.00 is the header's Max for channel 0. The recording's own value happens to be the
            // same, so this check cannot tell the two apart.
            EXPECT_EQ(m.curves[0].upperText, "60.00") << c.what;
        }
    }
}

TEST_F(GraphExchangeTest, ImportedDataIsNotCutToTheWindow) {
    QByteArray bytes = ",Set Frequency,No display,No display,No display\r\n"
                       "Min,0,0,0,0\r\nMax,50,10,10,10";
    // 300 samples one second apart span far more than the 4 s window, and all of them must survive
    // the import.
    for (int k = 0; k < 300; ++k)
        bytes += "\r\n" + QByteArray::number(k) + ",1.00,0.0,0.0,0.0," +
                 sampleTimeText(36000 + k).toLatin1();
    OscillographModel m;
    m.timePerDivision = 1000; // a 4 s window
    // The upper-case extension still selects the CSV import.
    ASSERT_EQ(importGraph(m, write("long.CSV", bytes), prompter), GraphImportResult::Done);
    EXPECT_EQ(m.curves[0].times.size(), 300u);
    // The first sample time, 36000 s, is 10:00:00.
    EXPECT_EQ(m.startTime, QTime(10, 0));
}

TEST_F(GraphExchangeTest, FilesThatAreNoUsableGraph) {
    OscillographModel m = recorded();
    // A valid workbook whose only cell is "x" has no graph layout, so the import fails with a
    // composed database error.
    Workbook other;
    other.addSheet("Sheet1");
    other.setText("Sheet1", 0, 0, "x");
    ASSERT_TRUE(other.save(dir.filePath("other.xlsx")));
    write("old.xls", "not a workbook");
    QFile big(dir.filePath("big.csv"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing makes the file one byte past the size limit without writing data. It is refused
    // with the same message as a missing file.
    ASSERT_TRUE(big.resize(kMaxGraphFileBytes + 1));
    big.close();
    write("notes.txt", "0,1,2");

    struct Case {
        const char* file;
        GraphImportResult result;
        int message; // 0: a composed "DataBase error:" text; -1: none
    };
    const Case cases[] = {
        {"other.xlsx", GraphImportResult::Failed, 0},
        {"old.xls", GraphImportResult::Failed, ids::SetupExcelDriver},
        {"big.csv", GraphImportResult::Failed, ids::OpenFileFailed},
        {"missing.csv", GraphImportResult::Failed, ids::OpenFileFailed},
        {"notes.txt", GraphImportResult::Ignored, -1},
    };
    for (const Case& c : cases) {
        prompter.clear();
        EXPECT_EQ(importGraph(m, dir.filePath(c.file), prompter), c.result) << c.file;
        if (c.message < 0) {
            EXPECT_TRUE(prompter.messages.empty()) << c.file;
        } else {
            ASSERT_EQ(prompter.messages.size(), 1u) << c.file;
            EXPECT_EQ(prompter.messages[0].id, c.message) << c.file;
            if (c.message == 0) {
                EXPECT_TRUE(prompter.messages[0].text.startsWith(resText(ids::DatabaseError)));
            }
        }
        // After every failed or ignored import the model still holds the original recording.
        expectSameRecording(m, recorded());
    }

    prompter.clear();
    EXPECT_FALSE(
        exportGraphWorkbook(m, dir.filePath("no template.xlsx"), dir.filePath("o.xlsx"), prompter));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FileLostSetupAgain});
    prompter.clear();
    // A target folder that does not exist makes the CSV export fail with OpenFileFailed.
    EXPECT_FALSE(exportGraphCsv(m, dir.filePath("no/folder/o.csv"), prompter));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::OpenFileFailed});
}
