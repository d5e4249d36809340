// Replies that come after their time-out, a stop in the middle of an exchange, and two
// programs on one port: a late reply is never taken for the answer to a later request.
// Against the drive simulator on a pseudo-terminal and on loopback TCP.
#include "drive-sim/Simulator.h"
#include "link/Exchange.h"
#include "link/SerialLink.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

using namespace kvd;
using namespace std::chrono_literals;

namespace {

enum class Line { Pty, Tcp };

// Station 1 is slowed down by each test; station 2 answers at once. Their model codes and
// versions differ, so a reply taken for the wrong request shows in the words.
class LateReply : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        sim::Options o;
        o.stations = {drive(1, 1205, 1100), drive(2, 401, 1234)};
        line = std::make_unique<sim::Simulator>(o);
        if (GetParam() == Line::Tcp)
            ASSERT_TRUE(line->startTcp("127.0.0.1", 0));
        else
            ASSERT_TRUE(line->startPty());
    }

    static sim::StationConfig drive(int address, int model, std::uint16_t version) {
        sim::StationConfig c;
        c.address = address;
        c.modelCode = model;
        c.version = version;
        return c;
    }

    std::unique_ptr<SerialLink> open(std::chrono::milliseconds timeout) {
        auto link = std::make_unique<SerialLink>();
        link->setReplyTimeout(timeout);
        std::string port = line->devicePath();
        if (GetParam() == Line::Tcp) {
            link->setTcpPeer("127.0.0.1", line->tcpPort());
            port = "TCPIP";
        }
        EXPECT_NE(link->InitComm(port, 19200, 8, 0, 2.0f, 2048, 2048), 0) << link->lastError();
        return link;
    }

    // Waits (boundedly) until station 1 has received `count` requests.
    bool station1Heard(std::uint64_t count) {
        const auto giveUp = Clock::now() + kvdtest::kAnswerTimeout;
        while (line->station(1).requestCount() < count) {
            if (Clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // A reply that misses its time-out but comes well before a second one has passed: a
    // second on either side, for a busy machine.
    static constexpr std::chrono::milliseconds kShortTimeout{1500};
    static constexpr int kLateBy = 2000;

    std::unique_ptr<sim::Simulator> line;
};

TEST_P(LateReply, TheRequestAfterATimeOutGetsItsOwnReply) {
    line->station(1).setDelay(kLateBy);
    auto link = open(kShortTimeout);
    std::vector<std::uint16_t> words;
    EXPECT_EQ(readRegisters(*link, 1, 0x0D00, 1, words), LinkTimeout); // 1205 is on its way

    link->setReplyTimeout(kvdtest::kAnswerTimeout);
    ASSERT_EQ(readRegisters(*link, 2, 0x0D01, 1, words), LinkOk);
    EXPECT_EQ(words, std::vector<std::uint16_t>{1234});
    ASSERT_EQ(readRegisters(*link, 2, 0x0D00, 1, words), LinkOk);
    EXPECT_EQ(words, std::vector<std::uint16_t>{401});
}

TEST_P(LateReply, AStopLetsTheExchangeInFlightFinishAndSendsNothingMore) {
    line->station(1).setDelay(300);
    auto link = open(kvdtest::kAnswerTimeout);
    LinkStop stop;
    link->setStop(&stop);
    auto inFlight = std::async(std::launch::async, [&] {
        std::vector<std::uint16_t> words;
        const LinkError e = readRegisters(*link, 1, 0x0D01, 1, words);
        return std::make_pair(e, words);
    });
    ASSERT_TRUE(station1Heard(1));
    stop.requested = SIGINT;

    const auto [result, words] = inFlight.get();
    EXPECT_EQ(result, LinkOk);
    EXPECT_EQ(words, std::vector<std::uint16_t>{1100});
    EXPECT_FALSE(stop.refused);

    std::vector<std::uint16_t> more;
    EXPECT_EQ(readRegisters(*link, 2, 0x0D01, 1, more), LinkCommError);
    EXPECT_TRUE(stop.refused);
    EXPECT_EQ(line->station(2).requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, LateReply, ::testing::Values(Line::Pty, Line::Tcp),
                         [](const auto& info) { return info.param == Line::Pty ? "Pty" : "Tcp"; });

// A serial port is one program's at a time: the next one meets neither the earlier one's
// requests nor their late replies.
class PortOwner : public LateReply {};

TEST_P(PortOwner, AStoppedProgramLeavesNoLateReplyForTheNext) {
    line->station(1).setDelay(kLateBy);
    auto first = open(kShortTimeout);
    LinkStop stop;
    first->setStop(&stop);
    std::vector<std::uint16_t> words;
    EXPECT_EQ(readRegisters(*first, 1, 0x0D00, 1, words), LinkTimeout);
    stop.requested = SIGTERM;
    first->Close(); // gives the late reply its chance

    auto next = open(kvdtest::kAnswerTimeout);
    ASSERT_EQ(readRegisters(*next, 2, 0x0D01, 1, words), LinkOk);
    EXPECT_EQ(words, std::vector<std::uint16_t>{1234});
}

TEST_P(PortOwner, ASecondOpenWaitsForTheFirstProgramAndThenGivesUp) {
    auto first = open(kvdtest::kAnswerTimeout);
    SerialLink second;
    second.setReplyTimeout(1ms); // waits for the port a second
    std::string note;
    second.setFailureNote([&note](const std::string& n) { note = n; });
    EXPECT_EQ(second.InitComm(line->devicePath(), 19200, 8, 0, 2.0f, 2048, 2048), 0);
    EXPECT_NE(second.lastError().find("in use by another program"), std::string::npos)
        << second.lastError();
    EXPECT_EQ(note, second.lastError());

    first->Close();
    EXPECT_NE(second.InitComm(line->devicePath(), 19200, 8, 0, 2.0f, 2048, 2048), 0)
        << second.lastError();
}

INSTANTIATE_TEST_SUITE_P(Pty, PortOwner, ::testing::Values(Line::Pty),
                         [](const auto&) { return "Pty"; });

} // namespace
