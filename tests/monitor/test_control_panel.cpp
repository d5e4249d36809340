// The control panel's drive operations against the simulator: the exact requests of the poll,
// the command buttons, the jog buttons and Set, the limit check, and the frequency edit's
// rules.
#include "monitor/ControlPanel.h"
#include "monitor/MonitorPoll.h"
#include "resources/StringIds.h"

#include "monitor/MonitorTestSupport.h"

#include <gtest/gtest.h>

using namespace kvd;
using kvdtest::Frame;
using kvdtest::withCrc;

namespace {

// A read-holding-registers frame for one register at 0x2501, with the register and count sent high
// byte first.
Frame readCommandWord(std::uint8_t station = 1) {
    return withCrc({station, 0x03, 0x25, 0x01, 0x00, 0x01});
}
// A write-single-register frame to 0x2501, with the value high byte first: 0x0011 goes out as 00
// 11.
Frame writeCommandWord(std::uint16_t w, std::uint8_t station = 1) {
    return withCrc({station, 0x06, 0x25, 0x01, static_cast<std::uint8_t>(w >> 8),
                    static_cast<std::uint8_t>(w & 0xFF)});
}
// Reads two registers starting at 0x000C, which Set reads before it writes anything.
const Frame kReadLimits = withCrc({0x01, 0x03, 0x00, 0x0C, 0x00, 0x02});
Frame writeFrequency(std::uint16_t v) {
    return withCrc({0x01, 0x06, 0x25, 0x02, static_cast<std::uint8_t>(v >> 8),
                    static_cast<std::uint8_t>(v & 0xFF)});
}

} // namespace

// frequencyEditText returns the typed text if it is acceptable and otherwise keeps the accepted
// one. Digits beyond two decimals are dropped, so a pasted 12.3456 shows as 12.34. Values above
// 1200.00 are refused: 1200.5 and 1201 are refused while 1200 and 1200.00 pass. A missing leading
// digit, a second point, letters, a sign or an overflowing number are refused. Empty text and a
// trailing point are allowed.
TEST(FrequencyEdit, KeepsTwoDecimalsAndRefusesWhatIsNoFrequency) {
    struct Case {
        const char* accepted;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"12.34", "12.345", "12.34"},
        {"1", "12.3456", "12.34"}, // pasted
        {"50.00", "1200.5", "50.00"},
        {"50.00", "1200", "1200"},
        {"50.00", "1200.00", "1200.00"},
        {"120", "1201", "120"},
        {"5", ".5", "5"},
        {"1.2", "1.2.3", "1.2"},
        {"5", "5a", "5"},
        {"5", "-5", "5"},
        {"5", "99999999999999999999", "5"},
        {"50.00", "", ""},
        {"", "7.", "7."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frequencyEditText(QString::fromLatin1(c.accepted), QString::fromLatin1(c.typed)),
                  QString::fromLatin1(c.shown))
            << c.accepted << " <- " << c.typed;
}

// The text is parsed into integer hundredths, so 0.29 gives exactly 29 where a binary float times
// 100 would come out just below 29. A third decimal is dropped (12.345 gives 1234). Empty text
// gives 0, and anything above 1200.00 or missing a leading digit gives no value.
TEST(FrequencyEdit, HundredthsAreExactNotFloatingPoint) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"50.00", 5000}, {"50.01", 5001},  {"0.29", 29},     {"1.15", 115},
        {"7.", 700},     {"1200", 120000}, {"", 0},          {".5", {}},
        {"1200.01", {}}, {"abc", {}},      {"12.345", 1234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frequencyHundredths(QString::fromLatin1(c.text)), c.value) << c.text;
}

class ControlPanelTest : public kvdtest::LineFixture {};

// Each poll reads only the given station's command word and keeps it. The jog texts follow bit
// 0x10 for forward and bit 0x20 for reverse: 0x0033 has both bits and shows both stop texts.
TEST_F(ControlPanelTest, PollKeepsTheWordAndGivesTheJogTexts) {
    startLine({1, 2});
    ControlPanel panel(state, prompter);
    EXPECT_EQ(panel.commandWord(), ControlPanel::kNoWord);
    struct Case {
        std::uint16_t word;
        int forwardText;
        int reverseText;
    };
    const Case cases[] = {
        {0x0000, ids::JogForward, ids::JogReverse},
        {0x0010, ids::StopJogForward, ids::JogReverse},
        {0x0020, ids::JogForward, ids::StopJogReverse},
        {0x0033, ids::StopJogForward, ids::StopJogReverse},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(station(2).setRegister(runtime::CommandWord, c.word));
        ASSERT_EQ(panel.poll(2), LinkOk);
        EXPECT_EQ(log->take(), std::vector<Frame>{readCommandWord(2)});
        EXPECT_EQ(panel.commandWord(), c.word);
        EXPECT_EQ(panel.jogForwardTextId(), c.forwardText) << c.word;
        EXPECT_EQ(panel.jogReverseTextId(), c.reverseText) << c.word;
    }
    EXPECT_TRUE(prompter.messages.empty());
}

// Each command reads the word and writes it back with one low-byte change. Run sets bit 0 (0x0002
// becomes 0x0003) and Stop clears it. Forward clears bit 1 (0x0003 becomes 0x0001) and Reverse
// sets it. Abnormal gives 0x0004 and FaultReset gives 0x0008 from zero. 0x1230 becomes 0x1231.
TEST_F(ControlPanelTest, CommandButtonsChangeTheLowByteOfTheWordRead) {
    startLine();
    struct Case {
        PanelCommand command;
        std::uint16_t before;
        std::uint16_t written;
    };
    const Case cases[] = {
        {PanelCommand::Run, 0x0002, 0x0003},      {PanelCommand::Stop, 0x0003, 0x0002},
        {PanelCommand::Forward, 0x0003, 0x0001},  {PanelCommand::Reverse, 0x0001, 0x0003},
        {PanelCommand::Abnormal, 0x0000, 0x0004}, {PanelCommand::FaultReset, 0x0000, 0x0008},
        {PanelCommand::Run, 0x1230, 0x1231}, // the high byte goes back as read
    };
    for (const Case& c : cases) {
        station().clearFaults();
        ASSERT_TRUE(station().setRegister(runtime::CommandWord, c.before));
        // Empties the log so that only the frames of this command are compared.
        log->take();
        ControlPanel panel(state, prompter);
        EXPECT_TRUE(panel.command(1, c.command));
        EXPECT_EQ(log->take(), (std::vector<Frame>{readCommandWord(), writeCommandWord(c.written)}))
            << static_cast<int>(c.command);
        // The kept word is the poll's alone.
        EXPECT_EQ(panel.commandWord(), ControlPanel::kNoWord);
    }
    EXPECT_TRUE(prompter.messages.empty());
}

// A poll first keeps 0x0012, then the station's word is cleared and a fault injected. The failed
// read stops the command before any write. The failed poll keeps 0x0012, so the forward text still
// shows stop, since bit 0x10 is set. Set fails at the limits read. Each of the three failures
// reports the message mapped from the fault.
TEST_F(ControlPanelTest, AFailedReadSendsNoWriteAndAFailureKeepsTheWord) {
    struct Case {
        sim::FaultMode mode;
        int message;
    };
    const Case cases[] = {
        {sim::FaultMode::Exception, ids::CommunicationError},
        {sim::FaultMode::BadFunction, ids::CommunicationError},
        {sim::FaultMode::BadCrc, ids::CrcParityError},
        {sim::FaultMode::Silent, ids::TimeOut},
    };
    startLine();
    for (const Case& c : cases) {
        station().clearFaults();
        // silence() shortens the time-out, so it is restored before each case's first poll.
        state.link->setReplyTimeout(kvdtest::kAnswerTimeout);
        ASSERT_TRUE(station().setRegister(runtime::CommandWord, 0x0012));
        ControlPanel panel(state, prompter);
        ASSERT_EQ(panel.poll(1), LinkOk);
        ASSERT_TRUE(station().setRegister(runtime::CommandWord, 0x0000));
        if (c.mode == sim::FaultMode::Silent)
            silence();
        else
            station().setFault(c.mode);
        log->take();
        prompter.clear();
        EXPECT_FALSE(panel.command(1, PanelCommand::Run));
        EXPECT_EQ(log->take(), std::vector<Frame>{readCommandWord()});
        EXPECT_NE(panel.poll(1), LinkOk);
        EXPECT_FALSE(panel.setFrequency(1, QStringLiteral("10")));
        EXPECT_EQ(log->take(), (std::vector<Frame>{readCommandWord(), kReadLimits}));
        EXPECT_EQ(prompter.messageIds(), (std::vector<int>{c.message, c.message, c.message}));
        EXPECT_EQ(panel.commandWord(), 0x0012);
        EXPECT_EQ(panel.jogForwardTextId(), ids::StopJogForward);
    }
}

TEST_F(ControlPanelTest, JogTogglesItsBitInTheLastPolledWord) {
    startLine();
    struct Case {
        std::uint16_t polled;
        JogDirection direction;
        std::uint16_t written;
        int textAfter; // of the toggled button after the next poll
    };
    const Case cases[] = {
        {0x0011, JogDirection::Forward, 0x0001, ids::JogForward},
        {0x0001, JogDirection::Forward, 0x0011, ids::StopJogForward},
        {0x0020, JogDirection::Reverse, 0x0000, ids::JogReverse},
        {0x0000, JogDirection::Reverse, 0x0020, ids::StopJogReverse},
    };
    for (const Case& c : cases) {
        ControlPanel panel(state, prompter);
        ASSERT_TRUE(station().setRegister(runtime::CommandWord, c.polled));
        ASSERT_EQ(panel.poll(1), LinkOk);
        log->take();
        // No fresh read: a change at the drive since the poll is not seen.
        ASSERT_TRUE(station().setRegister(runtime::CommandWord, 0x0000));
        EXPECT_TRUE(panel.jog(1, c.direction));
        EXPECT_EQ(log->take(), std::vector<Frame>{writeCommandWord(c.written)});
        const int before = c.direction == JogDirection::Forward ? panel.jogForwardTextId()
                                                                : panel.jogReverseTextId();
        ASSERT_EQ(panel.poll(1), LinkOk);
        const int after = c.direction == JogDirection::Forward ? panel.jogForwardTextId()
                                                               : panel.jogReverseTextId();
        EXPECT_EQ(after, c.textAfter);
        EXPECT_NE(before, after); // the text changes only with the poll
        ASSERT_TRUE(station().setRegister(runtime::CommandWord, 0x0000));
    }
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ControlPanelTest, JogBeforeAnyPollReadsTheWordFirst) {
    startLine();
    ASSERT_TRUE(station().setRegister(runtime::CommandWord, 0x0001));
    ControlPanel panel(state, prompter);
    // With nothing polled yet, the jog reads the word first, so 0x0001 with the forward bit set
    // becomes 0x0011.
    EXPECT_TRUE(panel.jog(1, JogDirection::Forward));
    EXPECT_EQ(log->take(), (std::vector<Frame>{readCommandWord(), writeCommandWord(0x0011)}));

    ControlPanel unread(state, prompter);
    station().setFault(sim::FaultMode::Exception);
    EXPECT_FALSE(unread.jog(1, JogDirection::Forward));
    EXPECT_EQ(log->take(), std::vector<Frame>{readCommandWord()}); // never 0xFFFF
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::CommunicationError});
}

// Set reads the two limits and writes the value in hundredths only when it lies between lower and
// upper inclusive. With limits 1000..5000, 9.99 gives 999 and is refused, while 10 gives 1000 and
// is sent. 700 gives 70000, above 5000, and is refused.
TEST_F(ControlPanelTest, SetSendsOnlyWithinTheLimits) {
    startLine();
    struct Case {
        std::uint16_t upper;
        std::uint16_t lower;
        const char* text;
        std::optional<std::uint16_t> sent; // none: 61535
    };
    const Case cases[] = {
        {5000, 0, "50.00", 5000}, {5000, 0, "50.01", {}},   {5000, 0, "700", {}},
        {5000, 0, "0", 0},        {5000, 1000, "9.99", {}}, {5000, 1000, "10", 1000},
        {5000, 0, "0.29", 29},    {5000, 0, "", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(station().setRegister(runtime::UpperLimit, c.upper));
        // The lower limit lives in the register right after the upper one, matching the
        // two-register limits read.
        ASSERT_TRUE(station().setRegister(runtime::UpperLimit + 1, c.lower));
        log->take();
        prompter.clear();
        ControlPanel panel(state, prompter);
        EXPECT_EQ(panel.setFrequency(1, QString::fromLatin1(c.text)), c.sent.has_value()) << c.text;
        if (c.sent) {
            EXPECT_EQ(log->take(), (std::vector<Frame>{kReadLimits, writeFrequency(*c.sent)}));
            // After a successful Set, the station's frequency command register holds the value
            // written.
            EXPECT_EQ(word(runtime::FrequencyCommand), *c.sent);
            EXPECT_TRUE(prompter.messages.empty());
        } else {
            EXPECT_EQ(log->take(), std::vector<Frame>{kReadLimits}) << c.text;
            EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::SetFrequencyBeyondLimits});
        }
    }
}
