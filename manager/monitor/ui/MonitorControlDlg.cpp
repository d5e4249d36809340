/*
 * A station control panel: a station combo, twelve buttons laid out in dialog units and a
 * frequency edit. Command, jog and set buttons send to panel_ along with the chosen station
 * number. A timer polls panel_ every kPollMs and refreshes the jog texts; after a failed poll,
 * polling stops. The status dialog and the graph window open beside it as its children, and the
 * graph window comes from a factory that can be replaced. When ownedByMonitor is set, Cancel only
 * hides the panel.
 */
#include "monitor/ui/MonitorControlDlg.h"

#include "core/ResourceLibrary.h"
#include "monitor/ui/DialogUnits.h"
#include "monitor/ui/GraphWindow.h"
#include "monitor/ui/MonitorStatusDlg.h"
#include "resources/StringIds.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvd {
namespace {

// The graph window of the panel's own station list, shown modelessly beside the panel.
QWidget* makeGraphWindow(CMonitorControlDlg& owner) {
    return createGraphWindow(owner.state(), owner.prompter(), &owner);
}

CMonitorControlDlg::GraphFactory& graphFactory() {
    // A function-local static, so one factory serves every panel; it starts as makeGraphWindow.
    static CMonitorControlDlg::GraphFactory factory = makeGraphWindow;
    return factory;
}

constexpr unsigned kGroupBoxText = 65535;

} // namespace

void CMonitorControlDlg::setGraphFactory(GraphFactory factory) {
    // Passing an empty factory restores the default rather than storing it empty.
    graphFactory() = factory ? std::move(factory) : GraphFactory(makeGraphWindow);
}

CMonitorControlDlg::CMonitorControlDlg(AppState& state, Prompter& prompter, int stationIndex,
                                       QWidget* parent, bool ownedByMonitor)
    : QDialog(parent), state_(state), prompter_(prompter), panel_(state, prompter),
      ownedByMonitor_(ownedByMonitor), stationIndex_(stationIndex) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    const int dialog = ids::DialogMonitorControl;
    auto textOf = [&](unsigned id) { return r.dialogText(dialog, id); };
    setObjectName(QStringLiteral("dialog%1").arg(dialog));
    setWindowTitle(textOf(0));
    setFont(monitorDialogFont());
    const DialogUnits du(font());
    setFixedSize(du.x(139), du.y(160));

    auto* stationLabel = new QLabel(textOf(kStationCombo), this);
    stationLabel->setGeometry(du.rect(15, 5, 44, 8));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("control%1").arg(kStationCombo));
    const QRect comboRect = du.rect(62, 3, 62, 40);
    // Only the position and width of the 62 x 40 unit rectangle are used; the combo itself is 12
    // units high.
    combo_->setGeometry(comboRect.x(), comboRect.y(), comboRect.width(), du.y(12));
    auto* group = new QGroupBox(textOf(kGroupBoxText), this);
    group->setGeometry(du.rect(2, 18, 135, 118));
    // Lowered so the box lies beneath every other child and does not cover their clicks.
    group->lower();

    struct ButtonDef {
        int id;
        int x, y, w, h;
    };
    const ButtonDef defs[] = {
        {kRun, 5, 29, 60, 12},         {kStop, 73, 29, 60, 12},       {kForward, 5, 50, 60, 12},
        {kReverse, 73, 49, 60, 12},    {kAbnormal, 5, 70, 60, 12},    {kFaultReset, 73, 69, 60, 12},
        {kJogForward, 5, 89, 60, 12},  {kJogReverse, 73, 89, 60, 12}, {kSet, 114, 116, 21, 12},
        {kShowStatus, 2, 140, 44, 14}, {kGraph, 48, 140, 44, 14},     {kCancel, 94, 140, 44, 14},
    };
    for (const ButtonDef& d : defs) {
        auto* b = new QPushButton(textOf(static_cast<unsigned>(d.id)), this);
        b->setObjectName(QStringLiteral("control%1").arg(d.id));
        b->setGeometry(du.rect(d.x, d.y, d.w, d.h));
        // No button becomes the default, so Enter in the edit presses none of them.
        b->setAutoDefault(false);
    }
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.x(3), du.y(108), du.x(135), 2);
    auto* frequencyLabel = new QLabel(textOf(kFrequencyEdit), this);
    frequencyLabel->setGeometry(du.rect(5, 118, 63, 8));
    edit_ = new QLineEdit(frequency_, this);
    edit_->setObjectName(QStringLiteral("control%1").arg(kFrequencyEdit));
    edit_->setGeometry(du.rect(69, 116, 44, 12));

    const std::pair<int, PanelCommand> commands[] = {
        {kRun, PanelCommand::Run},           {kStop, PanelCommand::Stop},
        {kForward, PanelCommand::Forward},   {kReverse, PanelCommand::Reverse},
        {kAbnormal, PanelCommand::Abnormal}, {kFaultReset, PanelCommand::FaultReset}};
    for (const auto& [id, c] : commands)
        connect(button(id), &QPushButton::clicked, this, [this, c = c] { command(c); });
    connect(button(kJogForward), &QPushButton::clicked, this,
            [this] { jog(JogDirection::Forward); });
    connect(button(kJogReverse), &QPushButton::clicked, this,
            [this] { jog(JogDirection::Reverse); });
    connect(button(kSet), &QPushButton::clicked, this, &CMonitorControlDlg::setFrequency);
    connect(button(kShowStatus), &QPushButton::clicked, this, &CMonitorControlDlg::showStatus);
    connect(button(kGraph), &QPushButton::clicked, this, &CMonitorControlDlg::showGraph);
    connect(button(kCancel), &QPushButton::clicked, this, &CMonitorControlDlg::reject);
    button(kGraph)->setEnabled(static_cast<bool>(graphFactory()));
    connect(edit_, &QLineEdit::textEdited, this, &CMonitorControlDlg::frequencyEdited);

    for (int s : state_.stations)
        combo_->addItem(QString::number(s));
    // An index beyond the list leaves no selection, so station_ becomes 0 from the empty text.
    // Example: with stations {4, 9}, index 1 gives 9 and index 3 gives 0.
    combo_->setCurrentIndex(stationIndex_ < combo_->count() ? stationIndex_ : -1);
    station_ = combo_->currentText().toInt();
    // activated fires only on a user choice, not on the setCurrentIndex above.
    connect(combo_, &QComboBox::activated, this, &CMonitorControlDlg::chooseStation);
    showJogTexts();

    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &CMonitorControlDlg::tick);
    timer_.start();
}

CMonitorControlDlg::~CMonitorControlDlg() {
    delete status_;
    delete graph_.data();
}

// Looks up direct children by object name; returns null when there is no such id.
QPushButton* CMonitorControlDlg::button(int id) const {
    return findChild<QPushButton*>(QStringLiteral("control%1").arg(id), Qt::FindDirectChildrenOnly);
}

void CMonitorControlDlg::chooseStation(int index) {
    stationIndex_ = index;
    station_ = combo_->itemText(index).toInt();
}

void CMonitorControlDlg::showJogTexts() {
    const ResourceLibrary& r = ResourceLibrary::instance();
    button(kJogForward)->setText(r.string(panel_.jogForwardTextId()));
    button(kJogReverse)->setText(r.string(panel_.jogReverseTextId()));
}

void CMonitorControlDlg::tick() {
    // The timer waits for the poll; after a failure it stays stopped (nothing restarts it).
    const bool wasActive = timer_.isActive();
    timer_.stop();
    if (panel_.poll(station_) != LinkOk)
        return;
    // Jog texts are refreshed only after a successful poll.
    showJogTexts();
    // A tick that runs while the timer is already stopped does not restart it.
    if (wasActive)
        timer_.start();
}

void CMonitorControlDlg::command(PanelCommand c) {
    panel_.command(station_, c);
}

void CMonitorControlDlg::jog(JogDirection d) {
    panel_.jog(station_, d);
}

void CMonitorControlDlg::setFrequency() {
    panel_.setFrequency(station_, edit_->text());
}

// frequencyEditText works out the shown text from the previous text and the new one. When it
// differs, the cursor is clamped to the new length; for example, cursor 5 with a 3-character
// result lands at 3.
void CMonitorControlDlg::frequencyEdited(const QString& text) {
    const QString shown = frequencyEditText(frequency_, text);
    frequency_ = shown;
    if (shown != text) {
        const int cursor = std::min<int>(edit_->cursorPosition(), static_cast<int>(shown.size()));
        edit_->setText(shown);
        edit_->setCursorPosition(cursor);
    }
}

void CMonitorControlDlg::showStatus() {
    // Made once and reused; later clicks only place it again and raise it.
    if (!status_)
        status_ = new CMonitorStatusDlg(state_, prompter_, stationIndex_, this, true);
    if (QPushButton* b = status_->button(1081))
        b->setEnabled(false);
    // Placed before it shows: a window manager frames it where its frame is asked to be.
    placeBeside(status_, this);
    status_->show();
    status_->raise();
}

void CMonitorControlDlg::showGraph() {
    // Made lazily, once, by whichever factory is installed.
    if (!graph_ && graphFactory())
        graph_ = graphFactory()(*this);
    if (graph_) {
        graph_->show();
        graph_->raise();
    }
}

void CMonitorControlDlg::reject() {
    // Hiding leaves the poll timer running.
    if (ownedByMonitor_) {
        hide();
        return;
    }
    // Otherwise the child windows are deleted and polling ends before the dialog closes.
    delete status_;
    status_ = nullptr;
    delete graph_.data();
    timer_.stop();
    QDialog::reject();
}

} // namespace kvd
