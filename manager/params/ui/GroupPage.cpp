/*
 * Builds the widget page for one PageSpec, one grid row per entry: a write button, a label that
 * elides long text, an input control, and for range-checked line edits a range label. The
 * constructor lays out every row and then loadPage fills the controls from the project's edit
 * values. checkPage runs checkRowValue over the writable rows and rewrites their fields; storePage
 * then copies the texts back into the ParamItems and sets modified marks. Each row button hands
 * the raw control text and the row's RowCache to kvd::writeRow. storePage later compares against
 * the text last sent rather than the stored value.
 */
#include "params/ui/GroupPage.h"

#include "core/ResourceLibrary.h"
#include "params/ValueText.h"
#include "resources/StringIds.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvd {
namespace {

// Builds the string from pointer and length, so string_views without a terminating null convert
// correctly.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A combo index equals the digit it shows. kFixedDigit offers only "0", for a first digit held at
// zero.
constexpr std::string_view kBinaryDigits[] = {"0", "1"};
constexpr std::string_view kFixedDigit[] = {"0"};
constexpr std::string_view kOctalDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7"};

// Items are added in option order, so index i is options[i].
QComboBox* newList(std::span<const std::string_view> options, QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (std::string_view o : options)
        list->addItem(qs(o));
    return list;
}

// The width a row's label asks for, in dialog units (a quarter of the font's average
// character width): the label column of the page layouts, from the row button to the input
// controls. A longer description is elided; the label keeps it whole as text and tool tip.
constexpr int kLabelWidthUnits = 150;

// sizeHint caps the label at kLabelWidthUnits / 4 average characters (a 6-pixel average gives 225
// px), and minimumSizeHint lets it shrink to 8 characters. paintEvent draws the elided text in
// place of QLabel's own drawing, so text() and the tool tip keep the whole text.
class RowLabel : public QLabel {
public:
    explicit RowLabel(QWidget* parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void setWholeText(const QString& text) {
        setText(text);
        setToolTip(text);
    }
    QSize sizeHint() const override {
        const QSize whole = QLabel::sizeHint();
        const int cap = fontMetrics().averageCharWidth() * kLabelWidthUnits / 4;
        return {std::min(whole.width(), cap), whole.height()};
    }
    QSize minimumSizeHint() const override {
        return {fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height()};
    }
    // The text as drawn: the whole text, or its start with an ellipsis.
    QString shownText() const {
        // Elides to the same contentsRect that paintEvent draws into, so the result is what the
        // user sees.
        return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }
};

} // namespace

QString GroupPage::shownLabelText(int row) const {
    // The static_cast holds because buildRow creates every row label as a RowLabel.
    return static_cast<const RowLabel*>(rowLabel(row))->shownText();
}

FieldValidator::FieldValidator(const FieldInput& input, QObject* parent)
    : QValidator(parent), input_(input) {}

QValidator::State FieldValidator::validate(QString& text, int& pos) const {
    // When input_.accept returns nothing the edit is refused; otherwise its text replaces the
    // field's, and the caret is clamped to the new length. Intermediate is never returned.
    const auto kept = input_.accept(text.toStdString());
    if (!kept)
        return Invalid;
    const QString k = QString::fromStdString(*kept);
    if (k != text) {
        text = k;
        pos = std::min(pos, static_cast<int>(text.size()));
    }
    return Acceptable;
}

GroupPage::GroupPage(const PageSpec& entry, PageContext& context, QWidget* parent)
    : QWidget(parent), entry_(entry), context_(context), rows_(entry.rows.size()) {
    setObjectName(QStringLiteral("dialog%1").arg(entry.dialogId));
    setFont(QFont(QStringLiteral("Tahoma"), 10));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    // Column 1 (the labels) takes any extra width.
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    outer->addStretch(1);
    int lists = 0;
    int edits = 0;
    for (int r = 0; r < rowCount(); ++r)
        buildRow(r, grid, lists, edits);
    // Runs after every row exists, since it walks all rows.
    loadPage();
}

void GroupPage::buildRow(int r, QGridLayout* grid, int& lists, int& edits) {
    const PageRow& pr = entry_.rows[static_cast<std::size_t>(r)];
    const ParamSpec& ps = rowSpec(entry_, r);
    Row& row = rows_[static_cast<std::size_t>(r)];

    auto* button = new QToolButton(this);
    // Buttons and labels are named by row index; lists and edits by their own running count
    // (kFirstListId + lists, kFirstEditId + edits). Grid columns are 0 button, 1 label, 2 control,
    // 3 range label.
    button->setObjectName(QStringLiteral("control%1").arg(kFirstButtonId + r));
    button->setAutoRaise(false);
    connect(button, &QToolButton::clicked, this, [this, r] { writeRow(r); });
    row.button = button;
    grid->addWidget(button, r, 0);

    row.label = new RowLabel(this);
    row.label->setObjectName(QStringLiteral("control%1").arg(kFirstLabelId + r));
    grid->addWidget(row.label, r, 1);

    QWidget* control = nullptr;
    if (pr.isList()) {
        row.list = newList(pr.options, this);
        row.list->setObjectName(QStringLiteral("control%1").arg(kFirstListId + lists++));
        row.list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.list->setMinimumContentsLength(14);
        control = row.list;
    } else if (pr.isDigits()) {
        auto* box = new QWidget(this);
        auto* digits = new QGridLayout(box);
        digits->setContentsMargins(0, 0, 0, 0);
        for (int d = 0; d < kDigitCount; ++d) {
            std::span<const std::string_view> options = kOctalDigits;
            // Digit lists are octal unless the row is BinaryDigits. With firstDigitFixed, digit 0
            // offers only "0".
            if (pr.control == RowControl::BinaryDigits)
                options = (d == 0 && pr.firstDigitFixed())
                              ? std::span<const std::string_view>(kFixedDigit)
                              : kBinaryDigits;
            QComboBox* list = newList(options, box);
            list->setObjectName(QStringLiteral("digit%1").arg(d));
            // Each of the kDigitCount digits reads digitLabels[d], so a non-empty list needs at
            // least kDigitCount entries.
            if (!pr.digitLabels.empty())
                digits->addWidget(new QLabel(qs(pr.digitLabels[static_cast<std::size_t>(d)]), box),
                                  0, d, Qt::AlignHCenter);
            digits->addWidget(list, 1, d);
            row.digits.append(list);
        }
        control = box;
    } else {
        row.edit = new QLineEdit(this);
        row.edit->setObjectName(QStringLiteral("control%1").arg(kFirstEditId + edits++));
        // TextEdit rows take any text. The other edits are filtered by a FieldInput built with the
        // drive model code current at construction.
        if (pr.control != RowControl::TextEdit)
            row.edit->setValidator(new FieldValidator(
                FieldInput::forSpec(ps, context_.state.driveModelCode), row.edit));
        if (pr.masked())
            row.edit->setEchoMode(QLineEdit::Password);
        // Mouse presses and releases on the edit reach eventFilter.
        row.edit->installEventFilter(this);
        control = row.edit;
        // Only edit rows without the NoRange flag get a range label.
        if (!(pr.flags & rowflag::NoRange)) {
            row.range = new QLabel(this);
            grid->addWidget(row.range, r, 3);
        }
    }
    // Read-only rows are shown but disabled.
    control->setEnabled(!pr.readOnly());
    grid->addWidget(control, r, 2);
}

ParamItem* GroupPage::item(int r) const {
    // The page's rows map to group positions starting at firstPosition. The result may be null,
    // and callers check it.
    return context_.doc.item(entry_.group, entry_.firstPosition + r);
}

void GroupPage::loadPage() {
    QPixmap picture;
    picture.loadFromData(ResourceLibrary::instance().image(kButtonBitmap));
    for (int r = 0; r < rowCount(); ++r) {
        Row& row = rows_[static_cast<std::size_t>(r)];
        const PageRow& pr = entry_.rows[static_cast<std::size_t>(r)];
        const ParamSpec& ps = rowSpec(entry_, r);
        row.button->setIcon(QIcon(picture));
        const ParamItem* it = item(r);
        // Without a project item the label falls back to the parameter's code.
        static_cast<RowLabel*>(row.label)->setWholeText(it ? QString::fromStdString(it->label)
                                                           : qs(ps.code));
        if (row.range)
            row.range->setText(
                QString::fromStdString(rangeText(ps, context_.state.driveModelCode)));
        // Rows outside the project, or without an item, keep their controls' initial state.
        if (!pr.inProject() || !it)
            continue;
        const std::string& value = it->editValue;
        if (row.list) {
            row.list->setCurrentIndex(listPosition(ps, pr, value));
        } else if (pr.isDigits()) {
            const std::vector<int> digits = digitPositions(ps, value);
            // A position at or past the combo's item count (e.g. 5 in a binary list of 2) becomes
            // -1, leaving that digit unselected.
            for (int d = 0; d < kDigitCount; ++d)
                row.digits[d]->setCurrentIndex(digits[static_cast<std::size_t>(d)] <
                                                       row.digits[d]->count()
                                                   ? digits[static_cast<std::size_t>(d)]
                                                   : -1);
        } else if (pr.control == RowControl::TextEdit) {
            row.edit->setText(QString::fromStdString(value));
        } else {
            // The stored text is shown in the field's format; a text that does not parse is shown
            // unchanged.
            row.edit->setText(QString::fromStdString(normalizedText(ps, value).value_or(value)));
        }
    }
    // Both run after the values are loaded, so the tie and the colours apply to the filled page.
    applyRunSourceTie();
    paintLabels();
}

void GroupPage::applyRunSourceTie() {
    // Only pages that read the run source tie 00-01. Its list is enabled only while
    // cachedRunSource is 0. writeRow reruns this after every row write.
    if (!entry_.readsRunSource)
        return;
    for (int r = 0; r < rowCount(); ++r)
        if (rowSpec(entry_, r).code == "00-01" && rows_[static_cast<std::size_t>(r)].list)
            rows_[static_cast<std::size_t>(r)].list->setEnabled(context_.state.cachedRunSource ==
                                                                0);
}

void GroupPage::setHighlight(int position) {
    highlight_ = position;
    paintLabels();
}

void GroupPage::paintLabels() {
    for (int r = 0; r < rowCount(); ++r) {
        QLabel* label = rows_[static_cast<std::size_t>(r)].label;
        QPalette p = label->palette();
        // highlight_ is a group position, compared against firstPosition + r. Every other label is
        // drawn black.
        const bool red = entry_.firstPosition + r == highlight_;
        p.setColor(QPalette::WindowText, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
        label->setPalette(p);
    }
}

std::optional<std::string> GroupPage::controlText(int r) const {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    const PageRow& pr = entry_.rows[static_cast<std::size_t>(r)];
    const ParamSpec& ps = rowSpec(entry_, r);
    if (row.list)
        return listValueText(ps, pr, row.list->currentIndex());
    if (pr.isDigits()) {
        std::vector<int> positions;
        for (const QComboBox* d : row.digits)
            positions.push_back(d->currentIndex());
        return digitsText(positions);
    }
    const std::string text = row.edit->text().toStdString();
    // An empty edit means "no value". The text is not trimmed, so a lone blank is still returned
    // as a value.
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> GroupPage::valueText(int r) const {
    const auto text = controlText(r);
    // TextEdit values go out verbatim. Other rows are normalized, and a text that does not parse
    // yields nothing.
    if (!text || entry_.rows[static_cast<std::size_t>(r)].control == RowControl::TextEdit)
        return text;
    return normalizedText(rowSpec(entry_, r), *text);
}

void GroupPage::markField(int r) {
    QWidget* control = rowControl(r);
    // rowControl returns null for a row without edit, list or digit lists.
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* edit = rows_[static_cast<std::size_t>(r)].edit)
        edit->selectAll(); // the caret at its end scrolls the whole text into view
}

bool GroupPage::checkPage() {
    // Stops at the first writable row that fails. Rows checked before it have already had their
    // fields rewritten through showValue.
    for (int r = 0; r < rowCount(); ++r) {
        const PageRow& pr = entry_.rows[static_cast<std::size_t>(r)];
        if (pr.readOnly())
            continue;
        const RowCheck check =
            checkRowValue(entry_, r, controlText(r), context_.state.driveModelCode);
        if (!check.value) {
            // The page is asked to be shown before its field takes focus and the message appears.
            emit showRequested();
            markField(r);
            context_.prompter.message(check.message);
            return false;
        }
        showValue(r, *check.value);
    }
    return true;
}

void GroupPage::storePage() {
    ProjectParams& doc = context_.doc;
    for (int r = 0; r < rowCount(); ++r) {
        const PageRow& pr = entry_.rows[static_cast<std::size_t>(r)];
        ParamItem* it = item(r);
        // Read-only rows cannot have been changed here; their texts stay as read.
        if (!it || !pr.inProject() || pr.readOnly())
            continue;
        const auto text = valueText(r);
        if (!text)
            continue;
        const Row& row = rows_[static_cast<std::size_t>(r)];
        // After a row was written from this window, the mark compares against the text sent;
        // otherwise it compares against the stored value. Example: stored "5.00", "6.00" written
        // and left in the field gives no mark but updates editValue; typing "7.00" afterwards sets
        // the mark. Marks are only set here, never cleared.
        const std::string& reference = row.cache.written ? row.cache.text : it->editValue;
        if (*text != reference)
            doc.setModifiedMark(entry_.group, entry_.firstPosition + r, true);
        if (*text != it->editValue) {
            it->editValue = *text;
            doc.setModified();
        }
    }
}

void GroupPage::showValue(int r, const std::string& value) {
    QLineEdit* edit = rows_[static_cast<std::size_t>(r)].edit;
    // Lists, digit rows and TextEdit fields are left as they are.
    if (edit && entry_.rows[static_cast<std::size_t>(r)].control != RowControl::TextEdit)
        edit->setText(QString::fromStdString(value));
}

RowWriteResult GroupPage::writeRow(int r) {
    // The raw control text goes over, not the normalized one; kvd::writeRow checks it and calls
    // back to mark the field or show the checked value.
    RowInput input{controlText(r), [this, r] { markField(r); },
                   [this, r](const std::string& value) { showValue(r, value); }};
    const RowWriteResult result =
        kvd::writeRow(context_, entry_, r, input, rows_[static_cast<std::size_t>(r)].cache);
    // Reapplied after every write, so the 00-01 list follows the state the write left behind.
    applyRunSourceTie();
    return result;
}

QAbstractButton* GroupPage::rowButton(int r) const {
    return rows_[static_cast<std::size_t>(r)].button;
}
QLabel* GroupPage::rowLabel(int r) const {
    return rows_[static_cast<std::size_t>(r)].label;
}
QLabel* GroupPage::rangeLabel(int r) const {
    return rows_[static_cast<std::size_t>(r)].range;
}
QLineEdit* GroupPage::rowEdit(int r) const {
    return rows_[static_cast<std::size_t>(r)].edit;
}
QComboBox* GroupPage::rowList(int r) const {
    return rows_[static_cast<std::size_t>(r)].list;
}
const QList<QComboBox*>& GroupPage::digitLists(int r) const {
    return rows_[static_cast<std::size_t>(r)].digits;
}

QWidget* GroupPage::rowControl(int r) const {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.edit)
        return row.edit;
    if (row.list)
        return row.list;
    // QList::value returns null when the row has no digit lists.
    return row.digits.value(0);
}

bool GroupPage::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (press || event->type() == QEvent::MouseButtonRelease) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Only left-button presses and releases on line edits emit signals.
        if (edit && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (press)
                emit fieldPressed(edit);
            else
                emit fieldReleased(edit);
        }
    }
    // The event is still passed on, so the edit handles the click as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace kvd
