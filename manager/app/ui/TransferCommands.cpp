/*
 * Wires the main frame's transfer commands to the shared transfer routines. TransferCommands
 * builds a TransferContext from the frame's state, its prompter, the current station chooser and
 * itself as host, and passes it to readCommand, writeCommand and readAfterConnect. It also runs
 * the automatic update: a QTimer calls AutoUpdate::tick on each timeout, and AutoUpdate, with this
 * object as its host, starts and stops that timer and asks for view refreshes. Station questions
 * go to StationSelectDialog unless another chooser has been installed. openParameterSet opens the
 * parameter set dialog for one group, with a callback that refreshes that group in the view.
 */
#include "app/ui/TransferCommands.h"

#include "app/ReadCommands.h"
#include "app/ui/MainFrame.h"
#include "core/ResourceLibrary.h"
#include "link/ui/ConnectDialog.h"
#include "params/GroupReader.h"
#include "params/GroupWriter.h"
#include "params/ui/ParameterWindow.h"
#include "reports/ui/CQ770View.h"
#include "resources/StringIds.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvd {

StationSelectDialog::StationSelectDialog(int dialogId, const QList<int>& stations, QWidget* parent)
    : QDialog(parent) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    // The label comes from the list's resource id: the Read dialog uses ReadStationList, any other
    // dialog id uses SelectStationList.
    const int listId = dialogId == ids::DialogRead ? ids::ReadStationList : ids::SelectStationList;
    // The object names are built from the resource ids, so a dialogId of 172 gives "dialog172",
    // and the combo box is named by its list id.
    setObjectName(QStringLiteral("dialog%1").arg(dialogId));
    // Text 0 of the dialog is its title, the list id gives the label, and texts 1 and 2 give the
    // OK and Cancel captions.
    setWindowTitle(r.dialogText(dialogId, 0));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(r.dialogText(dialogId, static_cast<unsigned>(listId)), this));
    list_ = new QComboBox(this);
    list_->setObjectName(QString::number(listId));
    // Each item shows the station number as text and also keeps it as item data, which is what
    // station() reads back.
    for (int station : stations)
        list_->addItem(QString::asprintf("%d", station), station);
    // An empty list gets index -1, so nothing is selected and station() returns 0.
    list_->setCurrentIndex(stations.isEmpty() ? -1 : 0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(dialogId, 1));
    buttons->button(QDialogButtonBox::Cancel)->setText(r.dialogText(dialogId, 2));
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int StationSelectDialog::station() const {
    // The stored item data is returned, not the text; with no selection the result is 0.
    return list_->currentIndex() < 0 ? 0 : list_->currentData().toInt();
}

// Returns nullopt only when the dialog is not accepted; accepting an empty list yields 0, not
// nullopt.
std::optional<int> DialogStationChooser::chooseStation(int dialogId, const QList<int>& stations) {
    StationSelectDialog dialog(dialogId, stations, parent_);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.station();
}

// dialogs_ is parented on the frame, and stations_ starts out pointing at it; autoUpdate_ gets
// this object as its AutoUpdateHost.
TransferCommands::TransferCommands(CMainFrame& frame)
    : frame_(frame), dialogs_(&frame), stations_(&dialogs_),
      autoUpdate_(frame.state(), frame.prompter(), *this) {
    timer_.setInterval(kAutoUpdateMs);
    // The timer itself is the connection's context object, so the connection ends with the timer;
    // each timeout runs one tick of the automatic update.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { autoUpdate_.tick(); });
}

TransferCommands::~TransferCommands() {
    // The automatic update's worker is waited for by its own destructor; the window that
    // would show the mode's end is going away, so nothing is reported.
    timer_.stop();
}

TransferContext TransferCommands::context() {
    // The context is rebuilt on every command, so a chooser installed through setStationChooser
    // takes effect at the next command.
    return {frame_.state(), frame_.prompter(), *stations_, *this};
}

void TransferCommands::setStationChooser(StationChooser* chooser) {
    // A null chooser falls back to the built-in dialog chooser, so stations_ is never null.
    stations_ = chooser ? chooser : &dialogs_;
}

void TransferCommands::read() {
    CQ770Doc* doc = frame_.document();
    // Without both a view and a document the command silently does nothing.
    if (!frame_.view() || !doc)
        return;
    TransferContext c = context();
    readCommand(c, *doc);
}

void TransferCommands::write() {
    CQ770Doc* doc = frame_.document();
    if (!frame_.view() || !doc)
        return;
    TransferContext c = context();
    writeCommand(c, *doc);
}

void TransferCommands::toggleAutoUpdate() {
    // A missing view counts as having no document.
    CQ770Doc* doc = frame_.view() ? frame_.document() : nullptr;
    // With no document, the command can only turn the mode off: if it is already off nothing
    // happens; otherwise it is stopped rather than toggled.
    if (!doc && !autoUpdate_.isOn())
        return;
    if (doc)
        autoUpdate_.toggle(*stations_, *doc);
    else
        autoUpdate_.stop();
}

void TransferCommands::connect() {
    // A mode that the keep-alive ended may still have a pass winding down on the link that
    // the dialog is about to close or replace.
    if (autoUpdate_.isOn() && !frame_.state().autoUpdateOn)
        autoUpdate_.stop();
    // The read offer follows only when connectCommand reports a connection.
    if (connectCommand(frame_.connector(), &frame_))
        readAfterConnect();
}

void TransferCommands::readAfterConnect() {
    TransferContext c = context();
    // Qualified with the namespace so that the free function is called, not this member of the
    // same name.
    kvd::readAfterConnect(c, frame_.projects());
}

void TransferCommands::stopAutoUpdate() {
    autoUpdate_.stop();
}

void TransferCommands::refreshList() {
    if (CQ770View* view = frame_.view()) {
        // The listed rows are refreshed first, and then the viewport is repainted to show them.
        view->refreshListed();
        view->viewport()->update();
    }
}

// Called by AutoUpdate, which decides when the timer runs.
void TransferCommands::setUpdateTimer(bool running) {
    if (running)
        timer_.start();
    else
        timer_.stop();
}

void TransferCommands::refreshAfterUpdate() {
    if (CQ770View* view = frame_.view())
        view->refreshAfterUpdate();
}

// The on/off value is not used; the frame recomputes all of its command states.
void TransferCommands::autoUpdateChanged(bool) {
    frame_.updateCommandStates();
}

void openParameterSet(CMainFrame& frame, int group, int position) {
    CQ770Doc* doc = frame.document();
    // Negative groups and groups at or past the end are ignored; with 15 groups, a group of 15
    // returns here.
    if (!doc || group < 0 || static_cast<std::size_t>(group) >= doc->groups().size())
        return;
    // A fresh dialog chooser is used here, so a chooser installed on TransferCommands does not
    // affect this dialog.
    DialogStationChooser stations(&frame);
    // The callback looks the view up each time it is called, so a group refresh is skipped when no
    // view exists at that moment.
    PageContext context{frame.state(), *doc, frame.prompter(), stations, [&frame](int g) {
                            if (CQ770View* view = frame.view())
                                view->refreshGroup(g);
                        }};
    // writeGroup is passed as the routine the dialog uses to write a group; exec blocks until the
    // dialog closes.
    ParameterSetDialog dialog(context, group, position, writeGroup, &frame);
    dialog.exec();
}

} // namespace kvd
