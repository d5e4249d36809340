// The parameter password in 13-07: the checks of the password dialogs and the two commands
// that set or change it and remove it. No widgets: the dialogs and the command line hand
// in the typed texts through a PasswordInput, and every message goes to the Prompter.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "params/TransferHost.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kvd {

// The checks of the dialogs, in their order. Each returns the string id of the message to
// show (the dialog then stays open), or 0 when the texts pass. An empty text passes and
// stands for the password 0.
// Dialog 259 ("Password Set"): repeat equal (61550), below 65536 (61460), digits (61552).
int checkNewPassword(const QString& password, const QString& repeat);
// Dialog 263 ("Password Input"): below 65536 (61460), digits (61552).
int checkPasswordText(const QString& password);
// Dialog 279 ("Change Password"): the new one below 65536 and digits, then new and repeat
// equal and the repeat checked the same way. The old password is the drive's to judge.
int checkChangedPassword(const QString& newPassword, const QString& repeat);

// The value a checked text stands for (empty: 0).
std::uint16_t passwordValue(const QString& text);

struct PasswordChange {
    QString oldPassword;
    QString newPassword;
};

// The three dialogs. Each returns the texts once they pass their checks; nothing when the
// user cancels (or, without a dialog, when the texts did not pass: the message is shown).
class PasswordInput {
public:
    virtual ~PasswordInput() = default;
    virtual std::optional<QString> newPassword() = 0;           // 259
    virtual std::optional<QString> currentPassword() = 0;       // 263
    virtual std::optional<PasswordChange> changePassword() = 0; // 279
};

enum class PasswordResult {
    Done,      // set, changed or removed; no message
    Cancelled, // a dialog was cancelled; nothing sent after it
    Failed,    // the message has been shown
};

// Command 32794: Station Select, the drive's password state, then dialog 259 (no password
// yet: the new one is written twice) or dialog 279 (unlock with the old one, check, then the
// new one twice).
PasswordResult setPasswordCommand(AppState& state, Prompter& prompter, StationChooser& stations,
                                  PasswordInput& input);
// Command 32795: Station Select, the password state (none: 61553, nothing sent), dialog 263,
// the typed password written once, then the state again.
PasswordResult removePasswordCommand(AppState& state, Prompter& prompter, StationChooser& stations,
                                     PasswordInput& input);

} // namespace kvd
