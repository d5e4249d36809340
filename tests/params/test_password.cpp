// The parameter password: the dialogs' checks and the set, change and remove commands
// against a simulated drive, whose 13-07 unlocks on the current password and takes a new one
// written twice in a row.
#include "params/GroupWriter.h"
#include "params/Password.h"
#include "params/RowWriter.h"
#include "resources/StringIds.h"
#include "support/TransferTestSupport.h"

using namespace kvd;
using namespace kvdtest;
using Frames = std::vector<std::string>;

namespace {

// The dialogs as a user fills them: each call takes the next planned texts; no plan is
// Cancel. Counts the dialogs shown.
class ScriptedPasswords : public PasswordInput {
public:
    // Answers dialog 259, the one the set command shows when the drive has no password: it runs
    // the show hook, counts the showing, then hands out the next planned text, or Cancel once the
    // plan is empty.
    std::optional<QString> newPassword() override {
        shown();
        ++shown259;
        return take(new259);
    }
    // Answers dialog 263, the current password the remove command asks for before it unlocks.
    std::optional<QString> currentPassword() override {
        shown();
        ++shown263;
        return take(current263);
    }
    // Answers dialog 279, which the set command shows instead of 259 once the drive already has a
    // password; it gives the old and the new text together.
    std::optional<PasswordChange> changePassword() override {
        shown();
        ++shown279;
        return take(change279);
    }
    // Each queue is used front first, one entry per showing; a queued nullopt cancels just as an
    // empty queue does, so a plan can accept one dialog and cancel a later one.
    std::deque<std::optional<QString>> new259, current263;
    std::deque<std::optional<PasswordChange>> change279;
    // Counted before the answer is taken, so a cancelled dialog still counts:
    // CancelEndsWithNothingWritten expects one showing of 259 although it was cancelled.
    int shown259 = 0, shown263 = 0, shown279 = 0;
    std::function<void()> onShow; // runs as a dialog opens

private:
    // The hook runs before the plan is read, so a fault it sets on the simulated drive hits the
    // first request after the drive already answered the state read.
    void shown() {
        if (onShow)
            onShow();
    }
    // Returns the front entry and drops it, so every planned answer is used exactly once; with
    // nothing planned it returns nullopt.
    template <class T> static std::optional<T> take(std::deque<std::optional<T>>& q) {
        if (q.empty())
            return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

class PasswordTest : public TransferFixture {
protected:
    // Opens the simulated line, then drains the frames that produced, so each test's expected
    // frames start with the command's own first request.
    void SetUp() override {
        startLine();
        traffic->take();
    }
    // Both commands share the fixture's state, prompter, station dialog and the scripted input;
    // which password dialog they show follows the drive's state read, R 0D07.
    PasswordResult set() { return setPasswordCommand(state, prompter, stations, input); }
    PasswordResult remove() { return removePasswordCommand(state, prompter, stations, input); }
    // Locked means register 0x0D07 of the simulated station reads 2; the read result is
    // dereferenced without a check, so the register must exist.
    bool locked() { return *station().readRegister(0x0D07) == 2; }

    ScriptedPasswords input;
};

} // namespace

TEST(PasswordChecks, DialogsCheckInTheirOrder) {
    struct Case {
        const char* password;
        const char* repeat;
        int set259;    // dialog 259: repeat, range, digits
        int change279; // dialog 279: range, digits, repeat
    };
    // In the rows with two faults set259 and change279 differ: for 70000 and 1 dialog 259 checks
    // the repeat first and reports RepeatPasswordDiffers, while 279 checks the range first and
    // reports BeyondRange.
    const Case cases[] = {
        {"", "", 0, 0}, // empty stands for 0
        {"1234", "1234", 0, 0},
        {"65535", "65535", 0, 0},
        {"65536", "65536", ids::BeyondRange, ids::BeyondRange},
        {"99999999999999999999", "99999999999999999999", ids::BeyondRange, ids::BeyondRange},
        {"12a", "12a", ids::PasswordNotDecimal, ids::PasswordNotDecimal},
        {"a", "a", ids::PasswordNotDecimal, ids::PasswordNotDecimal},
        {"-1", "-1", ids::PasswordNotDecimal, ids::PasswordNotDecimal},
        {" 12", " 12", ids::PasswordNotDecimal, ids::PasswordNotDecimal},
        {"1234", "1235", ids::RepeatPasswordDiffers, ids::RepeatPasswordDiffers},
        // Which check speaks first shows when two fail at once.
        {"70000", "1", ids::RepeatPasswordDiffers, ids::BeyondRange},
        {"1x", "2", ids::RepeatPasswordDiffers, ids::PasswordNotDecimal},
        {"70000x", "70000x", ids::BeyondRange, ids::BeyondRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.repeat);
        const QString p = QString::fromLatin1(c.password), r = QString::fromLatin1(c.repeat);
        EXPECT_EQ(checkNewPassword(p, r), c.set259);
        EXPECT_EQ(checkChangedPassword(p, r), c.change279);
        // checkPasswordText checks a single text with no repeat, so it is compared only where both
        // texts match; its answer then equals dialog 259's.
        if (p == r) {
            EXPECT_EQ(checkPasswordText(p), c.set259);
        }
    }
    // An empty text is worth 0 and leading zeros drop, so 00042 becomes 42.
    EXPECT_EQ(passwordValue(QString()), 0);
    EXPECT_EQ(passwordValue(QStringLiteral("65535")), 65535);
    EXPECT_EQ(passwordValue(QStringLiteral("00042")), 42);
}

TEST_F(PasswordTest, SetWritesTwiceThenWritesAreRefused) {
    input.new259 = {QStringLiteral("1234")};
    EXPECT_EQ(set(), PasswordResult::Done);
    // The drive's state is read once, then the new password goes out twice in a row as two single
    // writes, with no read after them.
    EXPECT_EQ(traffic->take(), (Frames{"R 0D07 1", "S 0D07 1234", "S 0D07 1234"}));
    EXPECT_TRUE(prompter.messages.empty());
    // Only the station choice comes from the stations helper; dialog 259 comes from the scripted
    // input.
    EXPECT_EQ(stations.dialogs, std::vector<int>{ids::DialogStationSelect});
    EXPECT_TRUE(locked());

    // The Write command and the row button now refuse the station.
    TransferContext c = context();
    // Three ways into a write stop on the locked station: the Write command, the page's transmit
    // preparation and a single row write, each showing StationHasPassword once, hence the three
    // ids below.
    EXPECT_FALSE(writeCommand(c, project()));
    PageContext pc{state, project(), prompter, stations, [](int) {}};
    EXPECT_FALSE(prepareTransmit(pc));
    RowCache cache;
    EXPECT_EQ(writeRow(pc, allPages().front(), 0, RowInput{std::string("0"), [] {}, {}}, cache),
              RowWriteResult::Stopped);
    EXPECT_EQ(prompter.messageIds(),
              (std::vector<int>{ids::StationHasPassword, ids::StationHasPassword,
                                ids::StationHasPassword}));
    // writesOf keeps only the write frames of the traffic; none may appear once the station is
    // locked.
    EXPECT_TRUE(writesOf(traffic->take()).empty());
}

TEST_F(PasswordTest, ChangeUnlocksWithTheOldPasswordFirst) {
    // Starting locked with 1111 sends set down the change path through dialog 279.
    station().setPassword(1111);
    input.change279 = {PasswordChange{QStringLiteral("1111"), QStringLiteral("2222")}};
    EXPECT_EQ(set(), PasswordResult::Done);
    EXPECT_EQ(input.shown259, 0);
    // The old password is written first to unlock, the state read again to see that it took, and
    // only then the new one written twice.
    EXPECT_EQ(traffic->take(),
              (Frames{"R 0D07 1", "S 0D07 1111", "R 0D07 1", "S 0D07 2222", "S 0D07 2222"}));
    EXPECT_TRUE(prompter.messages.empty());
    // The new password is the one that unlocks now.
    input.current263 = {QStringLiteral("1111")};
    EXPECT_EQ(remove(), PasswordResult::Failed);
    input.current263 = {QStringLiteral("2222")};
    EXPECT_EQ(remove(), PasswordResult::Done);
    EXPECT_FALSE(locked());
}

TEST_F(PasswordTest, ChangeWithAWrongOldPasswordWritesNoNewOne) {
    station().setPassword(1111);
    input.change279 = {PasswordChange{QStringLiteral("9999"), QStringLiteral("2222")}};
    EXPECT_EQ(set(), PasswordResult::Failed);
    // After the wrong old password the re-read still shows the lock, so the command stops: no S
    // 0D07 2222 follows, and DisablePasswordError is shown.
    EXPECT_EQ(traffic->take(), (Frames{"R 0D07 1", "S 0D07 9999", "R 0D07 1"}));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::DisablePasswordError});
    EXPECT_TRUE(locked());
}

TEST_F(PasswordTest, RemoveTakesTheCurrentPassword) {
    struct Case {
        const char* typed;
        PasswordResult result;
        std::vector<int> messages;
        bool lockedAfter;
    };
    const Case cases[] = {
        {"4321", PasswordResult::Done, {}, false},
        {"4320", PasswordResult::Failed, {ids::DisablePasswordError}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case relocks with 4321 and clears the messages, so the cases share only the line;
        // traffic->take returns just this case's frames.
        station().setPassword(4321);
        prompter.messages.clear();
        input.current263 = {QString::fromLatin1(c.typed)};
        EXPECT_EQ(remove(), c.result);
        EXPECT_EQ(traffic->take(),
                  (Frames{"R 0D07 1", "S 0D07 " + std::string(c.typed), "R 0D07 1"}));
        EXPECT_EQ(prompter.messageIds(), c.messages);
        EXPECT_EQ(locked(), c.lockedAfter);
    }
}

TEST_F(PasswordTest, RemoveWithoutPasswordSendsNothing) {
    // With no password set remove stops after the state read: no dialog 263, only
    // StationHasNoPassword.
    EXPECT_EQ(remove(), PasswordResult::Failed);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::StationHasNoPassword});
    EXPECT_EQ(input.shown263, 0);
    EXPECT_EQ(traffic->take(), Frames{"R 0D07 1"});
}

TEST_F(PasswordTest, CancelEndsWithNothingWritten) {
    // Only the first station choice is planned as Cancel; the commands after it reach their
    // password dialogs, and with nothing planned each of those cancels.
    stations.answers = {std::nullopt};
    EXPECT_EQ(set(), PasswordResult::Cancelled);
    EXPECT_EQ(set(), PasswordResult::Cancelled); // dialog 259 cancelled
    EXPECT_EQ(input.shown259, 1);
    // A set password switches set to dialog 279, while remove uses 263.
    station().setPassword(7);
    EXPECT_EQ(set(), PasswordResult::Cancelled);    // dialog 279
    EXPECT_EQ(remove(), PasswordResult::Cancelled); // dialog 263
    EXPECT_EQ(input.shown279, 1);
    EXPECT_EQ(input.shown263, 1);
    EXPECT_TRUE(writesOf(traffic->take()).empty());
    EXPECT_TRUE(prompter.messages.empty());
}

// A drive that fails the write: its link message, or the command's own message for a reply
// that is not the write's echo; nothing after it is sent. The fault starts while the dialog
// is open, after the drive answered the state read.
TEST_F(PasswordTest, FailedWritesShowTheirMessage) {
    struct Case {
        const char* name;
        sim::FaultMode fault;
        bool change; // a password is set: the change unlocks first
        int message;
    };
    const Case cases[] = {
        {"set, bad CRC", sim::FaultMode::BadCrc, false, ids::CrcParityError},
        {"set, wrong function", sim::FaultMode::BadFunction, false, ids::SetPasswordFailure},
        {"change, bad CRC", sim::FaultMode::BadCrc, true, ids::CrcParityError},
        {"change, wrong function", sim::FaultMode::BadFunction, true, ids::DisablePasswordError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station().clearFaults();
        // The change cases start locked with 5, so set goes through dialog 279 and unlocks with 5
        // first; the others start without a password and use dialog 259.
        station().setPassword(c.change ? std::optional<std::uint16_t>(5) : std::nullopt);
        prompter.messages.clear();
        traffic->take();
        // Both plans are filled because c.change decides which of the two dialogs is shown.
        input.new259 = {QStringLiteral("1")};
        input.change279 = {PasswordChange{QStringLiteral("5"), QStringLiteral("1")}};
        // The fault is set as the dialog opens, after the state read was answered, so the first
        // write is the request that fails.
        input.onShow = [&] { station().setFault(c.fault); };
        EXPECT_EQ(set(), PasswordResult::Failed);
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{c.message});
        // Nothing follows the failed write; on the change path not even the confirming state read.
        EXPECT_EQ(traffic->take(), (Frames{"R 0D07 1", c.change ? "S 0D07 5" : "S 0D07 1"}));
    }
    // The hook captures c by reference, so it is cleared once the loop ends and the case it points
    // at is gone.
    input.onShow = nullptr;
    station().clearFaults();
}

TEST_F(PasswordTest, SilentDriveTimesOut) {
    input.new259 = {QStringLiteral("1")};
    // The line goes silent once the dialog opens, so the first write times out and the drive stays
    // unlocked.
    input.onShow = [&] { silentFromTheStart(); };
    EXPECT_EQ(set(), PasswordResult::Failed);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::TimeOut});
    EXPECT_FALSE(locked());
}
