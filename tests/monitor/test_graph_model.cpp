// The oscillograph model: retention, time scale, minimum and maximum, channel decoding and
// the time texts.
#include "link/AppState.h"
#include "monitor/GraphChannels.h"
#include "monitor/OscillographModel.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kvd;

namespace {

// Exercises OscillographModel and the free helpers for channel decoding, time texts and the
// dialogs' edit rules directly, with no drive and no window. The raw helper builds the four
// readings of one tick with each raw count also copied into value as a double, so one set of
// numbers serves both the raw minimum and maximum kept by noteReadings and the samples stored by
// plotReadings. Tests that depend on emptied lists call startRecording first; the GUI test
// application is started once per suite, because the channel names come from resText.
class GraphModelTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }

    static std::array<GraphReading, 4> raw(std::int64_t a, std::int64_t b = 0, std::int64_t c = 0,
                                           std::int64_t d = 0) {
        std::array<GraphReading, 4> r;
        const std::int64_t v[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) {
            r[static_cast<std::size_t>(i)].raw = v[i];
            r[static_cast<std::size_t>(i)].value = static_cast<double>(v[i]);
        }
        return r;
    }
};

} // namespace

// The default 15000 ms per division over four divisions gives a 60 s window; 0 to 60.0 s in 0.1 s
// steps is 601 samples.
TEST_F(GraphModelTest, KeepsFourDivisionsOfSamples) {
    OscillographModel m; // 15000 ms per division: 60 s
    m.startRecording(QTime(10, 0));
    const double t0 = secondsOfDay(QTime(10, 0));
    for (int k = 0; k <= 600; ++k) // 0 … 60.0 s
        m.plotReadings(t0 + k / 10.0, raw(k));
    EXPECT_EQ(m.curves[0].times.size(), 601u) << "a sample exactly 60 s old stays";
    // At t0 + 60.05 the first sample is 60.05 s old and is dropped while the new one is added, so
    // the count stays 601 and the oldest left is t0 + 0.1.
    m.plotReadings(t0 + 60.05, raw(601));
    EXPECT_EQ(m.curves[0].times.size(), 601u);
    EXPECT_DOUBLE_EQ(m.curves[0].times.front(), t0 + 0.1);
    EXPECT_TRUE(m.spanExceedsWindow());
    // Curve 3 is trimmed in step with curve 0, although only zeros were given to it.
    EXPECT_EQ(m.curves[3].times.size(), m.curves[0].times.size());
}

TEST_F(GraphModelTest, TimeScaleSteps) {
    OscillographModel m;
    m.timePerDivision = 1000;
    // Zooming in at 1000 ms stays at 1000, and 1500 goes down to 1000 rather than 500.
    m.zoomIn();
    EXPECT_EQ(m.timePerDivision, 1000) << "not below 1000 ms";
    m.zoomOut();
    EXPECT_EQ(m.timePerDivision, 2000);
    m.timePerDivision = 1500;
    m.zoomIn();
    EXPECT_EQ(m.timePerDivision, 1000);

    struct Case {
        int minutes, seconds;
        std::optional<int> expected;
    };
    // The dialog time is the whole window split over four divisions: 30 s gives 7500 ms, 3 s gives
    // 750 ms, 20 minutes or 1200 s gives 300 000 ms, and zero gives no value.
    const Case cases[] = {{0, 30, 7500}, {1, 0, 15000}, {0, 1, 250},
                          {0, 3, 750},   {0, 0, {}},    {20, 0, 300000}};
    for (const Case& c : cases)
        EXPECT_EQ(OscillographModel::timePerDivisionFor(c.minutes, c.seconds), c.expected)
            << c.minutes << " min " << c.seconds << " s";
}

TEST_F(GraphModelTest, MinimumFromFirstSampleMaximumFromZeroAcrossStarts) {
    OscillographModel m;
    m.startRecording(QTime(9, 0));
    // From 500, 300, 800 and 400 the minimum is 300 and the maximum 800; curve 1 saw only zeros,
    // so both are 0.
    for (std::int64_t v : {500, 300, 800, 400})
        m.noteReadings(1, raw(v, 0, 0, 0));
    EXPECT_EQ(m.curves[0].minRaw, 300);
    EXPECT_EQ(m.curves[0].maxRaw, 800);
    EXPECT_EQ(m.curves[1].minRaw, 0);
    EXPECT_EQ(m.curves[1].maxRaw, 0);

    // Restarting resets the minimum to the next sample but leaves the maximum, so 600 becomes the
    // minimum while 800 stays the maximum.
    m.startRecording(QTime(9, 5));
    m.noteReadings(2, raw(600));
    EXPECT_EQ(m.curves[0].minRaw, 600) << "the first sample after Start sets the minimum";
    EXPECT_EQ(m.curves[0].maxRaw, 800) << "Start keeps the maximum";
    // 700 is above the minimum, so it leaves 600 in place.
    m.noteReadings(3, raw(700));
    EXPECT_EQ(m.curves[0].minRaw, 600);
}

TEST_F(GraphModelTest, StartEmptiesTheListsAndLatestValues) {
    OscillographModel m;
    m.startRecording(QTime(9, 0));
    m.noteReadings(1, raw(5));
    m.plotReadings(1, raw(5));
    // The second start must clear both lists filled above and reset the latest value to 0.
    m.startRecording(QTime(9, 1));
    EXPECT_TRUE(m.sampleTimes.empty());
    for (const GraphCurve& c : m.curves) {
        EXPECT_TRUE(c.times.empty());
        EXPECT_TRUE(c.values.empty());
        EXPECT_TRUE(c.texts.empty());
        EXPECT_EQ(c.latest, 0);
    }
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(m.firstSamplePending);
}

TEST_F(GraphModelTest, ScalesIntoTheRangeAndSurvivesAnEmptyRange) {
    OscillographModel m;
    // With a range of 10 to 60, the value 35 lies halfway, so the stored sample is 500, half of a
    // 0 to 1000 scale, and realOf maps 500 back to 35.
    m.setChannel(0, resText(ids::ChannelOutputFrequency), "60.00", "10.00");
    // Curve 1 has lower equal to upper, a range of zero width; its sample comes out as 0 instead
    // of failing.
    m.setChannel(1, resText(ids::ChannelOutputFrequency), "5.00", "5.00");
    auto r = raw(0, 0);
    r[0].value = 35;
    r[1].value = 7;
    m.plotReadings(1, r);
    EXPECT_DOUBLE_EQ(m.curves[0].values.back(), 500);
    EXPECT_DOUBLE_EQ(m.curves[0].realOf(500), 35);
    EXPECT_DOUBLE_EQ(m.curves[1].values.back(), 0);
}

TEST_F(GraphModelTest, DecodesEachChannelOfTheMonitorBlock) {
    // Words 0x2523 … 0x252D.
    const std::uint16_t words[11] = {5000, 4990, 2200, 311, 125, 0, 77, 456, 789, 455, 120};
    struct Case {
        int nameId;
        double value;
        const char* text;
        std::int64_t raw;
    };
    const Case cases[] = {
        {ids::ChannelNoDisplay, 0, "0.0", 0},
        {ids::ChannelSetFrequency, 50.00, "50.00", 5000},
        {ids::ChannelOutputFrequency, 49.90, "49.90", 4990},
        {ids::ChannelOutputVoltage, 220.0, "220.0", 2200},
        {ids::ChannelDcVoltage, 311, "311", 311},
        {ids::ChannelOutputCurrent, 12.5, "12.5", 125},
        {ids::ChannelPidFeedback, 45.6, "45.6", 456},
        {ids::ChannelPidInput, 78.9, "78.9", 789},
        {ids::ChannelAviInput, 45.5, "45.5", 455},
        {ids::ChannelAciInput, 12.0, "12.0", 120},
        {ids::ChannelOutputTorque, 0, "", 0}, // not offered: reads as an unknown name
    };
    for (const Case& c : cases) {
        // Only curve 0 is named; curves 1 to 3 get empty names, which decode to an empty text.
        const auto r = decodeGraphBlock({resText(c.nameId), {}, {}, {}}, words);
        EXPECT_NEAR(r[0].value, c.value, 1e-9) << resText(c.nameId).toStdString();
        EXPECT_EQ(r[0].text, QString::fromLatin1(c.text)) << resText(c.nameId).toStdString();
        EXPECT_EQ(r[0].raw, c.raw) << resText(c.nameId).toStdString();
        EXPECT_EQ(r[1].text, QString()) << "an unknown name gives an empty text";
    }
    // Ten channels are offered, so output torque, listed above, is not among them.
    EXPECT_EQ(graphChannels().size(), 10u);
}

TEST_F(GraphModelTest, NoDisplayInAnyCaseTurnsTheCurveOff) {
    OscillographModel m;
    // The literal spelling and the resource text must both turn the curve off.
    const QString shown[] = {QStringLiteral("No Display"), resText(ids::ChannelNoDisplay)};
    for (const QString& name : shown) {
        m.setChannel(0, name, "10.00", "0.00");
        EXPECT_FALSE(m.curves[0].drawn()) << name.toStdString();
    }
    // A real channel name with a range of 0 to 10 makes the curve drawn again.
    m.setChannel(0, resText(ids::ChannelOutputCurrent), "10.00", "0.00");
    EXPECT_TRUE(m.curves[0].drawn());
}

TEST_F(GraphModelTest, SampleTimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {3723.45, "1:02:03.45"},   {0, "0:00:00.00"},        {59.5, "0:00:59.50"},
        {86399.99, "23:59:59.99"}, {90000.25, "1:00:00.25"}, {36000.05, "10:00:00.05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampleTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
        // Wrapped texts cannot give back their input, so only times below one day are parsed back.
        if (c.seconds < 86400) {
            EXPECT_NEAR(parseSampleTime(QString::fromLatin1(c.text)).value_or(-1), c.seconds, 0.001)
                << c.text;
        }
    }
    // Texts with fewer than three fields or letters in any field give no value.
    for (const char* bad : {"", "12", "1:02", "x:02:03.45", "1:02:zz", "1:ab:03.4"})
        EXPECT_FALSE(parseSampleTime(QString::fromLatin1(bad))) << bad;
    // The axis text pads hours to two digits and shows milliseconds with three, so 30 ms becomes
    // .030.
    EXPECT_EQ(axisTimeText(QTime(9, 5, 7, 30)), "09:05:07.030");
}

TEST_F(GraphModelTest, DialogEditRules) {
    struct Case {
        const char* typed;
        std::optional<QString> kept;
    };
    const Case cases[] = {
        {"12.5", "12.5"},   {"12.345", "12.34"},
        {"65535", "65535"}, {"65536", {}},
        {"1.2.3", {}},      {"-1", {}},
        {"1e3", {}},        {"", ""},
        {".", "."},         {"65535.00", "65535.00"},
        {"65535.01", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rangeEditText(QString::fromLatin1(c.typed)), c.kept) << c.typed;

    ChannelSetting s[4];
    for (ChannelSetting& c : s)
        c = {0, {}, "10.00", "0.00"};
    // -1 means every curve has a lower bound below its upper bound.
    EXPECT_EQ(firstCurveWithEmptyRange(s), -1);
    // Curve 2's lower bound 10 equals its upper 10.00, an empty range, so curve 2 is reported.
    s[2].lower = "10";
    s[3].upper = "1";
    EXPECT_EQ(firstCurveWithEmptyRange(s), 2) << "yellow, green, red, blue in turn";

    // Only plain unsigned whole numbers are taken; an empty text counts as 0, and signs or
    // decimals are refused.
    const std::pair<const char*, std::optional<int>> times[] = {{"30", 30}, {"", 0},   {"3.5", {}},
                                                                {"-2", {}}, {"x", {}}, {"+4", {}}};
    for (const auto& [text, value] : times)
        EXPECT_EQ(timeEditValue(QString::fromLatin1(text)), value) << text;
}

TEST_F(GraphModelTest, ARecordingRunsOnPastMidnight) {
    OscillographModel m;
    // 23:59:50 is 86390 seconds of the day.
    m.startRecording(QTime(23, 59, 50));
    for (int k = 0; k <= 200; ++k) { // 23:59:50 … 00:00:10 on the clock
        // The clock wraps at 86400, so from k = 100 onward it reads from 0 upward again.
        const double clock = std::fmod(86390 + k / 10.0, 86400);
        // continuedTime turns the wrapped clock into a time that keeps rising, so the stored span
        // is 20 s rather than negative.
        const double t = m.continuedTime(clock);
        m.noteReadings(t, raw(k));
        m.plotReadings(t, raw(k));
    }
    EXPECT_EQ(m.curves[0].times.size(), 201u);
    EXPECT_NEAR(m.curves[0].times.back() - m.curves[0].times.front(), 20, 1e-6);
    EXPECT_FALSE(m.spanExceedsWindow());
    // The last stored time is 86410 s, which the text wraps to ten seconds past midnight.
    EXPECT_EQ(sampleTimeText(m.sampleTimes.back()), "0:00:10.00");
}
