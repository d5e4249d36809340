/*
 * Builds the three password dialogs from one class: the dialog id decides how many masked edits
 * there are, their control ids and which check OK runs. Texts come from the resource library by
 * dialog and control id. DialogPasswordInput runs one modal dialog per request and returns the
 * entered texts, or nothing when the dialog is cancelled.
 */
#include "params/ui/PasswordDialogs.h"

#include "core/ResourceLibrary.h"
#include "resources/StringIds.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvd {
namespace {

constexpr int kChangeGroup = 1491;
// The change dialog's edits take at most five characters, as many as 65535 has.
constexpr int kChangeMaxLength = 5;

// The set dialog has two edits and the input dialog one; any other id, including the change
// dialog, gets three.
std::vector<int> editIds(int dialogId) {
    switch (dialogId) {
    case ids::DialogPasswordSet:
        return {1485, 1486};
    case ids::DialogPasswordInput:
        return {1487};
    default:
        return {1488, 1489, 1490};
    }
}

} // namespace

PasswordDialog::PasswordDialog(int dialogId, Prompter& prompter, QWidget* parent)
    : QDialog(parent), dialogId_(dialogId), prompter_(prompter) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    setObjectName(QStringLiteral("dialog%1").arg(dialogId));
    setWindowTitle(r.dialogText(dialogId, 0));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const int id : editIds(dialogId)) {
        auto* e = new QLineEdit(this);
        // The control id used as object name is what edit() searches for.
        e->setObjectName(QString::number(id));
        e->setEchoMode(QLineEdit::Password);
        if (dialogId == ids::DialogChangePassword)
            e->setMaxLength(kChangeMaxLength);
        form->addRow(r.dialogText(dialogId, static_cast<unsigned>(id)), e);
        edits_.push_back(e);
    }
    // Only the change dialog wraps its edits in a titled group box.
    if (dialogId == ids::DialogChangePassword) {
        auto* group = new QGroupBox(r.dialogText(dialogId, kChangeGroup), this);
        group->setLayout(form);
        layout->addWidget(group);
    } else {
        layout->addLayout(form);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Controls 1 and 2 of the dialog's resources give the texts of OK and Cancel.
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(dialogId, 1));
    buttons->button(QDialogButtonBox::Cancel)->setText(r.dialogText(dialogId, 2));
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::onOk);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit* PasswordDialog::edit(int controlId) const {
    return findChild<QLineEdit*>(QString::number(controlId));
}

QStringList PasswordDialog::texts() const {
    QStringList out;
    for (const QLineEdit* e : edits_)
        out << e->text();
    return out;
}

void PasswordDialog::onOk() {
    const QStringList t = texts();
    int id = 0;
    switch (dialogId_) {
    case ids::DialogPasswordSet:
        // Each check returns a message string id, and 0 when the texts pass.
        id = checkNewPassword(t[0], t[1]);
        break;
    case ids::DialogPasswordInput:
        id = checkPasswordText(t[0]);
        break;
    default:
        // Only the second and third edits go through the check here; the first is passed on
        // unchecked.
        id = checkChangedPassword(t[1], t[2]);
        break;
    }
    // The message is shown and the dialog stays open for another try.
    if (id != 0) {
        prompter_.message(id);
        return;
    }
    accept();
}

std::optional<QString> DialogPasswordInput::newPassword() {
    PasswordDialog d(ids::DialogPasswordSet, prompter_, parent_);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string instead of failing when the list is empty.
    return d.texts().value(0);
}

std::optional<QString> DialogPasswordInput::currentPassword() {
    PasswordDialog d(ids::DialogPasswordInput, prompter_, parent_);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.texts().value(0);
}

std::optional<PasswordChange> DialogPasswordInput::changePassword() {
    PasswordDialog d(ids::DialogChangePassword, prompter_, parent_);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList t = d.texts();
    // The change result carries the texts of the first two edits.
    return PasswordChange{t.value(0), t.value(1)};
}

} // namespace kvd
