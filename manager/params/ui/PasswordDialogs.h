// Dialogs 259 ("Password Set"), 263 ("Password Input") and 279 ("Change Password"): masked
// edits whose OK runs the password checks; a message keeps the dialog open.
#pragma once

#include "core/Prompter.h"
#include "params/Password.h"

#include <QDialog>

#include <vector>

class QLineEdit;

namespace kvd {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `dialogId` is one of the three; messages go to `prompter`.
    PasswordDialog(int dialogId, Prompter& prompter, QWidget* parent = nullptr);

    // The edit with this control id (1485 ... 1490); null if the dialog has none.
    QLineEdit* edit(int controlId) const;
    // The dialog's texts (edits in control order).
    QStringList texts() const;

    // OK: the checks; accepts only when they pass.
    void onOk();

private:
    int dialogId_;
    Prompter& prompter_;
    std::vector<QLineEdit*> edits_;
};

// The three dialogs as the password commands ask for them.
class DialogPasswordInput : public PasswordInput {
public:
    DialogPasswordInput(Prompter& prompter, QWidget* parent)
        : prompter_(prompter), parent_(parent) {}
    std::optional<QString> newPassword() override;
    std::optional<QString> currentPassword() override;
    std::optional<PasswordChange> changePassword() override;

private:
    Prompter& prompter_;
    QWidget* parent_;
};

} // namespace kvd
