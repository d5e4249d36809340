// The keypad window under the offscreen platform against the drive simulator: what it
// paints for a known display text, the clicks on its picture, Enter, and a failing poll.
#include "monitor/ui/KeyPadDlg.h"
#include "monitor/ui/MonitorArt.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"

#include "monitor/MonitorTestSupport.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kvd;
using namespace kvdtest;

namespace {

// Sample points of the seven segments a..g inside a 25 x 39 cell, on the leaning digits
// the pictures draw.
constexpr QPoint kSegmentPoint[7] = {{13, 3}, {21, 11}, {19, 27}, {11, 35},
                                     {3, 27}, {5, 11},  {12, 19}};
// Segments a..g of each digit.
constexpr unsigned kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr int kCellX[5] = {65, 100, 135, 170, 205};

bool litRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 130;
}
bool darkRed(QRgb c) {
    return qRed(c) < 130;
}
bool litGreen(QRgb c) {
    return qGreen(c) > 180;
}

// Which digit each cell shows, -1 for a dark cell, -2 for a pattern that is no digit.
std::vector<int> cellsOf(const QImage& image) {
    std::vector<int> cells;
    for (int x : kCellX) {
        unsigned lit = 0;
        bool clear = true;
        for (int s = 0; s < 7; ++s) {
            const QRgb c = image.pixel(x + kSegmentPoint[s].x(), 60 + kSegmentPoint[s].y());
            if (litRed(c))
                lit |= 1u << s;
            else if (!darkRed(c))
                clear = false;
        }
        int digit = lit == 0 ? -1 : -2;
        for (int d = 0; d < 10; ++d)
            if (kDigitSegments[d] == lit)
                digit = d;
        cells.push_back(clear ? digit : -3);
    }
    return cells;
}

// The dots at the lower right of each cell.
std::vector<bool> dotsOf(const QImage& image) {
    std::vector<bool> dots;
    for (int x : kCellX)
        dots.push_back(litRed(image.pixel(x + 25 + 5, 87 + 5)));
    return dots;
}

class KeyPadWindowTest : public LineFixture {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(startGuiTestApp()); }

protected:
    void startDrive(int runSource = 2, int frequencySource = 5) {
        startLine();
        station().setRegister(0x0002, static_cast<std::uint16_t>(runSource));
        station().setRegister(0x0005, static_cast<std::uint16_t>(frequencySource));
        station().setRegister(0x000C, 5000);
        station().setRegister(0x000D, 0);
        window = std::make_unique<CKeyPadDlg>(state, prompter);
        // The tests tick by hand.
        ASSERT_TRUE(window->pollTimer().isActive());
        window->pollTimer().stop();
    }

    void TearDown() override {
        window.reset();
        LineFixture::TearDown();
    }

    QImage picture() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    template <class T> T* control(unsigned id) {
        return window->findChild<T*>(QStringLiteral("control%1").arg(id));
    }

    std::unique_ptr<CKeyPadDlg> window;
};

} // namespace

TEST_F(KeyPadWindowTest, PicturesHaveTheSizesTheWindowPaintsThemAt) {
    const struct {
        int id, width, height;
    } pictures[] = {{61620, 300, 400}, {61621, 250, 39}, {61622, 10, 10},
                    {61623, 14, 14},   {61624, 14, 14},  {61625, 15, 9}};
    ASSERT_TRUE(startGuiTestApp());
    for (const auto& p : pictures)
        EXPECT_EQ(monitorPicture(p.id).size(), QSize(p.width, p.height)) << p.id;
}

TEST_F(KeyPadWindowTest, DisplayAndLampsShowThePolledDrive) {
    startDrive();
    station().setRegister(0x2502, 5000);
    // Before the first answer every cell is dark.
    QImage image = picture();
    EXPECT_EQ(cellsOf(image), (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_FALSE(litGreen(image.pixel(84, 105)));

    window->tick();
    ASSERT_TRUE(prompter.messages.empty());
    image = picture();
    // "50.00": 5, 0 with its dot, 0, 0 in the four right-hand cells.
    EXPECT_EQ(cellsOf(image), (std::vector<int>{-1, 5, 0, 0, 0}));
    EXPECT_EQ(dotsOf(image), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(litGreen(image.pixel(84, 105)));         // a frequency is shown
    EXPECT_TRUE(litGreen(image.pixel(127, 105)));        // forward
    EXPECT_FALSE(litGreen(image.pixel(172, 105)));       // reverse
    EXPECT_TRUE(litGreen(image.pixel(345, 87)));         // run command from the link
    EXPECT_TRUE(litGreen(image.pixel(345, 107)));        // frequency from the link
    EXPECT_EQ(control<QLabel>(1085)->text(), "0.00 Hz"); // output frequency, standing
    EXPECT_EQ(control<QLabel>(1088)->text(), "0.0 A");   // output current

    // DC voltage: three cells, no frequency lamp; the run command no longer from the link.
    station().setRegister(0x0002, 0);
    control<QComboBox>(1025)->setCurrentIndex(3);
    window->tick();
    image = picture();
    EXPECT_EQ(cellsOf(image), (std::vector<int>{-1, -1, 3, 1, 1}));
    EXPECT_EQ(dotsOf(image), (std::vector<bool>{false, false, false, false, false}));
    EXPECT_FALSE(litGreen(image.pixel(84, 105)));
    EXPECT_FALSE(litGreen(image.pixel(345, 87)));
    EXPECT_TRUE(litGreen(image.pixel(345, 107)));
    EXPECT_FALSE(control<QLineEdit>(1084)->isEnabled());
}

TEST_F(KeyPadWindowTest, ClicksOnThePictureAct) {
    startDrive();
    window->show();
    window->tick();
    log->take();
    auto* display = control<QComboBox>(1025);

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 150)); // UP
    EXPECT_EQ(display->currentIndex(), 1);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 220)); // DOWN
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(60, 220));
    EXPECT_EQ(display->currentIndex(), 8);
    EXPECT_FALSE(control<QLineEdit>(1084)->isEnabled());
    // A double click as the platform delivers it (press, release, press with the double
    // click, release) acts as two clicks, no more.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(60, 150));
    EXPECT_EQ(display->currentIndex(), 1);
    EXPECT_TRUE(log->take().empty());

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(80, 270)); // RUN
    EXPECT_EQ(word(0x2501) & 1, 1);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 270)); // STOP/RESET
    EXPECT_EQ(word(0x2501) & 1, 0);
    EXPECT_EQ(log->take().size(), 4u);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(KeyPadWindowTest, KnobTurnedWithTheMouseSendsOnRelease) {
    startDrive();
    window->show();
    window->tick();
    log->take();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(232, 193));
    QTest::mouseMove(window.get(), QPoint(262, 223));
    EXPECT_EQ(control<QLineEdit>(1084)->text(), "50.00");
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(262, 223));
    window->tick();
    EXPECT_EQ(word(0x2502), 5000);
    EXPECT_FALSE(window->keypad().turning());
}

TEST_F(KeyPadWindowTest, EnterCommitsTheEditAndNeverClosesTheWindow) {
    startDrive(2, 0);
    window->show();
    ASSERT_TRUE(
        QTest::qWaitForWindowActive(window.get(), static_cast<int>(kAnswerTimeout.count())));
    window->tick();
    log->take();
    auto* edit = control<QLineEdit>(1084);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FrequencySourceError});
    // The focus going to another control of the window commits too.
    control<QComboBox>(1025)->setFocus();
    EXPECT_EQ(prompter.messageIds(),
              (std::vector<int>{ids::FrequencySourceError, ids::FrequencySourceError}));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->result(), 0);
    EXPECT_TRUE(log->take().empty());
}

TEST_F(KeyPadWindowTest, FailedPollStopsTheTimerWithOneMessage) {
    startDrive();
    window->pollTimer().start();
    silence();
    window->tick();
    EXPECT_FALSE(window->pollTimer().isActive());
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::TimeOut});
}
