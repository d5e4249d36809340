/*
 * Draws and drives the status monitor: a Status page and a Terminal page built on one base that
 * owns each page's station combo, poll timer and running and stopped flags. A timer tick runs the
 * page's poll through pollWith, which holds the timer during the poll and repaints the page only
 * on success; the paint functions then draw whatever the poll last decoded. The dialog lays the
 * two pages in a tab control above four buttons: Start and Stop act on both pages together, and
 * Show Control makes the control panel once, as a child of this dialog, and shows it beside it.
 */
#include "monitor/ui/MonitorStatusDlg.h"

#include "core/ResourceLibrary.h"
#include "monitor/ui/DialogUnits.h"
#include "monitor/ui/MonitorArt.h"
#include "monitor/ui/MonitorControlDlg.h"
#include "resources/StringIds.h"

#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

namespace kvd {
namespace {

// Dialog control ids; they name the children "control<id>" so button() can find them, and they
// pick the button texts from the resource library.
constexpr int kStationCombo = 1025;
constexpr int kTabControl = 1082;
constexpr int kStart = 1080;
constexpr int kStop = 1076;
constexpr int kShowControl = 1081;
constexpr int kCancel = 2;

// The size of the background pictures in logical pixels; it fixes each page's size and so the tab
// control's size hint.
constexpr QSize kPicture(711, 435);
constexpr int kValueX = 372;
const QColor kValueColour(0, 0, 255);
const QColor kFaultColour(255, 0, 0);

// The lamp picture is scaled into a 22 by 22 square whose top-left corner is (x, y).
void lamp(QPainter& p, int x, int y, int image) {
    p.drawPixmap(QRect(x, y, 22, 22), monitorPicture(image));
}

// Text at (x, y), the rectangle as large as the text, vertically centred, no background.
void textAt(QPainter& p, int x, int y, const QString& s) {
    const QRect r(QPoint(x, y), p.fontMetrics().size(Qt::TextSingleLine, s));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
}

} // namespace

// The texts are painted on every call, but the lamps only once Start or Stop has been pressed.
void paintStatusPage(QPainter& p, const DriveStatus& status, bool lampsShown, const QFont& font) {
    // Logical pixels: on a scaled screen the page grows as a whole, positions stay.
    p.drawPixmap(QRect(QPoint(0, 0), kPicture), monitorPicture(art::StatusBackground));
    if (lampsShown) {
        const StatusLamps l = statusLamps(status.statusWord);
        // Exactly one of the orange and red run lamps is lit, and exactly one of the two direction
        // lamps (y 213 for forward, 237 for reverse).
        if (l.run)
            lamp(p, 143, 189, art::LampRed);
        else
            lamp(p, 143, 165, art::LampOrange);
        lamp(p, 143, l.reverse ? 237 : 213, art::LampGreen);
        if (l.ready)
            lamp(p, 143, 117, art::LampGreen);
        // A fault lights two red lamps, one on each side of the picture.
        if (l.fault) {
            lamp(p, 143, 141, art::LampRed);
            lamp(p, 497, 117, art::LampRed);
        }
    }
    const StatusTexts t = statusTexts(status);
    p.setFont(font);
    // The five values share the x 372 column in blue; the fault code and its description follow in
    // red.
    p.setPen(kValueColour);
    textAt(p, kValueX, 119, t.setFrequency);
    textAt(p, kValueX, 142, t.outputFrequency);
    textAt(p, kValueX, 167, t.outputCurrent);
    textAt(p, kValueX, 191, t.outputVoltage);
    textAt(p, kValueX, 215, t.dcBusVoltage);
    p.setPen(kFaultColour);
    textAt(p, 608, 142, t.faultCode);
    textAt(p, 42, 325, t.faultDescription);
}

void paintTerminalPage(QPainter& p, std::uint16_t word, bool lampsShown) {
    p.drawPixmap(QRect(QPoint(0, 0), kPicture), monitorPicture(art::TerminalBackground));
    if (!lampsShown)
        return;
    // S1..S5 along the status frame, R1 in its own.
    const int xs[] = {305, 335, 365, 395, 425, 251};
    // k follows the order of terminalLamps(), so the nth lamp takes xs[n]; that order must match
    // S1..S5 and then R1.
    int k = 0;
    for (const TerminalLamp& l : terminalLamps()) {
        if (terminalLit(word, l))
            lamp(p, xs[k], 320, art::LampGreen);
        ++k;
    }
}

void placeBeside(QWidget* window, const QWidget* opener) {
    const QRect frame = opener->frameGeometry();
    // left + width is one past the opener's right edge, so the frames touch without overlapping:
    // left 100 and width 300 put the window at x 400.
    window->move(frame.left() + frame.width(), frame.top());
}

MonitorPage::MonitorPage(CMonitorStatusDlg* owner, AppState& state, int stationIndex,
                         QWidget* parent)
    : QWidget(parent), owner_(owner), state_(state), stationIndex_(stationIndex) {
    setFont(monitorDialogFont());
    setFixedSize(kPicture);
    const DialogUnits du(font());
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("control%1").arg(kStationCombo));
    // The rectangle is in dialog units of this font; only its top-left corner and its width are
    // used, and the combo keeps its own height.
    const QRect r = du.rect(146, 7, 79, 30);
    combo_->move(r.topLeft());
    combo_->setFixedWidth(r.width());
    for (int s : state_.stations)
        combo_->addItem(QString::number(s));
    combo_->setCurrentIndex(stationIndex_ < combo_->count() ? stationIndex_ : -1);
    // No list (not connected): the text parses as station 0, which polls nothing.
    station_ = combo_->currentText().toInt();
    // activated fires only on a user's choice, so the setCurrentIndex calls in reselect do not run
    // chooseStation again.
    connect(combo_, &QComboBox::activated, this, &MonitorPage::chooseStation);
    timer_.setInterval(kPollMs);
    // The timer is only set up here; it runs once start() is called.
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

QSize MonitorPage::sizeHint() const {
    return kPicture;
}

void MonitorPage::chooseStation(int index) {
    stationIndex_ = index;
    station_ = combo_->itemText(index).toInt();
    // The owner keeps the index so that Show Control opens the panel on the chosen station.
    owner_->setStationIndex(index);
}

void MonitorPage::reselect() {
    // This uses the page's own index: a choice made on the other page reaches only the owner, not
    // this combo.
    combo_->setCurrentIndex(stationIndex_ < combo_->count() ? stationIndex_ : -1);
    combo_->setFocus();
}

void MonitorPage::start() {
    timer_.start();
    // running_ and stopped_ are both false only before the first Start or Stop; after either one,
    // lampsShown() stays true, so after Stop the lamps keep their last polled state.
    running_ = true;
    stopped_ = false;
}

void MonitorPage::stop() {
    timer_.stop();
    running_ = false;
    stopped_ = true;
}

void MonitorPage::pollWith(const std::function<LinkError()>& poll) {
    // A message box must not meet the next tick: the timer waits for the poll, and a failed
    // poll leaves it stopped (the running flag stays, as Start left it).
    const bool wasActive = timer_.isActive();
    timer_.stop();
    // If the timer was inactive, for example when a test calls tick() before Start, it stays
    // stopped. Restarting the timer resets its interval, so the next tick comes 400 ms after the
    // poll ends.
    if (poll() == LinkOk && wasActive)
        timer_.start();
}

CStatusPage::CStatusPage(CMonitorStatusDlg* owner, AppState& state, Prompter& prompter,
                         int stationIndex, QWidget* parent)
    : MonitorPage(owner, state, stationIndex, parent), poll_(state, prompter) {
    setObjectName(QStringLiteral("dialog%1").arg(ids::DialogStatusPage));
    setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers everything
}

void CStatusPage::tick() {
    pollWith([this] {
        const LinkError e = poll_.poll(station());
        // The whole page is repainted because every text and lamp can change; after a failed poll,
        // the last good status stays on screen.
        if (e == LinkOk)
            update();
        return e;
    });
}

void CStatusPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStatusPage(p, poll_.status(), lampsShown(), font());
}

CTerminalPage::CTerminalPage(CMonitorStatusDlg* owner, AppState& state, Prompter& prompter,
                             int stationIndex, QWidget* parent)
    : MonitorPage(owner, state, stationIndex, parent), poll_(state, prompter) {
    setObjectName(QStringLiteral("dialog%1").arg(ids::DialogTerminalPage));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTerminalPage::tick() {
    pollWith([this] {
        const LinkError e = poll_.poll(station());
        if (e == LinkOk)
            update(kLampRow);
        return e;
    });
}

void CTerminalPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTerminalPage(p, poll_.terminalWord(), lampsShown());
}

CMonitorStatusDlg::CMonitorStatusDlg(AppState& state, Prompter& prompter, int stationIndex,
                                     QWidget* parent, bool ownedByPanel)
    : QDialog(parent), state_(state), prompter_(prompter), stationIndex_(stationIndex),
      ownedByPanel_(ownedByPanel) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    setObjectName(QStringLiteral("dialog%1").arg(ids::DialogMonitorStatus));
    setWindowTitle(r.dialogText(ids::DialogMonitorStatus, 0));
    setFont(monitorDialogFont());
    const DialogUnits du(font());

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("control%1").arg(kTabControl));
    // The pages start with no parent; addTab reparents them into the tab widget, which then owns
    // them.
    status_ = new CStatusPage(this, state_, prompter_, stationIndex_, nullptr);
    terminal_ = new CTerminalPage(this, state_, prompter_, stationIndex_, nullptr);
    tabs_->addTab(status_, r.string(ids::TabStatus));
    tabs_->addTab(terminal_, r.string(ids::TabTerminal));
    tabs_->setCurrentIndex(0);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        (index == 0 ? static_cast<MonitorPage*>(status_) : terminal_)->reselect();
    });
    // The pictures set the size: the tab control is as large as a page needs, and the
    // buttons keep their places below it in proportion to the window's width.
    const QSize tabSize = tabs_->sizeHint();
    // across scales the button positions with the window width. For example, a tab 711 px wide
    // with du.x(407) at 610 px gives about 1.17, so Start at du.x(70) = 105 px lands at x 122.
    const double across = static_cast<double>(tabSize.width()) / du.x(407);
    tabs_->setGeometry(0, 0, tabSize.width(), tabSize.height());
    const int buttonsTop = tabSize.height() + du.y(4);
    struct ButtonDef {
        int id;
        int x;
        void (CMonitorStatusDlg::*act)();
    };
    const ButtonDef buttons[] = {{kStart, 70, &CMonitorStatusDlg::start},
                                 {kStop, 144, &CMonitorStatusDlg::stop},
                                 {kShowControl, 218, &CMonitorStatusDlg::showControl},
                                 {kCancel, 292, nullptr}};
    for (const ButtonDef& b : buttons) {
        auto* button = new QPushButton(r.dialogText(ids::DialogMonitorStatus, b.id), this);
        button->setObjectName(QStringLiteral("control%1").arg(b.id));
        button->setGeometry(qRound(du.x(b.x) * across), buttonsTop, du.x(50), du.y(14));
        // Without auto-default, moving focus across the buttons does not change which one Enter
        // presses; Start stays the default.
        button->setAutoDefault(false);
        if (b.act)
            connect(button, &QPushButton::clicked, this, b.act);
        else
            connect(button, &QPushButton::clicked, this, &CMonitorStatusDlg::reject);
    }
    button(kStart)->setDefault(true);
    // The height is the button row's top, plus a 14-unit button, plus a 6-unit margin.
    setFixedSize(tabSize.width(), buttonsTop + du.y(14) + du.y(6));
}

CMonitorStatusDlg::~CMonitorStatusDlg() {
    // Deleting a child removes it from this dialog's children, so Qt does not delete it a second
    // time.
    delete control_;
}

QPushButton* CMonitorStatusDlg::button(int id) const {
    // The search covers direct children only, so it skips the pages and the control panel, which
    // is also a child of this dialog.
    return findChild<QPushButton*>(QStringLiteral("control%1").arg(id), Qt::FindDirectChildrenOnly);
}

void CMonitorStatusDlg::start() {
    // Both pages poll whichever tab is in front.
    status_->start();
    terminal_->start();
}

void CMonitorStatusDlg::stop() {
    status_->stop();
    terminal_->stop();
    // After stopping, each page repaints in full, not only the lamp row that a poll repaints.
    status_->update();
    terminal_->update();
}

void CMonitorStatusDlg::showControl() {
    if (!control_)
        control_ = new CMonitorControlDlg(state_, prompter_, stationIndex_, this, true);
    if (QPushButton* b = control_->button(CMonitorControlDlg::kShowStatus))
        b->setEnabled(false);
    // Placed before it shows: a window manager frames it where its frame is asked to be.
    placeBeside(control_, this);
    control_->show();
    control_->raise();
}

void CMonitorStatusDlg::reject() {
    if (ownedByPanel_) {
        // The control panel keeps this window and shows it again; its polls go on.
        hide();
        return;
    }
    // A real close ends the panel and both page timers before the dialog is rejected.
    delete control_;
    control_ = nullptr;
    status_->stop();
    terminal_->stop();
    QDialog::reject();
}

} // namespace kvd
