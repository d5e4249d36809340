// The status monitor and the control panel as windows under the offscreen platform: what the
// pages paint for a known state, Start and Stop, a failing page, the frequency edit, and the
// two windows opening each other.
#include "monitor/ui/MonitorArt.h"
#include "monitor/ui/GraphWindow.h"
#include "monitor/ui/MonitorControlDlg.h"
#include "monitor/ui/MonitorStatusDlg.h"
#include "resources/StringIds.h"

#include "monitor/MonitorTestSupport.h"
#include "support/GuiTestApp.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kvd;

namespace {

// The colour at the centre of a 22 x 22 lamp picture.
QRgb lampCentre(const QImage& image, QPoint topLeft) {
    // Offset 11, 11 is the centre of the 22 x 22 lamp picture whose top-left corner sits at
    // topLeft in the page image.
    return image.pixel(topLeft + QPoint(11, 11));
}
// The centre colour of the bright picture is the reference: a lamp counts as lit only when its
// centre matches this exactly.
QRgb brightCentre(int picture) {
    return monitorPicture(picture).toImage().pixel(11, 11);
}

// Filling with black first means areas the page does not paint cannot by chance hold the blue, red
// or lamp colours the checks look for.
template <class Page> QImage rendered(Page& page) {
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    page.render(&image);
    return image;
}

// Whether the rectangle holds a pixel of exactly this colour (the texts are drawn in pure
// blue and pure red; the pictures use neither).
bool holdsColour(const QImage& image, const QRect& r, QColor colour) {
    // Bounds are inclusive, because QRect's right() and bottom() are the last column and row
    // inside; QRect(372, y, 40, 16) scans x from 372 to 411.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

// SetUpTestSuite runs once per suite, so the GUI application exists before any test builds a
// window; if it cannot start, the assertion fails the suite's set-up.
class MonitorWindows : public kvdtest::LineFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }
};

TEST_F(MonitorWindows, StatusPageLightsTheLampsOfTheStatusWordOnceStarted) {
    // Each position is the top-left corner of a lamp picture in the status page's own coordinates.
    struct Lamp {
        const char* name;
        QPoint at;
        int bright;
    };
    const Lamp lamps[] = {
        {"ready", {143, 117}, art::LampGreen},    {"fault", {143, 141}, art::LampRed},
        {"stop", {143, 165}, art::LampOrange},    {"run", {143, 189}, art::LampRed},
        {"forward", {143, 213}, art::LampGreen},  {"reverse", {143, 237}, art::LampGreen},
        {"fault code", {497, 117}, art::LampRed},
    };
    struct Case {
        std::uint16_t word;
        bool started;
        const char* lit; // names of the bright lamps
    };
    // Bits 0 to 3 decide the lamps. 0x0005 has bits 0 and 2, giving run and ready, and with bit 1
    // clear, forward. 0x000A has bits 1 and 3, giving reverse, fault and the fault-code lamp, and
    // with bit 0 clear, stop.
    const Case cases[] = {
        {0x000F, false, ""}, // before Start nothing is bright
        {0x0000, true, "stop forward"},
        {0x0005, true, "ready run forward"},
        {0x000A, true, "fault stop reverse fault code"},
    };
    CMonitorStatusDlg monitor(state, prompter);
    CStatusPage& page = *monitor.statusPage();
    for (const Case& c : cases) {
        // The status is set on the poller directly, so no exchange is needed; the zero fields
        // leave the value texts in their zero form.
        page.poller().setStatus({c.word, 0, 0, 0, 0, 0, 0});
        if (c.started) {
            // Start followed at once by Stop marks the page started without leaving a poll timer
            // for later cases; the 0x000F case comes first, so nothing has been started yet.
            monitor.start();
            monitor.stop(); // lamps stay drawn after Stop; no timer left running
        }
        const QImage image = rendered(page);
        std::string lit;
        // Lamps are appended in the table's order, so the expected strings name them in that
        // order.
        for (const Lamp& l : lamps)
            if (lampCentre(image, l.at) == brightCentre(l.bright))
                lit += (lit.empty() ? "" : " ") + std::string(l.name);
        EXPECT_EQ(lit, c.lit) << std::hex << c.word;
    }
}

TEST_F(MonitorWindows, StatusPageWritesValuesInBlueAndTheFaultInRed) {
    CMonitorStatusDlg monitor(state, prompter);
    CStatusPage& page = *monitor.statusPage();
    // Nothing has been polled yet, so this image is the page as it looks before any status
    // arrives.
    const QImage before = rendered(page);
    // "0.00" in every value row, "-" as the code, no description.
    for (int y : {119, 142, 167, 191, 215})
        EXPECT_TRUE(holdsColour(before, QRect(372, y, 40, 16), QColor(0, 0, 255))) << y;
    // Before any fault, the fault code cell holds "-" in red.
    EXPECT_TRUE(holdsColour(before, QRect(608, 142, 30, 16), QColor(255, 0, 0)));
    // With fault 0 the description row at y 325 has no red text.
    EXPECT_FALSE(holdsColour(before, QRect(42, 325, 400, 16), QColor(255, 0, 0)));

    // Fault 13 has a row in the fault table, so its description is painted in red.
    page.poller().setStatus({0x0008, 13, 0, 0, 0, 0, 0});
    EXPECT_TRUE(holdsColour(rendered(page), QRect(42, 325, 400, 16), QColor(255, 0, 0)));
    page.poller().setStatus({0x0008, 5, 0, 0, 0, 0, 0}); // no row: no code, no text
    const QImage unknown = rendered(page);
    EXPECT_FALSE(holdsColour(unknown, QRect(600, 138, 80, 24), QColor(255, 0, 0)));
    EXPECT_FALSE(holdsColour(unknown, QRect(42, 325, 400, 16), QColor(255, 0, 0)));
}

TEST_F(MonitorWindows, TerminalPageNeverLightsBitsFiveAndSeven) {
    // These are the lamp x positions on the row at y 320. The order S1 to S5, then R1, follows
    // bits 0 to 4 and then bit 6, so 0x0041 lights S1 and R1.
    const int xs[] = {305, 335, 365, 395, 425, 251}; // S1..S5, R1
    struct Case {
        std::uint16_t word;
        int litCount;
    };
    // 0x00A0 sets only bits 5 and 7 and lights nothing. 0x00FF sets all eight bits but lights six.
    // 0x0041 sets bits 0 and 6 and lights two.
    const Case cases[] = {{0x00A0, 0}, {0x00FF, 6}, {0x0041, 2}};
    CMonitorStatusDlg monitor(state, prompter);
    CTerminalPage& page = *monitor.terminalPage();
    // As on the status page, lamps are compared only after Start, and Stop leaves no timer
    // running.
    monitor.start();
    monitor.stop();
    for (const Case& c : cases) {
        page.poller().setTerminalWord(c.word);
        const QImage image = rendered(page);
        int lit = 0;
        for (int x : xs)
            lit += lampCentre(image, {x, 320}) == brightCentre(art::LampGreen);
        EXPECT_EQ(lit, c.litCount) << std::hex << c.word;
    }
}

TEST_F(MonitorWindows, AFailingPageStopsOnlyItselfAndStartResumes) {
    // Two stations are on the line; the dialog's third argument 1 picks the second entry, station
    // 2, as the next assertion checks.
    startLine({1, 2});
    CMonitorStatusDlg monitor(state, prompter, 1); // station 2
    CStatusPage& status = *monitor.statusPage();
    CTerminalPage& terminal = *monitor.terminalPage();
    EXPECT_EQ(status.station(), 2);
    monitor.start();
    // Each page reads on its own tick. The status page reads eight registers from 0x2520 and the
    // terminal page one from 0x2522, both framed for station 2 with function 0x03.
    status.tick();
    terminal.tick();
    EXPECT_EQ(log->take(),
              (std::vector<kvdtest::Frame>{kvdtest::withCrc({2, 0x03, 0x25, 0x20, 0x00, 0x08}),
                                           kvdtest::withCrc({2, 0x03, 0x25, 0x22, 0x00, 0x01})}));
    // This value is kept to show that the failed tick below leaves the last values in place.
    const DriveStatus good = status.poller().status();
    EXPECT_TRUE(good.statusWord & statusbit::Ready);

    // An exception reply makes the next status tick fail; the terminal page is not ticked again,
    // so only its polling state is checked.
    station(2).setFault(sim::FaultMode::Exception);
    status.tick();
    // isPolling follows the poll timer and running follows Start, so after a failure the two
    // differ.
    EXPECT_FALSE(status.isPolling());
    EXPECT_TRUE(status.running()); // the flag stays as Start left it
    EXPECT_TRUE(terminal.isPolling());
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::CommunicationError});
    EXPECT_EQ(status.poller().status(), good);

    station(2).clearFaults();
    // Once the fault is cleared, Start restarts polling on the page that stopped.
    monitor.start();
    EXPECT_TRUE(status.isPolling());
    status.tick();
    EXPECT_TRUE(status.isPolling());
    // The good tick adds no message, so only the one from the failure remains.
    EXPECT_EQ(prompter.messages.size(), 1u);
    monitor.stop();
    EXPECT_FALSE(status.isPolling() || terminal.isPolling());
}

TEST_F(MonitorWindows, AnEmptyStationListPollsNothingAndSaysSoOnce) {
    startLine();
    // Clearing the station list after the line starts leaves the panel nothing to poll.
    state.stations.clear();
    // The panel starts polling when it is built, as the next test checks with isPolling right
    // after construction.
    CMonitorControlDlg panel(state, prompter);
    panel.tick();
    panel.tick(); // the timer is dead after the first failure; a stray tick changes nothing
    EXPECT_FALSE(panel.isPolling());
    EXPECT_TRUE(log->take().empty());
    EXPECT_EQ(prompter.messageIds().front(), ids::NoStationToPoll);
}

TEST_F(MonitorWindows, PanelPollSetsTheJogTextsAndAFailureStopsItForGood) {
    startLine();
    // The command word holds 0x0010 before the panel is built, and the button text changes only
    // once a tick reads it.
    ASSERT_TRUE(station().setRegister(runtime::CommandWord, 0x0010));
    CMonitorControlDlg panel(state, prompter);
    EXPECT_TRUE(panel.isPolling());
    EXPECT_EQ(panel.button(CMonitorControlDlg::kJogForward)->text(), "Jog forward");
    // One tick reads the command word; with 0x0010 set, the forward jog button offers to stop.
    panel.tick();
    EXPECT_EQ(panel.button(CMonitorControlDlg::kJogForward)->text(), "Stop jog forward");
    EXPECT_EQ(panel.button(CMonitorControlDlg::kJogReverse)->text(), "Jog Reverse");
    EXPECT_TRUE(panel.isPolling());

    // A reply with a wrong function code makes the next tick fail and stops the panel's polling.
    station().setFault(sim::FaultMode::BadFunction);
    panel.tick();
    EXPECT_FALSE(panel.isPolling());
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::CommunicationError});
    // The buttons work on: the jog uses the last word read.
    station().clearFaults();
    // This drops the earlier frames so that only the click's request is compared.
    log->take();
    panel.button(CMonitorControlDlg::kJogForward)->click();
    // The click writes register 0x2501 with function 0x06; working from the 0x0010 read before the
    // failure, it sends 0x0000.
    EXPECT_EQ(log->take(),
              std::vector<kvdtest::Frame>{kvdtest::withCrc({1, 0x06, 0x25, 0x01, 0x00, 0x00})});
}

TEST_F(MonitorWindows, FrequencyEditFollowsItsRulesWhileTyping) {
    CMonitorControlDlg panel(state, prompter);
    QLineEdit* edit = panel.frequencyEdit();
    EXPECT_EQ(edit->text(), "50.00");
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Each case types into an empty edit, and only keys the rules accept are kept: "12.345" stops
    // at two decimals, "1200.5" drops the 5 after "1200.", ".5" drops the leading dot, and "1.2.3"
    // drops the second dot.
    const Case cases[] = {{"12.345", "12.34"}, {"1200.5", "1200."}, {".5", "5"}, {"1.2.3", "1.23"}};
    for (const Case& c : cases) {
        // Select all followed by Backspace empties the edit, so each case starts from nothing.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace); // empty is accepted
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // A whole text replaced at once comes back as it was.
    edit->selectAll();
    // Typing "x" over the whole selection would replace all the text; it is refused, leaving
    // "1.23" from the last case.
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), "1.23");
}

TEST_F(MonitorWindows, ShowControlOpensOnePanelAtTheRightEdgeAndClosingTakesItAlong) {
    startLine();
    // The QPointer turns null when the panel is destroyed, which is how the end of the block
    // checks who owns it.
    QPointer<CMonitorControlDlg> panel;
    {
        CMonitorStatusDlg monitor(state, prompter);
        monitor.move(40, 30);
        monitor.show();
        // The whole page shows inside the window.
        const QRect page(monitor.statusPage()->mapTo(&monitor, QPoint(0, 0)), QSize(711, 435));
        EXPECT_TRUE(monitor.rect().contains(page)) << monitor.width() << "x" << monitor.height();
        EXPECT_TRUE(monitor.tabs()->geometry().contains(page));
        // Clicking button 1081 must create the control panel and show it beside the monitor.
        monitor.button(1081)->click();
        panel = monitor.controlPanel();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(panel->button(CMonitorControlDlg::kShowStatus)->isEnabled());
        // The panel sits flush against the monitor's right frame edge with the same top;
        // frameGeometry's right() is the last column inside, hence the +1.
        EXPECT_EQ(panel->frameGeometry().left(), monitor.frameGeometry().right() + 1);
        EXPECT_EQ(panel->frameGeometry().top(), monitor.frameGeometry().top());

        panel->button(CMonitorControlDlg::kCancel)->click(); // owned: only hidden
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->isVisible());
        // Moving both windows checks that reopening places the panel beside the monitor again
        // rather than leaving it where it was.
        panel->move(500, 500);
        monitor.move(60, 30);
        monitor.button(1081)->click();
        // Reopening reuses the same panel object instead of making a second one.
        EXPECT_EQ(monitor.controlPanel(), panel.data());
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->frameGeometry().left(), monitor.frameGeometry().right() + 1);
        // Rejecting the monitor destroys the panel it owns, so the QPointer reads null.
        monitor.reject();
        EXPECT_FALSE(panel);
    }
}

TEST_F(MonitorWindows, ShowStatusFromThePanelAndTheGraphHook) {
    startLine();
    {
        CMonitorControlDlg panel(state, prompter);
        panel.show();
        // Opened from the panel, the status monitor appears to the panel's right, and its own
        // control button is disabled.
        panel.button(CMonitorControlDlg::kShowStatus)->click();
        QPointer<CMonitorStatusDlg> monitor = panel.statusMonitor();
        ASSERT_TRUE(monitor);
        EXPECT_FALSE(monitor->button(1081)->isEnabled());
        EXPECT_EQ(monitor->frameGeometry().left(), panel.frameGeometry().right() + 1);
        monitor->button(1080)->click(); // Start
        monitor->button(2)->click();    // Cancel: hidden, still polling
        ASSERT_TRUE(monitor);
        EXPECT_TRUE(monitor->statusPage()->isPolling());
        // Show status again brings back the hidden monitor rather than making a new one.
        panel.button(CMonitorControlDlg::kShowStatus)->click();
        EXPECT_EQ(panel.statusMonitor(), monitor.data());
        // Graph opens the graph window once, modeless, and the panel ends it with itself.
        panel.button(CMonitorControlDlg::kGraph)->click();
        QPointer<QWidget> graph = panel.graphWindow();
        ASSERT_TRUE(qobject_cast<GraphWindow*>(graph.data()));
        EXPECT_TRUE(graph->isVisible());
        EXPECT_FALSE(graph->isModal());
        // A second Graph click reuses the existing window.
        panel.button(CMonitorControlDlg::kGraph)->click();
        EXPECT_EQ(panel.graphWindow(), graph.data());
        // Rejecting the panel destroys both the monitor and the graph window it owns.
        panel.reject();
        EXPECT_FALSE(monitor);
        EXPECT_FALSE(graph);
    }
    int made = 0;
    // The factory is static and receives the owning panel; this one counts its calls and makes a
    // plain top-level QWidget parented to the panel, so the widget ends with the panel.
    CMonitorControlDlg::setGraphFactory([&made](CMonitorControlDlg& owner) {
        ++made;
        return new QWidget(&owner, Qt::Window);
    });
    {
        CMonitorControlDlg panel(state, prompter);
        // With a factory set, the Graph button is enabled.
        ASSERT_TRUE(panel.button(CMonitorControlDlg::kGraph)->isEnabled());
        panel.button(CMonitorControlDlg::kGraph)->click();
        QWidget* graph = panel.graphWindow();
        panel.button(CMonitorControlDlg::kGraph)->click();
        EXPECT_EQ(panel.graphWindow(), graph);
        // Two clicks made only one window.
        EXPECT_EQ(made, 1);
    }
    // Resetting the static factory keeps the lambda, which refers to the local made, from being
    // called after this test returns.
    CMonitorControlDlg::setGraphFactory({});
}
