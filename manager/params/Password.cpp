#include "params/Password.h"

#include "link/ModbusRtu.h"
#include "params/DriveChecks.h"
#include "resources/StringIds.h"

#include <vector>

namespace kvd {
namespace {

constexpr std::uint16_t kPasswordRegister = 0x0D07; // 13-07
constexpr int kPasswordLimit = 65536;

// The number the leading digits give, as far as it matters: anything from the limit up
// counts as the limit, so a long run of digits cannot overflow. A text without leading
// digits is 0 (the digits check refuses it afterwards).
int leadingValue(const QString& text) {
    int v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        v = std::min(v * 10 + (c.unicode() - u'0'), kPasswordLimit);
    }
    return v;
}

bool digitsOnly(const QString& text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

enum class WriteOutcome { Ok, LinkFailed, WrongFunction };

// One paced 0x06 write of 13-07; a failed exchange shows its link message here.
WriteOutcome writePassword(AppState& state, Prompter& prompter, int station, std::uint16_t value) {
    if (!state.link) {
        prompter.message(rtu::linkErrorMessage(LinkCommError));
        return WriteOutcome::LinkFailed;
    }
    const auto request =
        rtu::writeSingleRequest(static_cast<std::uint8_t>(station), kPasswordRegister, value);
    std::vector<std::uint8_t> reply(rtu::writeReplyLength());
    const int r = state.link->PacedCommandSend(request.data(), static_cast<int>(request.size()),
                                               reply.data(), static_cast<int>(reply.size()));
    if (r != LinkOk) {
        prompter.message(rtu::linkErrorMessage(static_cast<LinkError>(r)));
        return WriteOutcome::LinkFailed;
    }
    return reply[1] == rtu::kWriteSingle ? WriteOutcome::Ok : WriteOutcome::WrongFunction;
}

// A new password is taken by the drive when it arrives twice in a row.
PasswordResult writeNewPassword(AppState& state, Prompter& prompter, int station,
                                std::uint16_t value) {
    for (int k = 0; k < 2; ++k) {
        switch (writePassword(state, prompter, station, value)) {
        case WriteOutcome::Ok:
            break;
        case WriteOutcome::LinkFailed:
            return PasswordResult::Failed;
        case WriteOutcome::WrongFunction:
            prompter.message(ids::SetPasswordFailure);
            return PasswordResult::Failed;
        }
    }
    return PasswordResult::Done;
}

// Writes the present password once to unlock the drive, then reads the lock state again:
// true when the drive took it. A reply with another function shows `wrongFunctionMessage`; a
// drive still locked shows 61521 (the password was wrong).
bool unlock(AppState& state, Prompter& prompter, int station, std::uint16_t value,
            int wrongFunctionMessage) {
    switch (writePassword(state, prompter, station, value)) {
    case WriteOutcome::Ok:
        break;
    case WriteOutcome::LinkFailed:
        return false;
    case WriteOutcome::WrongFunction:
        prompter.message(wrongFunctionMessage);
        return false;
    }
    const auto stillLocked = checkPasswordState(state, prompter, station);
    if (!stillLocked)
        return false;
    if (*stillLocked) {
        prompter.message(ids::DisablePasswordError);
        return false;
    }
    return true;
}

std::optional<int> chooseStation(AppState& state, StationChooser& stations) {
    return stations.chooseStation(ids::DialogStationSelect, state.stations);
}

} // namespace

int checkPasswordText(const QString& password) {
    if (leadingValue(password) >= kPasswordLimit)
        return ids::BeyondRange;
    if (!digitsOnly(password))
        return ids::PasswordNotDecimal;
    return 0;
}

int checkNewPassword(const QString& password, const QString& repeat) {
    if (password != repeat)
        return ids::RepeatPasswordDiffers;
    return checkPasswordText(password);
}

int checkChangedPassword(const QString& newPassword, const QString& repeat) {
    if (const int id = checkPasswordText(newPassword))
        return id;
    if (newPassword != repeat)
        return ids::RepeatPasswordDiffers;
    return checkPasswordText(repeat);
}

std::uint16_t passwordValue(const QString& text) {
    return static_cast<std::uint16_t>(std::min(leadingValue(text), kPasswordLimit - 1));
}

PasswordResult setPasswordCommand(AppState& state, Prompter& prompter, StationChooser& stations,
                                  PasswordInput& input) {
    const auto station = chooseStation(state, stations);
    if (!station)
        return PasswordResult::Cancelled;
    const auto locked = checkPasswordState(state, prompter, *station);
    if (!locked)
        return PasswordResult::Failed;
    if (!*locked) {
        const auto password = input.newPassword();
        if (!password)
            return PasswordResult::Cancelled;
        return writeNewPassword(state, prompter, *station, passwordValue(*password));
    }

    const auto change = input.changePassword();
    if (!change)
        return PasswordResult::Cancelled;
    // A wrong old password leaves the drive locked: the new one must not reach it.
    if (!unlock(state, prompter, *station, passwordValue(change->oldPassword),
                ids::DisablePasswordError))
        return PasswordResult::Failed;
    return writeNewPassword(state, prompter, *station, passwordValue(change->newPassword));
}

PasswordResult removePasswordCommand(AppState& state, Prompter& prompter, StationChooser& stations,
                                     PasswordInput& input) {
    const auto station = chooseStation(state, stations);
    if (!station)
        return PasswordResult::Cancelled;
    const auto locked = checkPasswordState(state, prompter, *station);
    if (!locked)
        return PasswordResult::Failed;
    if (!*locked) {
        prompter.message(ids::StationHasNoPassword);
        return PasswordResult::Failed;
    }
    const auto password = input.currentPassword();
    if (!password)
        return PasswordResult::Cancelled;
    return unlock(state, prompter, *station, passwordValue(*password), ids::SetPasswordFailure)
               ? PasswordResult::Done
               : PasswordResult::Failed;
}

} // namespace kvd
