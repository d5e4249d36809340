/*
 * A dialog that draws the keypad picture and its lamps, display digits and knob pointer from
 * KeyPad's state, with combo boxes and a frequency edit beside it. Clicks on the picture are
 * mapped by keyPadAreaAt. A knob press and its drag go straight to the keypad; presses on other
 * areas and frequency commits run through step. step holds the 100 ms poll timer during the action
 * and then calls showState, which syncs the controls and repaints. Once a step returns Stop,
 * polling ends for the life of the dialog.
 */
#include "monitor/ui/KeyPadDlg.h"

#include "core/ResourceLibrary.h"
#include "monitor/Knob.h"
#include "monitor/ui/DialogUnits.h"
#include "monitor/ui/MonitorArt.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace kvd {
namespace {

// Pictures drawn by tools/make-monitor-art.
namespace pic {
constexpr int Keypad = 61620;    // 300 x 400
constexpr int LitDigits = 61621; // ten 25 x 39 cells, 0 to 9
constexpr int LitDot = 61622;    // 10 x 10
constexpr int LinkLampOn = 61623;
constexpr int LinkLampOff = 61624; // 14 x 14
constexpr int KeyLamp = 61625;     // 15 x 9
} // namespace pic

// Controls of dialog 146. The labels have ids of their own so their texts come from the
// dialog's resource.
constexpr unsigned kRun = 1005, kUp = 1006, kStopReset = 1007, kDown = 1008;
constexpr unsigned kDisplayList = 1025, kFirstMonitorList = 1026, kStationList = 1074;
constexpr unsigned kFrequencyEdit = 1084, kFirstMonitorLine = 1085;
constexpr unsigned kStationLabel = 1190, kMonitorBox = 1191, kFirstLineLabel = 1192,
                   kFirstListLabel = 1196, kFreqLabel = 1200, kHzLabel = 1201,
                   kRunSourceLabel = 1202, kFreqSourceLabel = 1203;

// Lamp positions in dialog pixels. The picture is drawn at the origin; the two source lamps at x
// 338 sit to the right of the 300-pixel picture.
constexpr QPoint kRunSourceLamp{338, 80};
constexpr QPoint kFreqSourceLamp{338, 100};
constexpr QPoint kFrequencyLamp{77, 101};
constexpr QPoint kForwardLamp{120, 101};
constexpr QPoint kReverseLamp{165, 101};
constexpr QSize kPicture{300, 400};

} // namespace

CFreqEdit::CFreqEdit(Commit commit, QWidget* parent)
    : QLineEdit(parent), commit_(std::move(commit)) {}

// Enter is consumed here, so the dialog never sees it and cannot accept.
void CFreqEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        commit_(KeyPad::Commit::Enter);
        return; // the window does not close
    }
    QLineEdit::keyPressEvent(e);
}

void CFreqEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Only a control of this window taking the focus commits; a message box or another
    // window does not.
    const QWidget* now = QApplication::focusWidget();
    // When another application has the focus, focusWidget is null and nothing is committed.
    if (now && now != this && now->window() == window())
        commit_(KeyPad::Commit::FocusLoss);
}

CKeyPadDlg::CKeyPadDlg(AppState& state, Prompter& prompter, QWidget* parent)
    : QDialog(parent), keypad_(state, prompter) {
    // The names "dialog146" and "control<id>" let the dialog and its controls be found by resource
    // id.
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(text(0));
    setFont(monitorDialogFont());
    // 291 x 208 dialog units, but never less than the picture and the controls need.
    const DialogUnits units(font());
    // The width must leave 210 pixels beside the picture, and the height must be at least the
    // picture's 400 plus 8 for the margin.
    const int width = std::max(units.x(291), kPicture.width() + 210);
    const int height = std::max(units.y(208), kPicture.height() + 8);
    setFixedSize(width, height);

    const auto named = [](QWidget* w, unsigned id) {
        w->setObjectName(QStringLiteral("control%1").arg(id));
        return w;
    };
    const auto label = [&](unsigned id, const QRect& r) {
        auto* l = new QLabel(text(id), this);
        named(l, id)->setGeometry(r);
        return l;
    };

    // The keys' commands: clicks on the picture act on them; the buttons stay hidden.
    const struct {
        unsigned id;
        std::function<KeyPad::Polling()> action;
    } keys[] = {
        {kRun, [this] { return keypad_.run(); }},
        {kUp, [this] { return keypad_.up(), KeyPad::Polling::Continue; }},
        {kStopReset, [this] { return keypad_.stopReset(); }},
        {kDown, [this] { return keypad_.down(), KeyPad::Polling::Continue; }},
    };
    for (const auto& k : keys) {
        auto* b = new QPushButton(text(k.id), this);
        named(b, k.id);
        b->setAutoDefault(false);
        b->hide();
        // Each action is copied into its lambda, so it outlives this local table.
        connect(b, &QPushButton::clicked, this, [this, a = k.action] { step(a); });
    }

    // The controls' column starts 10 pixels right of the picture and ends 8 pixels from the
    // dialog's right edge.
    const int x = kPicture.width() + 10;
    const int right = width - 8;
    label(kStationLabel, QRect(x, 12, 88, 22));
    stations_ = new QComboBox(this);
    named(stations_, kStationList)->setGeometry(x + 92, 10, right - x - 92, 26);

    display_ = new QComboBox(this);
    named(display_, kDisplayList)->setGeometry(x, 44, right - x, 26);
    for (const KeyPadQuantity& q : keyPadQuantities())
        display_->addItem(QString::fromLatin1(q.item));

    // The labels start 20 pixels right of their lamps, at x 358, hence the width of right - 358.
    label(kRunSourceLabel, QRect(kRunSourceLamp.x() + 20, kRunSourceLamp.y() - 3, right - 358, 20));
    label(kFreqSourceLabel,
          QRect(kFreqSourceLamp.x() + 20, kFreqSourceLamp.y() - 3, right - 358, 20));

    label(kFreqLabel, QRect(x, 128, 72, 26));
    // Commits run through step, so the poll timer is held while the keypad handles them, even if
    // it opens a message box.
    edit_ = new CFreqEdit(
        [this](KeyPad::Commit how) {
            step([this, how] {
                keypad_.commitFrequency(how);
                return KeyPad::Polling::Continue;
            });
        },
        this);
    named(edit_, kFrequencyEdit)->setGeometry(x + 76, 128, 90, 26);
    // textEdited fires only on user edits, not on setText, so showState's own updates of the text
    // do not feed back into the keypad.
    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { keypad_.setFrequencyText(t); });
    label(kHzLabel, QRect(x + 172, 128, 30, 26));

    auto* box = new QGroupBox(text(kMonitorBox), this);
    named(box, kMonitorBox)->setGeometry(x - 4, 160, right - x + 4, 104);
    // Each monitor line gets a label and a value row inside the group box, 20 pixels apart, and a
    // chooser below the box, 30 pixels apart.
    for (int i = 0; i < KeyPad::kMonitorLines; ++i) {
        label(kFirstLineLabel + i, QRect(x + 6, 182 + 20 * i, 20, 18));
        auto* value = new QLabel(this);
        named(value, kFirstMonitorLine + i)->setGeometry(x + 28, 182 + 20 * i, right - x - 36, 18);
        monitorLines_[static_cast<std::size_t>(i)] = value;

        label(kFirstListLabel + i, QRect(x + 6, 274 + 30 * i, 20, 26));
        auto* list = new QComboBox(this);
        named(list, kFirstMonitorList + i)->setGeometry(x + 28, 274 + 30 * i, right - x - 28, 26);
        for (const KeyPadQuantity& q : keyPadQuantities())
            list->addItem(QString::fromLatin1(q.item));
        monitorLists_[static_cast<std::size_t>(i)] = list;
    }

    // Opening.
    keypad_.open();
    edit_->setText(keypad_.frequencyText());
    for (int s : keypad_.stations())
        stations_->addItem(QString::number(s));
    stations_->setCurrentIndex(keypad_.stationIndex());
    display_->setCurrentIndex(keypad_.displayQuantity());
    for (int i = 0; i < KeyPad::kMonitorLines; ++i)
        monitorLists_[static_cast<std::size_t>(i)]->setCurrentIndex(keypad_.monitorQuantity(i));
    // Signals are connected only after the initial setCurrentIndex calls, so filling the controls
    // does not call back into the keypad.
    connect(stations_, &QComboBox::currentIndexChanged, this,
            [this](int i) { keypad_.selectStation(i); });
    connect(display_, &QComboBox::currentIndexChanged, this, [this](int i) {
        keypad_.setDisplayQuantity(i);
        showState();
    });
    for (int i = 0; i < KeyPad::kMonitorLines; ++i)
        connect(monitorLists_[static_cast<std::size_t>(i)], &QComboBox::currentIndexChanged, this,
                [this, i](int q) {
                    keypad_.setMonitorQuantity(i, q);
                    showState();
                });
    showState();

    // With tracking off, move events arrive only while a button is held, which is when a knob drag
    // is in progress.
    setMouseTracking(false);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    // polling_ must be true before the first tick, because step restarts the timer only while it
    // is set. Nothing here sets it again after a Stop.
    polling_ = true;
    timer_.start();
}

QString CKeyPadDlg::text(unsigned control) const {
    return ResourceLibrary::instance().dialogText(kDialogId, control);
}

void CKeyPadDlg::step(const std::function<KeyPad::Polling()>& action) {
    timer_.stop();
    const KeyPad::Polling result = action();
    if (result == KeyPad::Polling::Stop)
        polling_ = false;
    if (polling_)
        timer_.start();
    showState();
}

void CKeyPadDlg::tick() {
    // The keypad is told whether the left button is down at the moment of the tick.
    const bool leftDown = QGuiApplication::mouseButtons() & Qt::LeftButton;
    step([this, leftDown] { return keypad_.poll(leftDown); });
}

void CKeyPadDlg::showState() {
    // The QSignalBlocker keeps this sync from firing setDisplayQuantity and showState again.
    if (display_->currentIndex() != keypad_.displayQuantity()) {
        const QSignalBlocker quiet(display_);
        display_->setCurrentIndex(keypad_.displayQuantity());
    }
    edit_->setEnabled(keypad_.frequencyEditEnabled());
    // Set only when it differs, so the user's cursor is left alone while the text is unchanged.
    if (edit_->text() != keypad_.frequencyText())
        edit_->setText(keypad_.frequencyText());
    for (int i = 0; i < KeyPad::kMonitorLines; ++i)
        monitorLines_[static_cast<std::size_t>(i)]->setText(keypad_.monitorText(i));
    invalidate();
}

void CKeyPadDlg::invalidate() {
    // Three regions: the source-lamp column outside the picture, the picture itself, and the knob
    // pointer's area.
    update(QRect(QPoint(330, 80), QPoint(360, 120)));
    update(QRect(QPoint(0, 0), kPicture));
    update(knob::pointerArea());
}

// Drawn in order: background, pointer triangle (black while turning, red otherwise), source lamps,
// state lamps, then the digits over the picture.
void CKeyPadDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, monitorPicture(pic::Keypad));

    const auto& tri = keypad_.pointer();
    const QColor pointer = keypad_.turning() ? QColor(0, 0, 0) : QColor(255, 0, 0);
    p.setPen(pointer);
    p.setBrush(pointer);
    p.drawPolygon(tri.data(), static_cast<int>(tri.size()));

    p.drawPixmap(kRunSourceLamp,
                 monitorPicture(keypad_.runByComm() ? pic::LinkLampOn : pic::LinkLampOff));
    p.drawPixmap(kFreqSourceLamp,
                 monitorPicture(keypad_.frequencyByComm() ? pic::LinkLampOn : pic::LinkLampOff));

    // The drive's state shows once it has answered.
    if (keypad_.hasBlock()) {
        const QPixmap& lamp = monitorPicture(pic::KeyLamp);
        p.drawPixmap(keypad_.reverse() ? kReverseLamp : kForwardLamp, lamp);
        if (keypad_.displayQuantity() <= 1)
            p.drawPixmap(kFrequencyLamp, lamp);
    }

    const QPixmap& digits = monitorPicture(pic::LitDigits);
    const QPixmap& dot = monitorPicture(pic::LitDot);
    for (const segments::Lit& lit : keypad_.displayCells()) {
        if (lit.kind == segments::Lit::Dot)
            p.drawPixmap(lit.x, lit.y, dot);
        else
            p.drawPixmap(lit.x, lit.y, digits, lit.digit * segments::kCellWidth, 0,
                         segments::kCellWidth, segments::kCellHeight);
    }
}

void CKeyPadDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QDialog::mousePressEvent(e);
    const QPoint at = e->position().toPoint();
    // A knob press skips step, so the timer keeps running and only a repaint follows; presses on
    // other areas run through step.
    switch (keyPadAreaAt(at)) {
    case KeyPadArea::Knob:
        keypad_.press(at);
        invalidate();
        break;
    case KeyPadArea::None:
        break;
    default:
        step([this, at] { return keypad_.press(at); });
        break;
    }
}

void CKeyPadDlg::mouseDoubleClickEvent(QMouseEvent* e) {
    // The platform turns the second press of a double click into this event alone.
    mousePressEvent(e);
}

// While turning, the edit follows the knob live, and only the pointer's area is repainted.
void CKeyPadDlg::mouseMoveEvent(QMouseEvent* e) {
    if (!keypad_.turning())
        return;
    keypad_.move(e->position().toPoint());
    if (edit_->text() != keypad_.frequencyText())
        edit_->setText(keypad_.frequencyText());
    update(knob::pointerArea());
}

void CKeyPadDlg::keyPressEvent(QKeyEvent* e) {
    // Enter does not close the keypad; Escape still does.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kvd
