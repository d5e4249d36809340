// The graph window under the offscreen platform with a simulated drive: recording, the
// commands while offline, the Pause key, the two dialogs, zoom arrows and saving a picture.
#include "drive-sim/Simulator.h"
#include "link/AppState.h"
#include "monitor/ui/GraphDialogs.h"
#include "monitor/ui/GraphWindow.h"
#include "monitor/ui/OscillographView.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kvd;
using namespace kvdtest;

namespace {

// Builds a GraphWindow over an AppState whose link is open to a simulated drive at station 1 with
// AVI input 455, marked connected, and shows it under the offscreen platform. chooseChannels sets
// curve 0 to AVI input with a 0 to 100 range and curve 1 to output frequency, and turns the other
// two off through applySettings, the same call that takes the channel dialog's result. Tests stop
// the view's own sampling timer and call sampleTick by hand so that request counts are exact.
// TearDown destroys the window before dropping the link and stopping the simulator.
class GraphWindowTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(startGuiTestApp()); }

    void SetUp() override {
        line = std::make_unique<sim::Simulator>(sim::Options{});
        ASSERT_TRUE(line->startPty());
        SerialLink& link = state.ensureLink();
        link.setReplyTimeout(kAnswerTimeout);
        ASSERT_NE(link.InitComm(line->devicePath(), 9600, 8, 0, 1.0f, 2048, 2048), 0);
        state.connected = true;
        state.stations = {1};
        line->station(1).setInput(sim::Input::Avi, 455);
        window = std::make_unique<GraphWindow>(state, prompter);
        window->show();
    }
    void TearDown() override {
        window.reset();
        state.dropLink();
        line->stop();
    }
    void chooseChannels() {
        ChannelSetting s[4] = {{8, resText(ids::ChannelAviInput), "100.0", "0.0"},
                               {2, resText(ids::ChannelOutputFrequency), "60.00", "0.00"},
                               {0, resText(ids::ChannelNoDisplay), "10.00", "0.00"},
                               {0, resText(ids::ChannelNoDisplay), "10.00", "0.00"}};
        window->applySettings(0, s);
    }

    std::unique_ptr<sim::Simulator> line;
    AppState state;
    ScriptedPrompter prompter;
    std::unique_ptr<GraphWindow> window;
};

} // namespace

TEST_F(GraphWindowTest, RecordsOneFrameATickAndKeepsTheSettings) {
    chooseChannels();
    // applySettings stores the choice in the shared AppState as well as in the window's model.
    EXPECT_EQ(state.channels[0].name, resText(ids::ChannelAviInput));
    window->start();
    EXPECT_TRUE(window->view()->sampling());
    EXPECT_TRUE(window->bandTimerRunning());
    // With the timer stopped, only the hand ticks below reach the drive.
    window->view()->stopSampling(); // the test ticks by hand
    // Clearing the counters after start leaves only the four hand ticks counted.
    line->station(1).resetCounters();
    for (int k = 0; k < 4; ++k)
        window->view()->sampleTick();
    EXPECT_EQ(line->station(1).requestCount(), 4u);
    EXPECT_EQ(window->model().curves[0].texts, QStringList({"45.5", "45.5", "45.5", "45.5"}));
    // Curve 1 is output frequency with two decimals, so its first text has the form 0.00.
    EXPECT_EQ(window->model().curves[1].texts.value(0), "0.00");
    EXPECT_TRUE(prompter.messages.empty());

    // A second start clears the texts recorded above.
    window->start(); // Start again discards the old data
    EXPECT_TRUE(window->model().curves[0].texts.isEmpty());
    // Stop ends both the sampling and the band timer, unlike a failed tick or the Pause key.
    window->runCommand(ids::CmdGraphStop);
    EXPECT_FALSE(window->view()->sampling());
    EXPECT_FALSE(window->bandTimerRunning());
}

TEST_F(GraphWindowTest, AFailedSampleStopsSamplingButNotTheBand) {
    chooseChannels();
    window->start();
    window->view()->sampleTick();
    // The first tick succeeds; the fault makes only the second one fail.
    line->station(1).setFault(sim::FaultMode::BadCrc);
    window->view()->sampleTick();
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::CrcParityError});
    EXPECT_FALSE(window->view()->sampling());
    EXPECT_TRUE(window->bandTimerRunning());
    // Only the good first tick's sample is kept.
    EXPECT_EQ(window->model().curves[0].times.size(), 1u);
}

TEST_F(GraphWindowTest, OfflineTheDriveCommandsDoNothing) {
    state.connected = false;
    // The command states are read from the connected flag only when this is called.
    window->updateCommandStates();
    for (int c : {ids::CmdGraphSet, ids::CmdGraphStart, ids::CmdGraphPause, ids::CmdGraphDimTime})
        EXPECT_FALSE(window->action(c)->isEnabled()) << c;
    // Saving, export and import work on data already held, so they stay enabled offline.
    for (int c : {ids::CmdGraphSave, ids::CmdGraphExport, ids::CmdGraphImport})
        EXPECT_TRUE(window->action(c)->isEnabled()) << c;
    line->station(1).resetCounters();
    // Start while offline sends nothing and leaves sampling off.
    window->start();
    EXPECT_FALSE(window->view()->sampling());
    EXPECT_EQ(line->station(1).requestCount(), 0u);
}

TEST_F(GraphWindowTest, PauseKeyStopsOnlyTheSampling) {
    window->start();
    // Pause goes to the view, which stops its sampling but leaves the band timer running.
    QTest::keyClick(window->view(), Qt::Key_Pause);
    EXPECT_FALSE(window->view()->sampling());
    EXPECT_TRUE(window->bandTimerRunning());
}

TEST_F(GraphWindowTest, ChannelDialogChecksTheRangesInCurveOrder) {
    ChannelSetting s[4];
    for (ChannelSetting& c : s)
        c = {1, resText(ids::ChannelSetFrequency), "10.00", "0.00"};
    // Stations 1 and 3 are offered with index 1 chosen, so the box shows 3; each setting's first
    // field picks its channel's entry, here index 1.
    GraphChannelDialog dialog({1, 3}, 1, s, prompter);
    EXPECT_EQ(dialog.stationBox()->currentText(), "3");
    EXPECT_EQ(dialog.channelBox(0)->currentIndex(), 1);
    // Curve 1's minimum 20 lies above its maximum 10.00, and curve 3's maximum 0 equals its
    // minimum; only the first bad curve in order is reported.
    dialog.minimumEdit(1)->setText("20");
    dialog.maximumEdit(3)->setText("0");
    dialog.show();
    dialog.accept();
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::MaximumNotAboveMinimum});
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "the dialog stays open";
    // Focus goes to curve 1's maximum edit, so the user can correct it.
    EXPECT_EQ(dialog.focusWidget(), dialog.maximumEdit(1));

    // Typing: a refused edit keeps the previous text, a third decimal is cut.
    QLineEdit* edit = dialog.maximumEdit(0);
    edit->clear();
    // The third decimal is cut and the letter is refused, each keeping the text as it was before
    // that key.
    QTest::keyClicks(edit, "12.345x");
    EXPECT_EQ(edit->text(), "12.34");

    dialog.minimumEdit(1)->setText("0");
    dialog.maximumEdit(3)->setText("10");
    // Index 0 of the channel box is No display, so curve 2 is turned off.
    dialog.channelBox(2)->setCurrentIndex(0); // "No Display"
    prompter.clear();
    dialog.accept();
    EXPECT_TRUE(prompter.messages.empty());
    ChannelSetting out[4];
    dialog.settings(out);
    window->applySettings(dialog.stationIndex(), out);
    EXPECT_FALSE(window->model().curves[2].drawn());
    EXPECT_TRUE(window->model().curves[0].drawn());
    EXPECT_EQ(window->model().curves[0].upperText, "12.34");
    EXPECT_EQ(state.graphStation, 1);
    // The stored station index is 1, but station 3 is not online, so polling falls back to the
    // first online station, 1.
    EXPECT_EQ(window->stationToPoll(), 1) << "station 3 is not online here: the first one";
}

TEST_F(GraphWindowTest, TimeDialog) {
    // 15000 ms per division over four divisions is 60 s, shown as 1 minute and 0 seconds.
    GraphTimeDialog dialog(15000, prompter);
    EXPECT_EQ(dialog.minutesEdit()->text(), "1");
    EXPECT_EQ(dialog.secondsEdit()->text(), "0");
    dialog.show();
    dialog.minutesEdit()->setText("0");
    dialog.secondsEdit()->setText("0");
    dialog.accept();
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::TimeIntervalZero});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The edit already holds 0; 3 and 0 are appended, and x is refused, which gives 030.
    QTest::keyClicks(dialog.secondsEdit(), "3x0");
    EXPECT_EQ(dialog.secondsEdit()->text(), "030");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 30 s over four divisions is 7500 ms per division.
    EXPECT_EQ(dialog.timePerDivision(), 7500);
}

TEST_F(GraphWindowTest, ZoomArrowsByMouse) {
    OscillographView* view = window->view();
    const OscillographGeometry g = view->geometryNow();
    const QPoint left = g.leftArrow[0] + QPoint(4, 0);
    const QPoint right = g.rightArrow[0] - QPoint(4, 0);
    window->setTimePerDivision(1000);
    // The left arrow zooms in, and 1000 ms is the floor, so nothing changes.
    QTest::mouseClick(view, Qt::LeftButton, {}, left);
    EXPECT_EQ(window->model().timePerDivision, 1000);
    QTest::mouseClick(view, Qt::LeftButton, {}, right);
    QTest::mouseClick(view, Qt::LeftButton, {}, right);
    // Each right click adds 1000 ms: 1000 becomes 3000 after two clicks.
    EXPECT_EQ(window->model().timePerDivision, 3000);
    QTest::mouseClick(view, Qt::LeftButton, {}, left);
    EXPECT_EQ(window->model().timePerDivision, 2000);
}

TEST_F(GraphWindowTest, SavesTheClientAreaAsBmp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("graph.bin");
    // The .bin name is still written as BMP, with the header checked below.
    ASSERT_TRUE(window->savePicture(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(54);
    const auto u32 = [&head](int at) {
        // Reads one little-endian 32-bit header field at the given offset.
        return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(head.constData()) + at);
    };
    EXPECT_EQ(head.left(2), "BM");
    // Offsets 18 and 22 hold width and height, which match the whole window, not just the plot.
    EXPECT_EQ(static_cast<int>(u32(18)), window->width());
    EXPECT_EQ(static_cast<int>(u32(22)), window->height());
    // 4LL keeps the size product in 64 bits.
    EXPECT_EQ(f.size(), 54 + 4LL * window->width() * window->height());
    EXPECT_TRUE(prompter.messages.empty());
    // A missing folder fails and is reported to the user as a missing file.
    EXPECT_FALSE(window->savePicture(dir.filePath("no/folder/graph.bmp")));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FileNotExist});
}

namespace {

// The exchange seam as the program fills it, seen from the window: what each call found.
class WatchingHook : public GraphExchangeHook {
public:
    // The hook keeps the window by reference, so the window must outlive it.
    explicit WatchingHook(GraphWindow& w) : window(w) {}
    // Records, at the moment the command reaches the hook, whether sampling and the recording were
    // still on.
    void exportGraph(QWidget*, const OscillographModel& m, Prompter&) override {
        calls.push_back({true, window.view()->sampling(), m.running});
    }
    void importGraph(QWidget*, OscillographModel& m, Prompter&) override {
        calls.push_back({false, window.view()->sampling(), m.running});
    }
    // One entry for each call: which command it was and the two flags seen.
    struct Call {
        bool isExport;
        bool sampling;
        bool running;
    };
    GraphWindow& window;
    std::vector<Call> calls;
};

} // namespace

TEST_F(GraphWindowTest, ExportAndImportStopTheRecordingFirst) {
    WatchingHook hook(*window);
    setGraphExchangeHook(&hook);
    // Each command is run just after a start, so the hook sees whether running it stopped the
    // recording first.
    for (int command : {ids::CmdGraphExport, ids::CmdGraphImport}) {
        window->start();
        window->runCommand(command);
        EXPECT_FALSE(window->bandTimerRunning()) << command;
    }
    // The hook is removed before the count is asserted, so an early return never leaves it
    // pointing at this local.
    setGraphExchangeHook(nullptr);
    ASSERT_EQ(hook.calls.size(), 2u);
    // Both calls must have found sampling and the recording already stopped.
    for (const auto& c : hook.calls) {
        EXPECT_FALSE(c.sampling) << c.isExport;
        EXPECT_FALSE(c.running) << c.isExport;
    }
}

// The 10 ms tick puts the cursor on the plot the last sample left: the picture is the one a
// whole redraw would make.
TEST_F(GraphWindowTest, CursorTickDrawsWhatAWholeRedrawDraws) {
    // Five hand ticks leave a curve on the plot with no timer running.
    chooseChannels();
    window->start();
    window->view()->stopSampling();
    for (int k = 0; k < 5; ++k)
        window->view()->sampleTick();
    OscillographView* view = window->view();
    const OscillographGeometry g = view->geometryNow();
    const int before = view->plotRedraws();
    // With no new sample and no mouse movement, the redraw counter stays where it was.
    view->redrawPlot();
    EXPECT_EQ(view->plotRedraws(), before) << "nothing moved: nothing drawn";
    const QPoint mouse(g.plot.left + g.plot.width() / 5, g.plot.top + 20);
    // The mouse move is stored in the view's overlay, which the next redraw draws.
    QTest::mouseMove(view, mouse);
    ASSERT_EQ(view->overlay().mouse, mouse);
    view->redrawPlot();
    EXPECT_EQ(view->plotRedraws(), before + 1);
    QImage expected(view->size(), QImage::Format_RGB32);
    {
        QPainter p(&expected);
        // The expected picture is one whole paint of the same model and overlay, compared pixel
        // for pixel with what the cursor update left.
        paintOscillograph(p, view->size(), window->model(), view->overlay());
    }
    EXPECT_EQ(view->frame(), expected);
}
