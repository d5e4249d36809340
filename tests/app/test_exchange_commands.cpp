// Compare, Export and Import as the main window runs them: the dialogs answered by script, the
// drive simulator on a pseudo-terminal for the comparisons with read values.
#include "app/ui/ExchangeCommands.h"
#include "app/ui/MainFrame.h"
#include "app/ui/ProgressWindow.h"
#include "params/Catalogue.h"
#include "params/ValueText.h"
#include "reports/ParamExchange.h"
#include "reports/ui/CQ770View.h"
#include "reports/ui/ExchangeDialogs.h"
#include "support/TransferTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kvd;

namespace {

// Each test gets a fresh main frame that already holds a new online project, with its file,
// station, mode and format choosers replaced by fields the test sets.
class ExchangeCommandsTest : public ::testing::Test {
protected:
    // The GUI application is started once for the whole suite; a failed start fails every test in
    // it.
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }

    void SetUp() override {
        state.programFolder = QStringLiteral(KVD_BIN_DIR) + u'/';
        state.tempFolder = temp.path();
        frame = std::make_unique<CMainFrame>(state, recent, &prompter);
        frame->exchange().setFileChooser(&files);
        frame->exchange().setStationChooser(&stations);
        // The mode chooser records whether it was offered while connected and answers nextMode; an
        // empty nextMode is the cancelled dialog.
        frame->exchange().setModeChooser([this](bool connected) {
            offeredOnline.push_back(connected);
            return nextMode;
        });
        frame->exchange().setFormatChooser([this] { return nextFormat; });
        frame->show();
        // Every test relies on this project: item() and otherValue() read its document.
        frame->newOnlineProject();
        ASSERT_TRUE(frame->document());
    }
    // Teardown order: the frame is destroyed first, then the link is dropped, then the simulator
    // stops; line stays null in tests that never call goOnline.
    void TearDown() override {
        frame.reset();
        state.dropLink();
        if (line)
            line->stop();
    }

    // goOnline puts one simulated drive at station 1 on a pseudo-terminal and opens the link to
    // it. It then marks the state connected by hand rather than through the connector. InitComm
    // must return nonzero here.
    void goOnline() {
        sim::Options o;
        o.stations = {kvdtest::drive(1)};
        line = std::make_unique<sim::Simulator>(o);
        ASSERT_TRUE(line->startPty());
        SerialLink& link = state.ensureLink();
        link.setReplyTimeout(kvdtest::kAnswerTimeout);
        ASSERT_NE(link.InitComm(line->devicePath(), 9600, 8, 0, 1.0f, 2048, 2048), 0);
        state.connected = true;
        state.stations = {1};
    }

    // The spec from findSpec is dereferenced unchecked, so every code passed here must exist in
    // the catalogue.
    ParamItem& item(std::string_view code) {
        const ParamSpec* s = findSpec(code);
        return *frame->document()->item(s->group, s->index);
    }
    // otherValue scans raw words 0 to 999 in order, formats each, and returns the first text that
    // differs from the current edit value and is in range for the drive model. If word 0 formats
    // to the current value, word 1 is tried next. If no word qualifies, the current value comes
    // back, and a comparison would then find no difference.
    std::string otherValue(std::string_view code) {
        const ParamSpec* s = findSpec(code);
        for (std::uint16_t w = 0; w < 1000; ++w) {
            std::string t = formatWord(*s, w);
            if (t != item(code).editValue && inRange(*s, t, state.driveModelCode))
                return t;
        }
        return item(code).editValue;
    }

    QTemporaryDir temp;
    AppState state;
    RecentFileList recent;
    kvdtest::ScriptedPrompter prompter;
    kvdtest::ScriptedFiles files;
    kvdtest::ScriptedStations stations;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<sim::Simulator> line;
    std::optional<CompareMode> nextMode = CompareMode::FactoryEdit;
    std::optional<int> nextFormat = 1;
    std::vector<bool> offeredOnline;
};

TEST_F(ExchangeCommandsTest, CompareWindowIsMadeOnceAndFilledByEveryComparison) {
    const std::string changed = otherValue("00-05");
    item("00-05").editValue = changed;
    frame->runCommand(ids::CmdCompare);
    // The mode chooser was asked exactly once, and it was asked while offline.
    EXPECT_EQ(offeredOnline, std::vector<bool>{false});
    CompareWindow* window = frame->exchange().compareWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parent(), frame->view());
    ASSERT_EQ(window->list()->rowCount(), 1);
    // Column 3 of the single row shows the changed edit value.
    EXPECT_EQ(window->list()->item(0, 3)->text(), QString::fromStdString(changed));
    ASSERT_EQ(frame->exchange().diffGroups().size(), 1u);

    // Close hides; the next comparison reuses the window with the new differences.
    window->findChild<QPushButton*>(QStringLiteral("button2"))->click();
    EXPECT_FALSE(window->isVisible());
    item("00-05").editValue = item("00-05").factoryValue;
    frame->runCommand(ids::CmdCompare);
    // The same pointer proves the hidden window was reused, not rebuilt.
    EXPECT_EQ(frame->exchange().compareWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->list()->rowCount(), 0);
    EXPECT_TRUE(frame->exchange().diffGroups().empty());

    // Cancel in dialog 188 does nothing.
    nextMode.reset();
    // A difference exists again, but with the chooser cancelled the list keeps its zero rows from
    // the last comparison.
    item("00-05").editValue = changed;
    frame->runCommand(ids::CmdCompare);
    EXPECT_EQ(window->list()->rowCount(), 0);
}

// EditRead compares edit values with values read from the drive, so the station is read before the
// window is filled.
TEST_F(ExchangeCommandsTest, CompareWithReadValuesReadsTheStationFirst) {
    goOnline();
    const ParamSpec* param = findSpec("00-05");
    const std::string driveValue = otherValue("00-05");
    // The drive's register holds a value other than the edit value, so the read value can be told
    // apart from the edit value.
    ASSERT_TRUE(line->station(1).setRegister(param->reg, *parseText(*param, driveValue)));
    const std::string edit = item("00-05").editValue;
    nextMode = CompareMode::EditRead;
    frame->runCommand(ids::CmdCompare);
    EXPECT_EQ(offeredOnline, std::vector<bool>{true});
    // The station chooser was asked once, with the read dialog, and no message was shown.
    EXPECT_EQ(stations.dialogs, std::vector<int>{ids::DialogRead});
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(item("00-05").readValue, driveValue);
    EXPECT_EQ(item("00-05").editValue, edit); // read values only
    EXPECT_FALSE(frame->progressWindow()->isVisible());
    CompareWindow* window = frame->exchange().compareWindow();
    ASSERT_TRUE(window);
    QStringList codes;
    for (int r = 0; r < window->list()->rowCount(); ++r)
        codes << window->list()->item(r, 0)->text();
    EXPECT_TRUE(codes.contains(QStringLiteral("00-05")));

    // A drive that stops answering: its message, no window for this comparison.
    window->hide();
    line->station(1).setFault(sim::FaultMode::Silent);
    state.link->setReplyTimeout(kvdtest::kSilenceTimeout); // no answer is awaited
    frame->runCommand(ids::CmdCompare);
    // The time-out is the only message; the progress window is closed again afterwards.
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::TimeOut});
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(frame->progressWindow()->isVisible());
}

// Both formats are exported, with chooser answer 1 giving CSV and 0 giving XLSX, as the recorded
// filters show. Each file is then imported back over a changed value.
TEST_F(ExchangeCommandsTest, ExportedFilesImportBackIntoTheList) {
    const QString csv = temp.filePath(QStringLiteral("p.csv"));
    const QString xlsx = temp.filePath(QStringLiteral("p.xlsx"));
    files.saveAnswers = {csv};
    nextFormat = 1;
    frame->runCommand(ids::CmdExportParams);
    files.saveAnswers = {xlsx};
    nextFormat = 0;
    frame->runCommand(ids::CmdExportParams);
    EXPECT_EQ(prompter.messageIds(), (std::vector<int>{ids::ExportSuccess, ids::ExportSuccess}));
    ASSERT_EQ(files.filters.size(), 2u);
    EXPECT_EQ(files.filters[0].args, (QStringList{"*.csv", "*.csv"}));
    EXPECT_EQ(files.filters[1].args, (QStringList{"*.xlsx", "*.xlsx"}));

    const std::string original = item("00-11").editValue;
    // Before each import, 00-11 is moved to another value and the list is refreshed. This way the
    // original can only reappear in the list through the import.
    for (const QString& file : {csv, xlsx}) {
        item("00-11").editValue = otherValue("00-11");
        frame->view()->refreshListed();
        prompter.clear();
        files.openAnswers = {file};
        frame->runCommand(ids::CmdImportParams);
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ImportSuccess});
        EXPECT_EQ(item("00-11").editValue, original);
        // The list shows the imported value.
        const auto& model = frame->view()->listModel();
        bool shown = false;
        // The row whose description starts with the code decides shown; if several rows match, the
        // last one wins.
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r, ParamTableModel::ColumnDescription)
                    .data()
                    .toString()
                    .trimmed()
                    .startsWith(QStringLiteral("00-11")))
                shown =
                    model.index(r, ParamTableModel::ColumnCurrent).data().toString().trimmed() ==
                    QString::fromStdString(original);
        EXPECT_TRUE(shown) << file.toStdString();
    }
    // The last file dialog, the import's, used the import filter's string id.
    EXPECT_EQ(files.filters.back().stringId, ids::ImportFileFilter);

    // Cancelled file dialogs do nothing.
    prompter.clear();
    frame->runCommand(ids::CmdImportParams);
    frame->runCommand(ids::CmdExportParams);
    EXPECT_TRUE(prompter.messages.empty());
}

} // namespace
