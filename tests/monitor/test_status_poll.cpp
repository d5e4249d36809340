// The status monitor's polls: fault table, decoding, texts and lamps, and the exchanges of
// the Status and Terminal pages against the simulator.
#include "monitor/FaultTable.h"
#include "monitor/MonitorPoll.h"
#include "resources/StringIds.h"

#include "monitor/MonitorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kvd;
using kvdtest::Frame;
using kvdtest::withCrc;

// The table has 27 rows. Value 5 falls between rows, and 35 and 0xFFFF lie past the last code, 34;
// all three give an empty code and description, while 0 gives "-".
TEST(FaultTable, LooksUpCodesAndGivesEmptyTextsForUnknownOnes) {
    EXPECT_EQ(faultTable().size(), 27u);
    struct Case {
        std::uint16_t value;
        std::string_view code;
        std::string_view description;
    };
    const Case cases[] = {
        {0, "-", ""},
        {1, "oH", "The inverter is overheated when stopped"},
        {5, "", ""}, // between rows
        {21, "oC-S", "Over-currrent at start"},
        {32, "Err5", "Modification of parameter is not vailable in communication"},
        {34, "Err7", "Parameter conflict"},
        {35, "", ""},
        {0xFFFF, "", ""},
    };
    for (const Case& c : cases) {
        const FaultRow row = lookupFault(c.value);
        EXPECT_EQ(row.code, c.code) << c.value;
        EXPECT_EQ(row.description, c.description) << c.value;
    }
}

TEST(StatusDecode, ValuesBeforeAnyPollReadAsZeros) {
    // A default DriveStatus is the state before any poll. Each value keeps its own precision even
    // at zero: two decimals for frequencies, one for current and voltage, none for the DC bus.
    const StatusTexts t = statusTexts(DriveStatus{});
    EXPECT_EQ(t.setFrequency, "0.00");
    EXPECT_EQ(t.outputFrequency, "0.00");
    EXPECT_EQ(t.outputCurrent, "0.0");
    EXPECT_EQ(t.outputVoltage, "0.0");
    EXPECT_EQ(t.dcBusVoltage, "0");
    EXPECT_EQ(t.faultCode, "-");
    EXPECT_EQ(t.faultDescription, "");
}

TEST(StatusDecode, BlockSkipsTheTerminalWordAndScalesEachValue) {
    // 0x2520 .. 0x2527: status, fault, terminals, set, output, voltage, DC bus, current
    const std::uint16_t words[] = {0x0005, 13, 0x005F, 3000, 1234, 2205, 311, 57};
    const DriveStatus s = decodeStatusBlock(words);
    EXPECT_EQ(s.statusWord, 0x0005);
    EXPECT_EQ(s.faultCode, 13);
    const StatusTexts t = statusTexts(s);
    EXPECT_EQ(t.setFrequency, "30.00");
    EXPECT_EQ(t.outputFrequency, "12.34");
    EXPECT_EQ(t.outputVoltage, "220.5");
    EXPECT_EQ(t.dcBusVoltage, "311");
    EXPECT_EQ(t.outputCurrent, "5.7");
    // Fault 13 maps through the fault table to both a code and a description.
    EXPECT_EQ(t.faultCode, "oL1");
    EXPECT_EQ(t.faultDescription, "Motor overload");
    // A block shorter than eight words decodes to the all-zero default status.
    const std::uint16_t tooFew[] = {1, 2, 3};
    EXPECT_EQ(decodeStatusBlock(tooFew), DriveStatus{});
}

TEST(StatusDecode, LampsOfTheStatusWord) {
    struct Case {
        std::uint16_t word;
        StatusLamps lamps; // ready, fault, stop, run, forward, reverse
    };
    // Bit 0 chooses run over stop, bit 1 chooses reverse over forward, bit 2 lights ready and bit
    // 3 lights fault, so 0x000F turns on ready, fault, run and reverse.
    const Case cases[] = {
        {0x0000, {false, false, true, false, true, false}},
        {0x0001, {false, false, false, true, true, false}},
        {0x0002, {false, false, true, false, false, true}},
        {0x0004, {true, false, true, false, true, false}},
        {0x0008, {false, true, true, false, true, false}},
        {0x000F, {true, true, false, true, false, true}},
        {0xFFF0, {false, false, true, false, true, false}}, // only the low four bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusLamps(c.word), c.lamps) << std::hex << c.word;
}

TEST(StatusDecode, TerminalBitsFiveAndSevenLightNothing) {
    auto lit = [](std::uint16_t word) {
        std::string s;
        for (const TerminalLamp& l : terminalLamps())
            if (terminalLit(word, l))
                s += std::string(l.label) + " ";
        return s;
    };
    // 0x0045 sets bits 0, 2 and 6, giving S1, S3 and R1; bits 5 and 7 never count, so 0x00FF gives
    // six labels.
    EXPECT_EQ(lit(0x00A0), "");
    EXPECT_EQ(lit(0x00FF), "S1 S2 S3 S4 S5 R1 ");
    EXPECT_EQ(lit(0x0045), "S1 S3 R1 ");
}

// This empty subclass gives the suite its own name over the shared line fixture.
class StatusPollTest : public kvdtest::LineFixture {};

TEST_F(StatusPollTest, StatusPageReadsTheBlockOfEightAndDecodesIt) {
    // The line has stations 1 and 3; polling station 3 sends a single read of eight registers from
    // 0x2520, addressed to 3.
    startLine({1, 3});
    ASSERT_TRUE(station(3).setRegister(runtime::FrequencyCommand, 2500));
    // Tripping with 13 sets the fault bit and the fault code that the decode must carry through.
    station(3).trip(13);
    StatusPoll poll(state, prompter);
    ASSERT_EQ(poll.poll(3), LinkOk);
    EXPECT_EQ(log->take(), std::vector<Frame>{withCrc({0x03, 0x03, 0x25, 0x20, 0x00, 0x08})});
    EXPECT_EQ(poll.status().statusWord, word(runtime::StatusWord, 3));
    EXPECT_TRUE(poll.status().statusWord & statusbit::Fault);
    EXPECT_EQ(poll.status().faultCode, 13);
    // DriveStatus keeps the raw register words; scaling happens only when statusTexts builds the
    // texts.
    EXPECT_EQ(poll.status().setFrequency, word(0x2523, 3));
    EXPECT_EQ(poll.status().dcBusVoltage, word(0x2526, 3));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(StatusPollTest, TerminalPageReadsOneWord) {
    startLine();
    station().setInput(sim::Input::Terminals, 0x15);
    TerminalPoll poll(state, prompter);
    ASSERT_EQ(poll.poll(1), LinkOk);
    EXPECT_EQ(log->take(), std::vector<Frame>{withCrc({0x01, 0x03, 0x25, 0x22, 0x00, 0x01})});
    // The mask limits the comparison to the five bits set through the terminal input; 0x15 is bits
    // 0, 2 and 4.
    EXPECT_EQ(poll.terminalWord() & 0x1F, 0x15);
}

TEST_F(StatusPollTest, AFailedPollShowsOneMessageAndKeepsTheLastValues) {
    struct Case {
        sim::FaultMode mode;
        int message;
    };
    const Case cases[] = {
        {sim::FaultMode::BadCrc, ids::CrcParityError},
        {sim::FaultMode::Exception, ids::CommunicationError},
        {sim::FaultMode::BadFunction, ids::CommunicationError},
        {sim::FaultMode::Silent, ids::TimeOut},
    };
    startLine();
    station().setInput(sim::Input::Terminals, 0x03);
    for (const Case& c : cases) {
        station().clearFaults();
        state.link->setReplyTimeout(kvdtest::kAnswerTimeout);
        // Fault 9 gives the good polls a non-zero fault code, which the failed polls must then
        // keep.
        station().trip(9);
        StatusPoll status(state, prompter);
        TerminalPoll terminals(state, prompter);
        ASSERT_EQ(status.poll(1), LinkOk);
        ASSERT_EQ(terminals.poll(1), LinkOk);
        const DriveStatus before = status.status();
        station().clearFaults(); // the trip goes: a good poll would now read fault 0
        // The silent case cuts the replies with silence() rather than a fault mode; each case
        // expects one message id.
        if (c.mode == sim::FaultMode::Silent)
            silence();
        else
            station().setFault(c.mode);
        prompter.clear();
        EXPECT_NE(status.poll(1), LinkOk);
        EXPECT_NE(terminals.poll(1), LinkOk);
        // Each failed poll shows its own message, so the two polls give two identical ids.
        EXPECT_EQ(prompter.messageIds(), (std::vector<int>{c.message, c.message}));
        EXPECT_EQ(status.status(), before);
        EXPECT_EQ(terminals.terminalWord() & 0x1F, 0x03);
    }
}

TEST_F(StatusPollTest, NoStationSendsNothing) {
    startLine();
    StatusPoll poll(state, prompter);
    // Station 0 is refused before any frame is sent: the message is NoStationToPoll, the log stays
    // empty and the status keeps its default.
    EXPECT_NE(poll.poll(0), LinkOk);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::NoStationToPoll});
    EXPECT_TRUE(log->take().empty());
    EXPECT_EQ(poll.status(), DriveStatus{});
}
