/*
 * A dialog that plots an OscillographModel in an OscillographView and shows a GraphBand strip
 * underneath it. The view, the band and the sampler all share the window's model. Menu bar, tool
 * bar and pop-up items are built from resource tables, and every one of them ends in runCommand.
 * While sampling, the view calls back into the constructor's lambda, which asks GraphSampler to
 * read the station from stationToPoll. start() begins recording, view sampling and the 100 ms band
 * timer; stop(), the Pause key and hiding halt them. Export and import are handed to a
 * process-wide GraphExchangeHook.
 */
#include "monitor/ui/GraphWindow.h"

#include "core/Prompter.h"
#include "core/ResourceLibrary.h"
#include "monitor/GraphPicture.h"
#include "monitor/ui/GraphDialogs.h"
#include "monitor/ui/OscillographView.h"
#include "resources/StringIds.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

namespace kvd {
namespace {

// Null until setGraphExchangeHook is called; runCommand skips export and import while it is null,
// and nothing here deletes it.
GraphExchangeHook* g_hook = nullptr;

// The text before the line break of a command's string is its status text, after it the tip.
QString tipOf(int command) {
    // Example: "Start\n Start sampling " gives "Start sampling"; a string with no line break is
    // returned whole, trimmed. Both the tool tip and the status tip get this text.
    const QString s = resText(command);
    const qsizetype nl = s.indexOf(u'\n');
    return (nl >= 0 ? s.mid(nl + 1) : s).trimmed();
}

} // namespace

void setGraphExchangeHook(GraphExchangeHook* hook) {
    g_hook = hook;
}
GraphExchangeHook* graphExchangeHook() {
    return g_hook;
}

// The 110 pixels under the oscillograph.
class GraphBand : public QWidget {
public:
    // WA_OpaquePaintEvent stops Qt from clearing the background before paintEvent, so
    // paintGraphBand has to fill the whole rectangle itself.
    GraphBand(const OscillographModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintGraphBand(p, rect(), width(), model_);
    }

private:
    const OscillographModel& model_;
};

// The sampler is made here only if a link already exists; start() makes it later otherwise. The
// sampling lambda returns false with no sampler or no station (0). layoutChildren reads every
// child, so it runs only after all of them are built.
GraphWindow::GraphWindow(AppState& state, Prompter& prompter, QWidget* parent)
    : QDialog(parent), state_(state), prompter_(prompter) {
    setWindowTitle(ResourceLibrary::instance().dialogText(ids::DialogGraph, 0));
    setSizeGripEnabled(true);
    model_.setChannels(state_.channels);
    model_.startTime = QTime::currentTime();
    if (state_.link)
        sampler_ = std::make_unique<GraphSampler>(*state_.link, prompter_);

    buildMenuBar();
    buildToolBar();
    for (QFrame*& line : lines_) {
        line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
    }
    view_ = new OscillographView(
        model_,
        [this] {
            const int station = stationToPoll();
            return sampler_ && station > 0 &&
                   sampler_->sample(model_, station, QTime::currentTime());
        },
        this);
    band_ = new GraphBand(model_, this);
    bandTimer_.setInterval(100);
    connect(&bandTimer_, &QTimer::timeout, this, &GraphWindow::bandTick);
    commandStates_.setInterval(250);
    connect(&commandStates_, &QTimer::timeout, this, &GraphWindow::updateCommandStates);
    commandStates_.start();
    resize(670, 460);
    layoutChildren();
    updateCommandStates();
}

GraphWindow::~GraphWindow() = default;

// One action per command id, shared by the menu and the tool bar, so enabling it affects both. The
// menu is built first, so its text wins; buildToolBar fills in text only when it is empty.
QAction* GraphWindow::ensureAction(int command) {
    if (QAction* a = actions_.value(command))
        return a;
    auto* a = new QAction(this);
    a->setToolTip(tipOf(command));
    a->setStatusTip(tipOf(command));
    connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
    actions_.insert(command, a);
    return a;
}

// A depth-0 line opens a new top-level menu. Deeper lines attach to the last one opened, and lines
// that come before any top-level line are dropped because popup is still null.
void GraphWindow::buildMenuBar() {
    menuBar_ = new QMenuBar(this);
    QMenu* popup = nullptr;
    for (const MenuLine& line : ResourceLibrary::instance().menu(ids::MenuGraph)) {
        if (line.depth == 0) {
            popup = menuBar_->addMenu(line.text);
        } else if (popup && line.isSeparator()) {
            popup->addSeparator();
        } else if (popup) {
            QAction* a = ensureAction(static_cast<int>(line.id));
            a->setText(line.text);
            popup->addAction(a);
        }
    }
}

void GraphWindow::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setIconSize(QSize(20, 20));
    for (unsigned command : ResourceLibrary::instance().toolBar(ids::ToolBarGraph)) {
        // In the tool bar table, command id 0 marks a separator.
        if (command == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* a = ensureAction(static_cast<int>(command));
        QPixmap pixmap;
        // If the command has no image, or it fails to decode, the action gets no icon and is shown
        // by its text.
        if (pixmap.loadFromData(ResourceLibrary::instance().image(static_cast<int>(command))))
            a->setIcon(QIcon(pixmap));
        if (a->text().isEmpty())
            a->setText(tipOf(static_cast<int>(command)));
        toolBar_->addAction(a);
    }
}

// Stacks the children top to bottom. Example: menuH 22 and barH 28 put the first line at y 23, the
// tool bar at 25, the second line at 53 and top at 56. In a 460-pixel window the view is then 294
// high and the band starts at 350.
void GraphWindow::layoutChildren() {
    const int w = width();
    const int menuH = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, w, menuH);
    lines_[0]->setGeometry(2, menuH + 1, w - 4, 2);
    const int barH = std::max(toolBar_->sizeHint().height(), 28);
    toolBar_->setGeometry(0, menuH + 3, w, barH);
    lines_[1]->setGeometry(2, menuH + 3 + barH, w - 4, 2);
    const int top = menuH + barH + 6;
    // The oscillograph reaches the right edge and stops 110 pixels above the bottom.
    view_->setGeometry(0, top, w, std::max(0, height() - kBandHeight - top));
    band_->setGeometry(0, height() - kBandHeight, w, kBandHeight);
}

void GraphWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    layoutChildren();
    update();
}

// Returns 0 when offline or when there are no stations. An out-of-range graphStation falls back to
// the first station; for example, stations {3, 7} with graphStation 5 give 3.
int GraphWindow::stationToPoll() const {
    if (!state_.connected || state_.stations.isEmpty())
        return 0;
    return state_.stations.value(state_.graphStation, state_.stations.first());
}

// Runs every 250 ms and before each command. Only these four follow the connection; Stop, Save,
// Export and Import stay enabled. action() is null for a command that is in neither the menu nor
// the tool bar.
void GraphWindow::updateCommandStates() {
    const bool online = state_.connected;
    for (int c : {ids::CmdGraphSet, ids::CmdGraphStart, ids::CmdGraphPause, ids::CmdGraphDimTime})
        if (QAction* a = action(c))
            a->setEnabled(online);
}

// Enablement is refreshed first, but commands are not gated on it; each handler checks the
// connection itself.
void GraphWindow::runCommand(int command) {
    updateCommandStates();
    switch (command) {
    case ids::CmdGraphSet:
        chooseSettings();
        break;
    case ids::CmdGraphStart:
        start();
        break;
    case ids::CmdGraphStop:
    case ids::CmdGraphPause:
        stop();
        break;
    case ids::CmdGraphDimTime:
        chooseTime();
        break;
    case ids::CmdGraphSave:
        chooseSaveFile();
        break;
    case ids::CmdGraphExport:
        // Sampling is stopped first so no sample is added to the model while the hook reads it.
        // Offline, stop() returns early and does nothing.
        stop();
        if (g_hook)
            g_hook->exportGraph(this, model_, prompter_);
        break;
    case ids::CmdGraphImport:
        stop();
        if (g_hook)
            g_hook->importGraph(this, model_, prompter_);
        // Redrawn even without a hook, because the hook may have replaced the model's curves.
        view_->renderAll();
        band_->update();
        break;
    default:
        break;
    }
}

// Offline this does nothing. Otherwise it restarts recording from now and starts both the view's
// sampling and the band timer.
void GraphWindow::start() {
    if (!state_.connected)
        return;
    if (!sampler_ && state_.link)
        sampler_ = std::make_unique<GraphSampler>(*state_.link, prompter_);
    model_.startRecording(QTime::currentTime());
    view_->startSampling();
    bandTimer_.start();
}

void GraphWindow::stop() {
    if (!state_.connected)
        return;
    view_->stopSampling();
    bandTimer_.stop();
}

// Unlike stop(), this leaves the band timer running, so the band keeps refreshing.
void GraphWindow::pauseKey() {
    view_->stopSampling();
}

// Writes to the shared AppState as well as the model. Unlike chooseSettings, it does not check the
// connection.
void GraphWindow::applySettings(int stationIndex, const ChannelSetting (&settings)[4]) {
    state_.graphStation = stationIndex;
    for (int i = 0; i < 4; ++i) {
        state_.channels[i] = settings[i];
        model_.setChannel(i, settings[i].name, settings[i].upper, settings[i].lower);
    }
    view_->renderAll();
    band_->update();
}

void GraphWindow::setTimePerDivision(int ms) {
    // Values below 1 are clamped; for example, 0 or -5 becomes 1 ms.
    model_.timePerDivision = std::max(1, ms);
    view_->renderAll();
}

void GraphWindow::chooseSettings() {
    if (!state_.connected)
        return;
    // Seeds the dialog with each channel's index from AppState and its name and limit texts from
    // the model's curves.
    ChannelSetting now[4];
    for (int i = 0; i < 4; ++i)
        now[i] = {state_.channels[i].index, model_.curves[static_cast<std::size_t>(i)].name,
                  model_.curves[static_cast<std::size_t>(i)].upperText,
                  model_.curves[static_cast<std::size_t>(i)].lowerText};
    GraphChannelDialog dialog(state_.stations, state_.graphStation, now, prompter_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ChannelSetting chosen[4];
    dialog.settings(chosen);
    applySettings(dialog.stationIndex(), chosen);
}

void GraphWindow::chooseTime() {
    if (!state_.connected)
        return;
    GraphTimeDialog dialog(model_.timePerDivision, prompter_, this);
    if (dialog.exec() == QDialog::Accepted)
        setTimePerDivision(dialog.timePerDivision());
}

// renderAll runs before grab so the view's picture is current. The grab covers the whole dialog,
// menu and tool bar included.
QImage GraphWindow::picture() {
    view_->renderAll();
    return grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool GraphWindow::savePicture(const QString& path) {
    if (!saveGraphPicture(picture(), path)) {
        prompter_.message(ids::FileNotExist);
        return false;
    }
    return true;
}

void GraphWindow::chooseSaveFile() {
    const QImage image = picture(); // the window as it is before the dialog covers it
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString bmp = QStringLiteral("(*.bmp) (*.bmp)");
    const QString png = QStringLiteral("PNG (*.png)");
    dialog.setNameFilters({bmp, png});
    // The default suffix follows the chosen filter, so a bare name typed under the PNG filter ends
    // in .png.
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, png](const QString& f) {
        dialog.setDefaultSuffix(f == png ? QStringLiteral("png") : QStringLiteral("bin"));
    });
    // Cancelling, or accepting with no file selected, returns silently.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    if (!saveGraphPicture(image, dialog.selectedFiles().first()))
        prompter_.message(ids::FileNotExist);
}

void GraphWindow::bandTick() {
    band_->update();
}

// Pause only stops sampling; every other key, Escape included, goes to QDialog.
void GraphWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Pause) {
        pauseKey();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The pop-up is built anew each time from its own table. Its actions live only as long as this
// menu and are not in actions_, so their enabled state is worked out here rather than by
// updateCommandStates.
void GraphWindow::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    for (const MenuLine& line : ResourceLibrary::instance().menu(ids::MenuGraphPopup)) {
        if (line.depth == 0)
            continue;
        if (line.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        const int command = static_cast<int>(line.id);
        QAction* a = menu.addAction(line.text);
        a->setEnabled(!(command == ids::CmdGraphSet || command == ids::CmdGraphStart ||
                        command == ids::CmdGraphDimTime) ||
                      state_.connected);
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    menu.exec(e->globalPos());
}

void GraphWindow::hideEvent(QHideEvent* e) {
    // A hidden window does not poll the line.
    view_->stopSampling();
    // Nothing in this class restarts sampling on show; Start has to be chosen again.
    bandTimer_.stop();
    QDialog::hideEvent(e);
}

// The window is parented to parent, so Qt deletes it along with the parent.
GraphWindow* createGraphWindow(AppState& state, Prompter& prompter, QWidget* parent) {
    return new GraphWindow(state, prompter, parent);
}

} // namespace kvd
