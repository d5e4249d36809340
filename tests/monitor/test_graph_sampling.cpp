// The graph's sampling against the drive simulator: one paced read of the monitor block a
// tick, the texts and points it gives, and the failures that stop it with the data kept.
#include "drive-sim/Simulator.h"
#include "link/AppState.h"
#include "monitor/GraphSampler.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

using namespace kvd;
using namespace kvdtest;

namespace {

// Runs GraphSampler against a simulated drive at station 3 on a pseudo-terminal, with one call of
// sample standing for one tick. SetUp sets the drive's AVI input to 455 and its ACI input to 120,
// points curves 0 to 2 at the AVI, ACI and PID input channels with 0 to 100 ranges, starts a
// recording at 8:00 and then resets the drive's counters, so requestCount counts only the test's
// own exchanges. Failures come back through the ScriptedPrompter, whose message ids the tests
// compare, and TearDown closes the link before stopping the simulator.
class GraphSamplingTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(startGuiTestApp()); }

    void SetUp() override {
        sim::Options o;
        o.stations = {sim::StationConfig{}};
        o.stations[0].address = 3;
        line = std::make_unique<sim::Simulator>(o);
        ASSERT_TRUE(line->startPty());
        link.setReplyTimeout(kAnswerTimeout);
        ASSERT_NE(link.InitComm(line->devicePath(), 9600, 8, 0, 1.0f, 2048, 2048), 0);
        drive().setInput(sim::Input::Avi, 455);
        drive().setInput(sim::Input::Aci, 120);
        model.setChannel(0, resText(ids::ChannelAviInput), "100.0", "0.0");
        model.setChannel(1, resText(ids::ChannelAciInput), "100.0", "0.0");
        model.setChannel(2, resText(ids::ChannelPidInput), "100.0", "0.0");
        model.startRecording(QTime(8, 0));
        drive().resetCounters();
    }
    void TearDown() override {
        link.Close();
        line->stop();
    }
    sim::StationControl drive() { return line->station(3); }

    std::unique_ptr<sim::Simulator> line;
    SerialLink link;
    ScriptedPrompter prompter;
    GraphSampler sampler{link, prompter};
    OscillographModel model;
};

} // namespace

TEST_F(GraphSamplingTest, EachTickReadsTheBlockOnceIntoTheCurves) {
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(sampler.sample(model, 3, QTime(8, 0, k)));
    // Three ticks give three requests: the whole block is read once a tick, not once per curve.
    EXPECT_EQ(drive().requestCount(), 3u);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(model.curves[0].texts, QStringList({"45.5", "45.5", "45.5"}));
    EXPECT_EQ(model.curves[1].texts, QStringList({"12.0", "12.0", "12.0"}));
    EXPECT_EQ(model.curves[2].texts.value(0), "45.5");
    // Curve 3 is left at No display and still gets a text for every tick, 0.0.
    EXPECT_EQ(model.curves[3].texts.value(0), "0.0");
    // 8:00 is 28800 seconds of the day, plus one second for each tick.
    EXPECT_EQ(model.curves[0].times, (std::deque<double>{28800, 28801, 28802}));
    // 45.5 in a 0 to 100 range is stored as 455 on the plot's 0 to 1000 scale.
    EXPECT_DOUBLE_EQ(model.curves[0].values.back(), 455);
    EXPECT_DOUBLE_EQ(model.curves[1].latest, 12.0);
    EXPECT_EQ(model.curves[0].minRaw, 455);
    EXPECT_EQ(model.curves[0].maxRaw, 455);
    // The raw maximum 455 is turned back into the real 45.5 for display.
    EXPECT_DOUBLE_EQ(model.curves[0].maximumSeen(), 45.5);
    EXPECT_FALSE(model.firstSamplePending);
}

TEST_F(GraphSamplingTest, AFailedExchangeShowsItsMessageAndKeepsTheData) {
    struct Case {
        sim::FaultMode fault;
        int message;
    };
    const Case cases[] = {
        {sim::FaultMode::BadCrc, ids::CrcParityError},
        {sim::FaultMode::BadFunction, ids::CommunicationError},
        {sim::FaultMode::Exception, ids::CommunicationError},
        {sim::FaultMode::Silent, ids::TimeOut},
    };
    for (const Case& c : cases) {
        // Each case restarts the recording and takes one good sample before the fault, so the test
        // can show that sample survives.
        model.startRecording(QTime(8, 0));
        drive().clearFaults();
        ASSERT_TRUE(sampler.sample(model, 3, QTime(8, 0, 1)));
        prompter.clear();
        drive().setFault(c.fault);
        if (c.fault == sim::FaultMode::Silent)
            link.setReplyTimeout(kSilenceTimeout);
        // The failed tick returns false and reports exactly one message, whose id depends on the
        // fault.
        EXPECT_FALSE(sampler.sample(model, 3, QTime(8, 0, 2)));
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{c.message});
        EXPECT_EQ(model.curves[0].times.size(), 1u) << "nothing of the failed sample is drawn";
        EXPECT_EQ(model.curves[0].texts.size(), 1u);
        // The usual timeout is restored so the next case answers at normal speed.
        link.setReplyTimeout(kAnswerTimeout);
    }
}
