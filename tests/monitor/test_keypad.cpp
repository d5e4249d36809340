// The keypad without its window: the knob's geometry, the display cells, the frequency
// edit's rules, and the poll, keys, knob and edit against the drive simulator.
#include "monitor/FreqEdit.h"
#include "monitor/KeyPad.h"
#include "monitor/Knob.h"
#include "monitor/MonitorTestSupport.h"
#include "monitor/SevenSegment.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace kvd;
using namespace kvdtest;
using Frames = std::vector<Frame>;
using Pointer = std::array<QPoint, 3>;

namespace {

// Builds a request frame for station 0x01 with function 0x03: the register, then the count, each
// high byte first. So read(0x2520, 1) gives 01 03 25 20 00 01, and withCrc then appends the check.
Frame read(std::uint16_t reg, std::uint16_t count) {
    return withCrc({0x01, 0x03, static_cast<std::uint8_t>(reg >> 8),
                    static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(count >> 8),
                    static_cast<std::uint8_t>(count & 0xFF)});
}
// Same layout as read, with function 0x06 and a value in place of the count; write(0x2502, 5000)
// ends its data with 0x13 0x88.
Frame write(std::uint16_t reg, std::uint16_t value) {
    return withCrc({0x01, 0x06, static_cast<std::uint8_t>(reg >> 8),
                    static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

// One poll tick as the drive must see it.
const Frames kPollTick{read(0x2520, 1), read(0x0002, 5), read(0x000C, 2), read(0x2523, 11)};

// a is taken by value, so the caller's list is untouched and the copy comes back with b appended;
// used to expect a write followed by a whole poll tick.
Frames concat(Frames a, const Frames& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pointer triangles for the knob centred on (232,193): tip first, then the two base corners. The
// up tip sits 22 pixels above the centre, and the left and right tips 22 pixels to each side.
const Pointer kPointerUp{QPoint(232, 171), QPoint(237, 179), QPoint(227, 179)};
const Pointer kPointerLeft{QPoint(210, 193), QPoint(218, 188), QPoint(218, 198)};
const Pointer kPointerRight{QPoint(254, 193), QPoint(245, 198), QPoint(245, 188)};
// Pointer at the start of the travel, 45 degrees below left: the tip is about 15.6 pixels left of
// and below the centre, which is 22 times the cosine of 45 degrees.
const Pointer kPointerLowest{QPoint(216, 208), QPoint(219, 198), QPoint(226, 205)};

// Turns a pointer into text such as (232,171)(237,179)(227,179), so a mismatch prints every
// corner; comparing the strings also compares the corners in order.
std::string text(const Pointer& p) {
    std::string s;
    for (const QPoint& q : p)
        s += "(" + std::to_string(q.x()) + "," + std::to_string(q.y()) + ")";
    return s;
}

} // namespace

// ---------------------------------------------------------------- knob geometry

TEST(KnobTest, MousePositionsGiveTheirValueBetweenTheLimits) {
    // Limits 0.00 and 50.00 Hz. "" as text: the position turns the pointer but keeps the
    // value; nullopt: the position changes nothing at all.
    const struct Case {
        const char* what;
        QPoint mouse;
        std::optional<const char*> hz;
    } cases[] = {
        {"left, 45 degrees below: start of the travel", {202, 223}, "0.00"},
        {"left, steeper than 45 degrees is held there", {222, 263}, "0.00"},
        {"left, 30 degrees below", {180, 223}, "2.78"},
        {"left horizontal", {202, 193}, "8.33"},
        {"left, 45 degrees above", {202, 163}, "16.67"},
        {"just left of the top, mouse far above", {231, -2000}, "25.00"},
        {"straight above: pointer up, value kept", {232, 150}, ""},
        {"just right of the top, mouse far above", {233, -2000}, "25.00"},
        {"right, 45 degrees above", {262, 163}, "33.33"},
        {"right horizontal", {262, 193}, "41.67"},
        {"right, tan 0.7 below", {262, 214}, "49.94"},
        {"right, steeper is held at tan 0.7071: end of the travel", {262, 223}, "50.00"},
        {"right, straight down the side", {233, 260}, "50.00"},
        {"straight below the centre", {232, 230}, std::nullopt},
        {"the centre itself", {232, 193}, std::nullopt},
        {"below y 265", {100, 266}, std::nullopt},
        {"y 265 still turns", {160, 265}, "0.00"},
    };
    // Left horizontal is 45 degrees past the start and reads 8.33, one sixth of 50.00. Each
    // further 45 degrees adds a sixth, giving 16.67, then 25.00 at the top, then 33.33, and 41.67
    // at right horizontal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto turn = knob::turnTowards(c.mouse);
        // A missing turn must match a missing expectation before either optional is dereferenced
        // below.
        ASSERT_EQ(turn.has_value(), c.hz.has_value());
        if (!turn)
            continue;
        if (std::string(*c.hz).empty()) {
            EXPECT_FALSE(turn->fraction);
            continue;
        }
        ASSERT_TRUE(turn->fraction);
        // The limits are passed in hundredths of a hertz (0 and 5000) while the result is printed
        // in hertz, so the check compares the two-decimal texts rather than doubles.
        EXPECT_EQ(QString::asprintf("%.2f", knob::frequencyAt(*turn->fraction, 0, 5000)),
                  QString::fromLatin1(*c.hz));
    }
}

TEST(KnobTest, LimitsOtherThanZeroShiftTheScale) {
    // 10.00 to 50.00 Hz: the start of the travel is the lower limit, the top half way.
    const struct Case {
        QPoint mouse;
        const char* hz;
    } cases[] = {{{202, 223}, "10.00"}, {{231, -2000}, "30.00"}, {{262, 223}, "50.00"}};
    for (const Case& c : cases) {
        const auto turn = knob::turnTowards(c.mouse);
        ASSERT_TRUE(turn && turn->fraction);
        // Same fractions as the first table, on a 40.00 Hz span: the top is fraction 0.5, so 10.00
        // + 0.5 × 40.00 = 30.00.
        EXPECT_EQ(QString::asprintf("%.2f", knob::frequencyAt(*turn->fraction, 1000, 5000)),
                  QString::fromLatin1(c.hz));
    }
}

TEST(KnobTest, PointerTriangleFollowsTheDirection) {
    // Tip on the radius-22 circle, a 10-pixel base 5*sqrt(3) nearer the centre. Clamped
    // directions give the clamped pointer, not the mouse's.
    const struct Case {
        const char* what;
        QPoint mouse;
        Pointer pointer;
    } cases[] = {
        {"straight above", {232, 100}, kPointerUp},
        {"left horizontal", {150, 193}, kPointerLeft},
        {"right horizontal", {300, 193}, kPointerRight},
        {"left, 45 degrees below", {202, 223}, kPointerLowest},
        {"left, steeper: held at 45 degrees", {230, 260}, kPointerLowest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto turn = knob::turnTowards(c.mouse);
        ASSERT_TRUE(turn);
        // The clamped direction, not the mouse position, decides the triangle, which is why a
        // mouse far past the clamp at (230,260) still gives kPointerLowest.
        EXPECT_EQ(text(knob::pointer(turn->direction)), text(c.pointer));
    }
}

TEST(KnobTest, PointerShapeHoldsInEveryDirection) {
    // Sweeps a coarse grid over and around the knob; points that turnTowards rejects, such as the
    // centre or anything below y 265, are skipped.
    for (int x = 150; x <= 320; x += 17) {
        for (int y = 100; y <= 265; y += 11) {
            const auto turn = knob::turnTowards({x, y});
            if (!turn)
                continue;
            SCOPED_TRACE(testing::Message() << "mouse " << x << "," << y);
            const Pointer p = knob::pointer(turn->direction);
            const auto distance = [](QPointF a, QPointF b) {
                return std::hypot(a.x() - b.x(), a.y() - b.y());
            };
            const QPointF centre(knob::kCentre);
            const QPointF mid = (QPointF(p[1]) + QPointF(p[2])) / 2;
            // Whole pixels: within a pixel and a half of the exact shape.
            EXPECT_NEAR(distance(p[0], centre), 22, 1.5);
            EXPECT_NEAR(distance(p[1], p[2]), 10, 1.5);
            // A 10-pixel base whose midpoint is 5·sqrt(3), about 8.66, from the tip makes every
            // side 10 long: an equilateral triangle.
            EXPECT_NEAR(distance(mid, p[0]), 5 * std::sqrt(3.0), 1.5);
        }
    }
}

TEST(KnobTest, PlacingFromAValueIsTheReverseOfTurning) {
    const struct Case {
        const char* what;
        double value; // 0.01 Hz
        int lower, upper;
        std::optional<Pointer> pointer;
    } cases[] = {
        {"lower limit", 0, 0, 5000, kPointerLowest},
        {"half way points up", 2500, 0, 5000, kPointerUp},
        {"below the lower limit is the lower limit", 500, 1000, 5000, kPointerLowest},
        {"left horizontal", 5000.0 / 6, 0, 5000, kPointerLeft},
        {"right horizontal", 5000.0 * 5 / 6, 0, 5000, kPointerRight},
        {"no range between the limits", 3000, 5000, 5000, kPointerLowest},
        {"no range, limits crossed", 3000, 5000, 1000, kPointerLowest},
        {"upper limit", 5000, 0, 5000, std::nullopt},
        {"above the upper limit", 9000, 0, 5000, std::nullopt},
    };
    // The end of the travel is where a mouse at (262,223), 45 degrees below right, is held; its
    // pointer is what an upper-limit value must reproduce.
    const auto endPointer = knob::pointer(knob::turnTowards({262, 223})->direction);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fractionOf maps the value into the span between the limits, and placePoint puts an
        // imagined mouse about 30 pixels from the centre in that direction. For example, 5000/6
        // with limits 0..5000 is fraction 1/6, left horizontal.
        const QPoint at = knob::placePoint(knob::fractionOf(c.value, c.lower, c.upper));
        EXPECT_NEAR(std::hypot(at.x() - 232, at.y() - 193), 30, 1);
        const auto turn = knob::turnTowards(at);
        ASSERT_TRUE(turn);
        EXPECT_EQ(text(knob::pointer(turn->direction)), text(c.pointer.value_or(endPointer)));
    }
    // Round trip over the whole travel: the imagined mouse stands for the value it came from.
    for (int i = 0; i <= 60; ++i) {
        // Checks 61 fractions in steps of 1/60; the tolerance 0.012 is 0.6 Hz on a 50 Hz span,
        // room for the whole-pixel position of the imagined mouse.
        const double f = i / 60.0;
        const auto turn = knob::turnTowards(knob::placePoint(f));
        ASSERT_TRUE(turn);
        if (turn->fraction) {
            EXPECT_NEAR(*turn->fraction, f, 0.012) << "fraction " << f;
        } else {
            // Only the point straight above gives no fraction, so this may happen only around the
            // half-way value.
            EXPECT_NEAR(f, 0.5, 0.02);
        }
    }
}

TEST(KnobTest, PressAreasOfThePicture) {
    const struct Case {
        QPoint at;
        KeyPadArea area;
    } cases[] = {
        {{232, 193}, KeyPadArea::Knob},      {{207, 190}, KeyPadArea::Knob},
        {{206, 168}, KeyPadArea::None},      {{254, 212}, KeyPadArea::None},
        {{230, 169}, KeyPadArea::Knob},      {{42, 260}, KeyPadArea::None},
        {{43, 260}, KeyPadArea::Run},        {{110, 295}, KeyPadArea::Run},
        {{80, 252}, KeyPadArea::None},       {{80, 296}, KeyPadArea::None},
        {{111, 260}, KeyPadArea::None},      {{112, 253}, KeyPadArea::StopReset},
        {{179, 295}, KeyPadArea::StopReset}, {{180, 260}, KeyPadArea::None},
        {{60, 136}, KeyPadArea::None},       {{60, 137}, KeyPadArea::Up},
        {{110, 179}, KeyPadArea::Up},        {{60, 180}, KeyPadArea::None},
        {{60, 194}, KeyPadArea::None},       {{43, 195}, KeyPadArea::Down},
        {{110, 237}, KeyPadArea::Down},      {{60, 238}, KeyPadArea::None},
        {{111, 150}, KeyPadArea::None},
    };
    // Neighbouring pixels pin each edge: RUN spans x 43 to 110 and STOP/RESET x 112 to 179, with
    // pixel 111 in neither, UP spans y 137 to 179 and DOWN y 195 to 237. On the knob, points 24
    // and 25 pixels from (232,193) count, while one about 29 away does not.
    for (const Case& c : cases)
        EXPECT_EQ(keyPadAreaAt(c.at), c.area) << c.at.x() << "," << c.at.y();
}

// ---------------------------------------------------------------- display cells

TEST(SevenSegmentTest, TextIsRightAlignedIntoFiveCells) {
    using L = segments::Lit;
    // Digits are lit at y 60 in cells 35 pixels apart, from x 65 to x 205. A dot sits at y 87, 25
    // pixels right of the cell it follows, so the dot after the cell at 135 is at 160.
    const auto digit = [](int d, int x) { return L{L::Digit, d, x, 60}; };
    // A dot carries no digit, so its value field is 0.
    const auto dot = [](int x) { return L{L::Dot, 0, x, 87}; };
    const struct Case {
        const char* text;
        std::vector<L> lit; // left to right
    } cases[] = {
        {"50.00", {digit(5, 100), digit(0, 135), dot(160), digit(0, 170), digit(0, 205)}},
        {"380", {digit(3, 135), digit(8, 170), digit(0, 205)}},
        {"0", {digit(0, 205)}},
        {"", {}},
        {"65535", {digit(6, 65), digit(5, 100), digit(5, 135), digit(3, 170), digit(5, 205)}},
        {"655.35",
         {digit(6, 65), digit(5, 100), digit(5, 135), dot(160), digit(3, 170), digit(5, 205)}},
        {"123456", {digit(2, 65), digit(3, 100), digit(4, 135), digit(5, 170), digit(6, 205)}},
        {"1234.56",
         {digit(2, 65), digit(3, 100), digit(4, 135), dot(160), digit(5, 170), digit(6, 205)}},
        {"12345.6",
         {digit(2, 65), digit(3, 100), digit(4, 135), digit(5, 170), dot(195), digit(6, 205)}},
        {"5.", {digit(5, 205), dot(230)}},
        {"12.5 %", {digit(1, 65), digit(2, 100), dot(125), digit(5, 135)}},
    };
    // In "12.5 %" the space and the percent sign take the two right cells and stay dark, so the 5
    // lands at 135 and the dot after the 2 at 125; "123456" keeps only its last five digits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto lit = segments::layout(QString::fromLatin1(c.text));
        // The order that layout returns is not checked, so both sides are compared left to right.
        std::sort(lit.begin(), lit.end(), [](const L& a, const L& b) { return a.x < b.x; });
        EXPECT_EQ(lit, c.lit);
    }
}

// ---------------------------------------------------------------- frequency edit rules

TEST(FreqEditTest, NumbersLimitsAndWords) {
    const struct Case {
        const char* text;
        std::optional<std::uint16_t> word; // nothing: not a number or outside 0.00..50.00
    } cases[] = {
        {"50.00", 5000},
        {"50.01", std::nullopt},
        {"0", 0},
        {"0.00", 0},
        {" 12.5 ", 1250},
        {".5", 50},
        {"0.29", 29},
        {"12.345", 1234},
        {"-0.01", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1e1", std::nullopt},
        {"12,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"50abc", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = freq::parseNumber(QString::fromLatin1(c.text));
        // Parsing and the limit check are combined: a case counts as valid only if parseNumber
        // gives a number and withinLimits accepts it.
        const bool ok = n && freq::withinLimits(*n, 0, 5000);
        ASSERT_EQ(ok, c.word.has_value());
        if (ok) {
            // toWord gives hundredths: 12.345 gives 1234, so the third decimal is dropped rather
            // than rounded, and .5 gives 50.
            EXPECT_EQ(freq::toWord(*n), *c.word);
        }
    }
    // The limits are in hundredths and the number in hertz: 1000 is 10.00 Hz, so 9.99 falls below
    // it, and 10.00 sits exactly on the lower limit and is allowed.
    EXPECT_FALSE(freq::withinLimits(9.99, 1000, 5000));
    EXPECT_TRUE(freq::withinLimits(10.00, 1000, 5000));
}

// ---------------------------------------------------------------- against the simulator

namespace {

// Makes three fixture members public because the fault lambdas in the case tables below receive a
// KeyPadTest& from outside the class.
class KeyPadTest : public LineFixture {
public:
    // For the fault stagings in the tables.
    using LineFixture::silence;
    using LineFixture::state;
    using LineFixture::station;

protected:
    // A drive run and set from the link (00-02 = 2, 00-05 = 5), limits 0.00..50.00 Hz.
    void startDrive(int runSource = 2, int frequencySource = 5, int upper = 5000, int lower = 0) {
        // The registers are set after startLine and before open, so the first poll reads them. The
        // poll tick's reads of 0x0002 (count 5) and 0x000C (count 2) cover 0x0002 to 0x0006 and
        // 0x000C to 0x000D.
        startLine();
        station().setRegister(0x0002, static_cast<std::uint16_t>(runSource));
        station().setRegister(0x0005, static_cast<std::uint16_t>(frequencySource));
        station().setRegister(0x000C, static_cast<std::uint16_t>(upper));
        station().setRegister(0x000D, static_cast<std::uint16_t>(lower));
        keypad.open();
    }

    // One tick that must succeed; the frames it sent are dropped.
    void tick() {
        // poll(false) means the mouse button is up, so a finished knob turn would be sent here
        // too; take empties the frame log so the next check sees only later frames.
        ASSERT_EQ(keypad.poll(false), KeyPad::Polling::Continue);
        log->take();
    }

    // Declared after the base, so the fixture's state and prompter exist when the keypad is built
    // from them.
    KeyPad keypad{state, prompter};
};

} // namespace

TEST_F(KeyPadTest, OnePollTickSendsFourReadsInOrder) {
    startDrive();
    station().setRegister(0x2502, 1234);
    station().setInput(sim::Input::Avi, 455);
    // Slot first, then quantity. Slot 0 follows register 0x2502, so 1234 reads as 12.34 Hz. Slot 2
    // follows the AVI input, so 455 reads as 45.5 %.
    keypad.setMonitorQuantity(0, 0);
    keypad.setMonitorQuantity(1, 3);
    keypad.setMonitorQuantity(2, 7);
    keypad.setMonitorQuantity(3, 5);
    // Before any poll, the edit shows 0.00 and the display shows nothing.
    EXPECT_EQ(keypad.frequencyText(), "0.00");
    EXPECT_FALSE(keypad.hasBlock());
    EXPECT_EQ(keypad.displayText(), "");

    EXPECT_EQ(keypad.poll(false), KeyPad::Polling::Continue);

    // One poll sends exactly the four reads of kPollTick, in that order.
    EXPECT_EQ(log->take(), kPollTick);
    EXPECT_TRUE(prompter.messages.empty());
    // These follow registers 0x0002 = 2 and 0x0005 = 5, which startDrive set.
    EXPECT_TRUE(keypad.runByComm());
    EXPECT_TRUE(keypad.frequencyByComm());
    EXPECT_EQ(keypad.upperLimit(), 5000);
    EXPECT_EQ(keypad.displayText(), "12.34");
    EXPECT_EQ(keypad.monitorText(0), "12.34 Hz");
    EXPECT_EQ(keypad.monitorText(1), "311 VDC");
    EXPECT_EQ(keypad.monitorText(2), "45.5 %");
    EXPECT_EQ(keypad.monitorText(3), "0");
}

TEST_F(KeyPadTest, FirstPollPlacesTheKnobFromTheDrivesSetFrequency) {
    startDrive();
    station().setRegister(0x2502, 2500);
    // Until a poll answers, the pointer is knob::kInitialPointer.
    EXPECT_EQ(text(keypad.pointer()), text(knob::kInitialPointer));
    tick();
    // 2500 is half of the 0..5000 span, which places the pointer straight up.
    EXPECT_EQ(text(keypad.pointer()), text(kPointerUp));
    EXPECT_EQ(keypad.frequencyText(), "0.00"); // placing never writes the edit
    // Only once: a later change of the drive leaves the knob where the user put it.
    station().setRegister(0x2502, 0);
    tick();
    EXPECT_EQ(text(keypad.pointer()), text(kPointerUp));
}

TEST_F(KeyPadTest, KnobTurnWritesTheEditAndTheReleaseSendsIt) {
    startDrive();
    tick();
    // A press on the knob starts a turn; each move then sets the edit's text from the pointer's
    // fraction.
    ASSERT_EQ(keypad.press(knob::kCentre), KeyPad::Polling::Continue);
    EXPECT_TRUE(keypad.turning());
    keypad.move({233, -2000});
    EXPECT_EQ(keypad.frequencyText(), "25.00");
    keypad.move({262, 223});
    EXPECT_EQ(keypad.frequencyText(), "50.00");
    keypad.move({232, 150}); // straight above: pointer up, text kept
    EXPECT_EQ(keypad.frequencyText(), "50.00");
    EXPECT_EQ(text(keypad.pointer()), text(kPointerUp));
    keypad.move({262, 223});

    // Button still down: nothing sent yet.
    EXPECT_EQ(keypad.poll(true), KeyPad::Polling::Continue);
    EXPECT_EQ(log->take(), kPollTick);
    // The release tick sends the write of the last turned value, 50.00 as 5000, before the four
    // poll reads, and ends the turn.
    EXPECT_EQ(keypad.poll(false), KeyPad::Polling::Continue);
    EXPECT_EQ(log->take(), concat({write(0x2502, 5000)}, kPollTick));
    EXPECT_FALSE(keypad.turning());
    EXPECT_EQ(word(0x2502), 5000);
    EXPECT_TRUE(prompter.messages.empty());
    // A move after the release turns nothing.
    keypad.move({202, 223});
    EXPECT_EQ(keypad.frequencyText(), "50.00");
}

TEST_F(KeyPadTest, FrequencyNotFromTheLinkSendsNothing) {
    // Frequency source 0 instead of 5: the frequency is not taken from the link.
    startDrive(2, 0);
    tick();
    // Enter in the edit.
    keypad.setFrequencyText(QStringLiteral("10.00"));
    keypad.commitFrequency(KeyPad::Commit::Enter);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FrequencySourceError});
    EXPECT_TRUE(log->take().empty());

    // The knob changes only the edit; its release shows the message and ends the tick.
    prompter.clear();
    keypad.press(knob::kCentre);
    keypad.move({202, 193});
    EXPECT_EQ(keypad.frequencyText(), "8.33");
    // The release tick shows the message instead of writing and skips its reads, so no frame is
    // logged at all.
    EXPECT_EQ(keypad.poll(false), KeyPad::Polling::Continue);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FrequencySourceError});
    EXPECT_TRUE(log->take().empty());
    EXPECT_FALSE(keypad.turning());
    // The drive keeps 0 because nothing was written.
    EXPECT_EQ(word(0x2502), 0);
    // The next tick polls as usual.
    EXPECT_EQ(keypad.poll(false), KeyPad::Polling::Continue);
    EXPECT_EQ(log->take(), kPollTick);
}

TEST_F(KeyPadTest, TypedFrequencyIsCheckedAgainstTheLimits) {
    const struct Case {
        const char* text;
        int lower;
        std::optional<std::uint16_t> sent; // nothing: 61515 and nothing sent
    } cases[] = {
        {"50.00", 0, 5000},           {"50.01", 0, std::nullopt}, {"0.29", 0, 29},
        {"9.99", 1000, std::nullopt}, {"10", 1000, 1000},         {"abc", 0, std::nullopt},
        {"", 0, std::nullopt},        {"-1", 0, std::nullopt},
    };
    // Each case restarts the line and the drive with its own lower limit, and the TearDown at the
    // end of the loop body clears them for the next case. With lower 1000, 9.99 is refused and 10
    // is sent as 1000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        startDrive(2, 5, 5000, c.lower);
        tick();
        prompter.clear();
        keypad.setFrequencyText(QString::fromLatin1(c.text));
        keypad.commitFrequency(KeyPad::Commit::Enter);
        if (c.sent) {
            EXPECT_TRUE(prompter.messages.empty());
            // An accepted text is written on its own, with no poll reads around it.
            EXPECT_EQ(log->take(), Frames{write(0x2502, *c.sent)});
            EXPECT_EQ(word(0x2502), *c.sent);
        } else {
            EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::FrequencyBeyondRange});
            EXPECT_TRUE(log->take().empty());
        }
        TearDown();
    }
}

TEST_F(KeyPadTest, SentValuePlacesTheKnobOnTheNextPoll) {
    startDrive();
    tick();
    keypad.setFrequencyText(QStringLiteral("25.00"));
    // FocusLoss commits just as Enter does; the write alone leaves the knob where the drive's 0.00
    // put it.
    keypad.commitFrequency(KeyPad::Commit::FocusLoss);
    ASSERT_TRUE(prompter.messages.empty());
    EXPECT_EQ(text(keypad.pointer()), text(kPointerLowest)); // placed from the drive's 0.00
    // The poll after a sent value places the knob again from the drive's 2500, unlike a drive
    // change made by other means after the first poll.
    tick();
    EXPECT_EQ(text(keypad.pointer()), text(kPointerUp));
}

TEST_F(KeyPadTest, FocusLossFromItsOwnMessageBoxIsNotASecondCommit) {
    // The message box takes the focus from the edit while it is shown.
    struct FocusTakingPrompter : ScriptedPrompter {
        // Called after each recorded message, while the box would still be open, to act as the box
        // taking the focus.
        std::function<void()> onMessage;
        void message(int id, const QStringList& args, Icon icon) override {
            ScriptedPrompter::message(id, args, icon);
            if (onMessage)
                onMessage();
        }
    } boxes;
    startDrive(2, 0);
    KeyPad pad(state, boxes);
    pad.open();
    ASSERT_EQ(pad.poll(false), KeyPad::Polling::Continue);
    // The focus loss arrives while the message from the Enter commit is still shown; only one
    // message is expected, so that nested commit is ignored.
    boxes.onMessage = [&] { pad.commitFrequency(KeyPad::Commit::FocusLoss); };
    pad.commitFrequency(KeyPad::Commit::Enter);
    EXPECT_EQ(boxes.messageIds(), std::vector<int>{ids::FrequencySourceError});
    // Once the box is gone, a focus loss commits again.
    boxes.onMessage = nullptr;
    // With no box open, a focus loss commits again and shows the second message.
    pad.commitFrequency(KeyPad::Commit::FocusLoss);
    EXPECT_EQ(boxes.messages.size(), 2u);
}

TEST_F(KeyPadTest, UpAndDownWalkTheNineQuantitiesRound) {
    startDrive();
    // At quantity 8 the edit is disabled; at quantity 0, Set Frequency, it is enabled.
    keypad.setDisplayQuantity(8);
    EXPECT_FALSE(keypad.frequencyEditEnabled());
    // UP from the last quantity wraps to 0 and DOWN from 0 wraps to 8; neither key sends a frame.
    keypad.press({60, 150}); // UP
    EXPECT_EQ(keypad.displayQuantity(), 0);
    EXPECT_STREQ(keyPadQuantities()[0].item, "1: Set Frequency");
    EXPECT_TRUE(keypad.frequencyEditEnabled());
    keypad.press({60, 200}); // DOWN
    EXPECT_EQ(keypad.displayQuantity(), 8);
    keypad.down();
    EXPECT_EQ(keypad.displayQuantity(), 7);
    EXPECT_TRUE(log->take().empty());
}

TEST_F(KeyPadTest, RunAndStopAreReadThenWriteOfTheCommandWord) {
    const struct Case {
        const char* what;
        int runSource;
        std::uint16_t command; // before
        QPoint key;
        Frames frames;
        std::vector<int> messages;
        // Command word the drive holds after the key.
        std::uint16_t after;
    } cases[] = {
        {"RUN keeps the high byte",
         2,
         0x0102,
         {80, 270},
         {read(0x2501, 1), write(0x2501, 0x0103)},
         {},
         0x0103},
        {"RUN while running sends nothing", 2, 0x0003, {80, 270}, {read(0x2501, 1)}, {}, 0x0003},
        {"STOP clears only the run bit",
         2,
         0x0003,
         {150, 270},
         {read(0x2501, 1), write(0x2501, 0x0002)},
         {},
         0x0002},
        {"STOP while stopped sends nothing", 2, 0x0002, {150, 270}, {read(0x2501, 1)}, {}, 0x0002},
        {"RUN, run command not from the link",
         0,
         0x0000,
         {80, 270},
         {},
         {ids::RunSourceError},
         0x0000},
        {"STOP, run command not from the link",
         1,
         0x0001,
         {150, 270},
         {},
         {ids::RunSourceError},
         0x0001},
    };
    // Bit 0 of 0x2501 acts as the run bit: RUN sets it and STOP clears it, keeping the other bits,
    // so 0x0102 becomes 0x0103. When the bit is already as wanted, only the read is sent. Run
    // sources 0 and 1 are refused with RunSourceError before any frame goes out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startDrive(c.runSource);
        tick();
        prompter.clear();
        // Set after the tick, so the command word the key reads is this case's.
        station().setRegister(0x2501, c.command);
        EXPECT_EQ(keypad.press(c.key), KeyPad::Polling::Continue);
        EXPECT_EQ(log->take(), c.frames);
        EXPECT_EQ(prompter.messageIds(), c.messages);
        EXPECT_EQ(word(0x2501), c.after);
        TearDown();
    }
}

TEST_F(KeyPadTest, CommandWordFailures) {
    // The read failing stops the poll with the link's message; the write failing shows the
    // key's own message and polling goes on.
    const struct Case {
        const char* what;
        QPoint key;
        std::uint16_t command;
        std::function<void(KeyPadTest&)> fault;
        KeyPad::Polling polling;
        std::vector<int> messages;
    } cases[] = {
        {"RUN, read silent",
         {80, 270},
         0,
         [](KeyPadTest& t) { t.silence(); },
         KeyPad::Polling::Stop,
         {ids::TimeOut}},
        {"STOP, read with wrong function",
         {150, 270},
         1,
         [](KeyPadTest& t) { t.station().setFault(sim::FaultMode::BadFunction); },
         KeyPad::Polling::Stop,
         {ids::CommunicationError}},
        {"RUN, write silent",
         {80, 270},
         0,
         [](KeyPadTest& t) {
             // The station answers once more, to the command read, and then falls silent, so the
             // write gets no reply within kSilenceTimeout.
             t.station().setSilentAfter(1);
             t.state.link->setReplyTimeout(kSilenceTimeout);
         },
         KeyPad::Polling::Continue,
         {ids::WriteRunCommandError}},
        {"STOP, write silent",
         {150, 270},
         1,
         [](KeyPadTest& t) {
             t.station().setSilentAfter(1);
             t.state.link->setReplyTimeout(kSilenceTimeout);
         },
         KeyPad::Polling::Continue,
         {ids::WriteStopCommandError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startDrive();
        tick();
        prompter.clear();
        station().setRegister(0x2501, c.command);
        // Counters are reset after the setup tick so that setSilentAfter counts from the key's own
        // frames.
        station().resetCounters();
        c.fault(*this);
        EXPECT_EQ(keypad.press(c.key), c.polling);
        EXPECT_EQ(prompter.messageIds(), c.messages);
        TearDown();
    }
}

TEST_F(KeyPadTest, FailedPollStopsWithOneMessageAndEndsTheKnobTurn) {
    const struct Case {
        const char* what;
        std::function<void(KeyPadTest&)> fault;
        int message;
        std::size_t framesSent;
    } cases[] = {
        {"silent from the start", [](KeyPadTest& t) { t.silence(); }, ids::TimeOut, 1},
        {"falls silent mid-poll",
         [](KeyPadTest& t) {
             // Two reads are answered and the third is not: three frames are logged, then the poll
             // stops with TimeOut.
             t.station().setSilentAfter(2);
             t.state.link->setReplyTimeout(kSilenceTimeout);
         },
         ids::TimeOut, 3},
        {"CRC error", [](KeyPadTest& t) { t.station().setFault(sim::FaultMode::BadCrc); },
         ids::CrcParityError, 1},
        {"wrong function byte",
         [](KeyPadTest& t) { t.station().setFault(sim::FaultMode::BadFunction); },
         ids::CommunicationError, 1},
        {"exception reply", [](KeyPadTest& t) { t.station().setFault(sim::FaultMode::Exception); },
         ids::CommunicationError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startDrive();
        tick();
        prompter.clear();
        keypad.press(knob::kCentre);
        ASSERT_TRUE(keypad.turning());
        station().resetCounters();
        c.fault(*this);
        // A failing tick while the button is still held returns Stop, shows one message and ends
        // the turn.
        EXPECT_EQ(keypad.poll(true), KeyPad::Polling::Stop);
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{c.message});
        EXPECT_FALSE(keypad.turning());
        // The poll stops at the first failing frame: one frame for faults present from the start,
        // three for the mid-poll silence.
        EXPECT_EQ(log->take().size(), c.framesSent);
        TearDown();
    }
}

TEST_F(KeyPadTest, FailedKnobReleaseStopsThePoll) {
    startDrive();
    tick();
    keypad.press(knob::kCentre);
    // Left horizontal turns the edit to 8.33, which is sent as 833.
    keypad.move({202, 193});
    silence();
    EXPECT_EQ(keypad.poll(false), KeyPad::Polling::Stop);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::TimeOut});
    // Only the write is logged: the failed release stops the tick before its reads.
    EXPECT_EQ(log->take(), Frames{write(0x2502, 833)});
}

TEST_F(KeyPadTest, FrequencyWriteFailureShowsItsMessage) {
    startDrive();
    tick();
    silence();
    keypad.setFrequencyText(QStringLiteral("12.00"));
    keypad.commitFrequency(KeyPad::Commit::Enter);
    // A failed commit shows its own SetFrequencyError, not the link's TimeOut that a failed knob
    // release gives.
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::SetFrequencyError});
}
