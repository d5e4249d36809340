/*
 * Builds the tabbed parameter window for one group: a GroupPage tab per page spec, the Transmit,
 * Small Keyboard, OK and Cancel buttons, and a small number-pad window that types into the edit
 * field the pages last reported. Pages report a press and a release in a field through signals,
 * which set the keyboard target and the selection to type over. typeKey then edits that field
 * through the field's own validator. OK and Transmit both check every page first. OK then stores
 * the pages into the project, while Transmit sends one text per group item and marks the sent rows
 * as written in their row caches.
 */
#include "params/ui/ParameterWindow.h"

#include "core/ResourceLibrary.h"
#include "params/GroupWriter.h"
#include "params/ParamRules.h"
#include "params/ui/ScreenFit.h"
#include "resources/StringIds.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kvd {
namespace {

constexpr int kParameterDialog = 133;
constexpr int kKeyboardDialog = 137;

// A dialog's text from the resource library, else the program's own.
QString dialogText(int dialog, unsigned control, const char* fallback) {
    const QString t = ResourceLibrary::instance().dialogText(dialog, control);
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// Passes the size explicitly, so a view that is not null-terminated still converts correctly.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

SmallKeyboard::SmallKeyboard(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog%1").arg(kKeyboardDialog));
    setWindowTitle(dialogText(kKeyboardDialog, 0, "Small Keyboard'"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    // Controls 1046 to 1056 in this order, laid out as a number pad.
    const QString keys = QStringLiteral("7894561230.");
    // Key k gets control id kFirstKeyId + k, so the order of the key string fixes each key's id.
    for (int k = 0; k < keys.size(); ++k) {
        const QChar c = keys[k];
        auto* key = new QPushButton(QString(c), this);
        key->setObjectName(QStringLiteral("control%1").arg(kFirstKeyId + k));
        key->setFocusPolicy(Qt::NoFocus); // the field keeps the focus
        key->setAutoDefault(false);
        connect(key, &QPushButton::clicked, this, [this, c] { emit typed(c); });
        // Three keys per row: "7" (k = 0) lands at row 0, column 0, "0" (k = 9) at row 3, column
        // 0, and "." (k = 10) at row 3, column 1.
        grid->addWidget(key, k / 3, k % 3);
        keys_.append(key);
    }
}

QPushButton* SmallKeyboard::key(QChar c) const {
    for (QPushButton* k : keys_)
        if (k->text() == QString(c))
            return k;
    return nullptr;
}

ParameterSetDialog::ParameterSetDialog(PageContext& context, int group, int highlight,
                                       GroupWrite write, QWidget* parent)
    : QDialog(parent), context_(context), group_(group), write_(std::move(write)) {
    setObjectName(QStringLiteral("dialog%1").arg(kParameterDialog));
    setWindowTitle(resText(ids::ParameterWindowTitle));

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("control%1").arg(kTabControl));
    const auto& groups = context_.doc.groups();
    const QString groupName =
        static_cast<std::size_t>(group) < groups.size()
            ? QString::fromStdString(groups[static_cast<std::size_t>(group)].name)
            : QString();
    const auto specs = groupPages(group);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto* page = new GroupPage(specs[i], context_, tabs_);
        const QString text = qs(specs[i].tabText);
        // Only the first tab's text is prefixed with the group name; a group index outside the
        // document's groups gives an empty name.
        tabs_->addTab(page, i == 0 ? groupName + text : text);
        pages_.append(page);
        connect(page, &GroupPage::showRequested, this,
                [this, page] { tabs_->setCurrentWidget(page); });
        connect(page, &GroupPage::fieldPressed, this,
                [this](QLineEdit* field) { setKeyboardTarget(field, field->cursorPosition(), 0); });
        connect(page, &GroupPage::fieldReleased, this, [this](QLineEdit* field) {
            if (field->hasSelectedText())
                setKeyboardTarget(field, field->selectionStart(),
                                  static_cast<int>(field->selectedText().size()));
            else
                setKeyboardTarget(field, field->cursorPosition(), 0);
        });
    }
    // A negative page index falls back to the first tab; with no pages at all, value() yields
    // null, so nothing is highlighted or selected.
    const int shown = std::max(pageIndexOfPosition(group, highlight), 0);
    if (GroupPage* page = pages_.value(shown)) {
        if (highlight >= 0)
            page->setHighlight(highlight);
        tabs_->setCurrentIndex(shown);
    }
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Moves the focus into the newly shown page, so keyboard navigation starts there.
        if (GroupPage* page = pages_.value(index))
            page->setFocus(Qt::TabFocusReason);
    });

    const auto button = [this](unsigned id, const char* fallback) {
        auto* b = new QPushButton(dialogText(kParameterDialog, id, fallback), this);
        b->setObjectName(QStringLiteral("control%1").arg(id));
        b->setAutoDefault(false);
        return b;
    };
    transmit_ = button(kTransmitButton, "Transmit Group");
    keyboardButton_ = button(kKeyboardButton, "Small Keyboard");
    ok_ = button(1, "OK");
    cancel_ = button(2, "Cancel");
    // The connection state is read only once, so the button keeps the state the dialog was built
    // with.
    transmit_->setEnabled(context_.state.connected);
    connect(transmit_, &QPushButton::clicked, this, [this] { transmit(); });
    connect(keyboardButton_, &QPushButton::clicked, this, [this] { showKeyboard(); });
    connect(ok_, &QPushButton::clicked, this, &ParameterSetDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &ParameterSetDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(transmit_);
    buttons->addWidget(keyboardButton_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
}

// Each time the dialog is shown, and after the base class has handled the event, the dialog is
// shrunk and moved into the screen's available area.
void ParameterSetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitToScreen(this);
}

// Stops at the first failing page; the pages after it are not checked.
bool ParameterSetDialog::checkPages() {
    // checkPage brings its own tab to the front before it marks a field.
    for (GroupPage* page : pages_)
        if (!page->checkPage())
            return false;
    return true;
}

void ParameterSetDialog::accept() {
    // A failing check leaves the dialog open and stores nothing.
    if (!checkPages())
        return;
    for (GroupPage* page : pages_)
        page->storePage();
    // The callback is optional and runs only after every page has been stored.
    if (context_.groupChanged)
        context_.groupChanged(group_);
    closeKeyboard();
    QDialog::accept();
}

void ParameterSetDialog::reject() {
    closeKeyboard();
    QDialog::reject();
}

bool ParameterSetDialog::transmit() {
    const auto station = prepareTransmit(context_);
    // prepareTransmit yields the station; without one, no page is checked and nothing is sent.
    if (!station || !checkPages())
        return false;

    // One text per item of the group: the pages' values where a page can change them, the
    // project's own elsewhere (read-only items, 13-09, F_31), which the group write skips.
    const auto& items = context_.doc.groups()[static_cast<std::size_t>(group_)].items;
    const auto specs = groupSpecs(group_);
    std::vector<std::string> values;
    for (std::size_t p = 0; p < items.size(); ++p)
        values.push_back(p < specs.size() ? listText(specs[p], items[p].editValue)
                                          : items[p].editValue);
    std::vector<std::pair<GroupPage*, int>> sent;
    for (GroupPage* page : pages_) {
        for (int r = 0; r < page->rowCount(); ++r) {
            const PageRow& row = page->entry().rows[static_cast<std::size_t>(r)];
            const auto position = static_cast<std::size_t>(page->entry().firstPosition + r);
            const auto text = page->valueText(r);
            // A skipped row keeps the project value placed in values above.
            if (!row.inProject() || row.readOnly() || !text || position >= values.size())
                continue;
            const ParamSpec& entry = rowSpec(page->entry(), r);
            // The row cache takes the text being sent before the group write itself runs.
            page->cache(r).text = *text;
            values[position] = listText(entry, *text);
            // Only rows that the group write covers and that exist in the drive's version are
            // collected for the written mark.
            if (isGroupWritten(entry) && existsOnDrive(entry, context_.doc.driveVersion()))
                sent.emplace_back(page, r);
        }
    }
    // When the write fails, no row is marked written.
    if (!transmitGroup(context_, write_, group_, values, *station))
        return false;
    // The drive holds what the group write sent: OK must not mark those as changed again.
    for (const auto& [page, r] : sent)
        page->cache(r).written = true;
    return true;
}

void ParameterSetDialog::showKeyboard() {
    // With WA_DeleteOnClose, closing the window deletes it and the QPointer then reads null, so
    // the next call builds and connects a fresh keyboard.
    if (!keyboard_) {
        keyboard_ = new SmallKeyboard(this);
        keyboard_->setAttribute(Qt::WA_DeleteOnClose);
        connect(keyboard_, &SmallKeyboard::typed, this, [this](QChar c) { typeKey(c); });
    }
    keyboard_->show();
    // It may be behind the parameter window by now: to the front, ready for the mouse.
    keyboard_->raise();
    keyboard_->activateWindow();
    // target_ is a QPointer: when the field has been deleted it is null and the focus is not
    // moved.
    if (target_)
        target_->setFocus(Qt::OtherFocusReason);
}

void ParameterSetDialog::setKeyboardTarget(QLineEdit* field, int selectionStart,
                                           int selectionLength) {
    target_ = field;
    selectionStart_ = selectionStart;
    selectionLength_ = selectionLength;
}

bool ParameterSetDialog::typeKey(QChar c) {
    if (!target_ || !target_->isEnabled())
        return false;
    const QString before = target_->text();
    // Clamping keeps a stale selection inside the current text: with selectionStart_ 10 on "12.5",
    // start becomes 4 and length becomes 0, so the key is appended.
    const int start = std::clamp(selectionStart_, 0, static_cast<int>(before.size()));
    const int length = std::clamp(selectionLength_, 0, static_cast<int>(before.size()) - start);
    QString after = before;
    // For example, "12.5" with start 1 and length 2 becomes "175" when "7" is typed, and the caret
    // goes to 2.
    after.replace(start, length, c);
    int caret = start + 1;
    if (const QValidator* check = target_->validator()) {
        // The validator may rewrite after and caret; only an Invalid verdict rejects the key, so
        // Intermediate input is accepted.
        if (check->validate(after, caret) == QValidator::Invalid)
            return false;
    }
    if (after == before && length == 0)
        return false; // the check dropped the character again
    target_->setText(after);
    // The caret is recomputed instead of taken from the validator, and it is clamped because the
    // validator may have shortened the text.
    caret = std::min(start + 1, static_cast<int>(after.size()));
    target_->setCursorPosition(caret);
    target_->setFocus(Qt::OtherFocusReason);
    // The next key then inserts after this one instead of typing over the old selection again.
    setKeyboardTarget(target_, caret, 0);
    return true;
}

void ParameterSetDialog::closeKeyboard() {
    // Closing also deletes the keyboard; a keyboard that was never opened is skipped.
    if (keyboard_)
        keyboard_->close();
}

} // namespace kvd
