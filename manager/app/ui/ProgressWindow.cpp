/*
 * Runs a modeless progress dialog tied to the main frame: start sets the bar's range, places and
 * shows the window, step moves the bar and updates its two text lines, and finish hides it. The
 * getters read the values back from the widgets, so callers can see what the window shows.
 */
#include "app/ui/ProgressWindow.h"

#include "core/ResourceLibrary.h"
#include "resources/StringIds.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kvd {

// frame_ is kept only so start can place the window against the frame. The window stays hidden
// until start is called.
ProgressWindow::ProgressWindow(QWidget* frame) : QDialog(frame), frame_(frame) {
    setObjectName(QStringLiteral("dialog167"));
    setModal(false);
    setWindowTitle(ResourceLibrary::instance().dialogText(ids::DialogProgress, 0));
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("1076"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("1381"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("1382"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    resize(360, 110);
    hide();
}

void ProgressWindow::start(int maximum) {
    // The window is placed only while hidden, so a second start during a run leaves it where it
    // is. Example: with a frame at left 0, width 900, bottom 599 and height 600, it moves to (300,
    // 479).
    if (!isVisible()) {
        const QRect f = frame_->geometry();
        move(f.left() + f.width() / 3, f.bottom() - f.height() / 5);
    }
    // Each start resets the bar to 0 over the range 0..maximum.
    bar_->setRange(0, maximum);
    bar_->setValue(0);
    show();
    raise();
    activateWindow();
    repaint();
}

void ProgressWindow::step(int value, const QString& caption, const QString& text) {
    bar_->setValue(value);
    // A null string keeps the line's text, while an empty string clears it.
    if (!caption.isNull())
        caption_->setText(caption);
    if (!text.isNull())
        status_->setText(text);
    repaint();
    // Let the window paint and move, but neither input nor timers: a timer's handler (the
    // keep-alive, a monitor's poll) would talk on the line in the middle of the transfer.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

void ProgressWindow::finish() {
    hide();
}

int ProgressWindow::value() const {
    return bar_->value();
}
int ProgressWindow::maximum() const {
    return bar_->maximum();
}
QString ProgressWindow::captionText() const {
    return caption_->text();
}
QString ProgressWindow::statusText() const {
    return status_->text();
}

} // namespace kvd
