/*
 * Paints the oscillograph into an off-screen image and copies only the exposed parts of it to the
 * screen. renderAll draws the whole picture, keeps a copy of the plot area without the cursor, and
 * then adds the cursor. After a mouse move, redrawPlot, driven by the 10 ms timer, pastes that
 * copy back and draws the cursor again, so the plot is not recomputed. The 100 ms sample timer
 * runs only between startSampling and stopSampling; a sample, a zoom or a change of arrow
 * highlight renders everything again.
 */
#include "monitor/ui/OscillographView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kvd {

OscillographView::OscillographView(OscillographModel& model, std::function<bool()> sample,
                                   QWidget* parent)
    : QWidget(parent), model_(model), sample_(std::move(sample)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Move events arrive with no button held, so the cursor follows the mouse over the plot.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    sampleTimer_.setInterval(100);
    redrawTimer_.setInterval(10);
    connect(&sampleTimer_, &QTimer::timeout, this, &OscillographView::sampleTick);
    connect(&redrawTimer_, &QTimer::timeout, this, &OscillographView::redrawPlot);
    // The redraw timer always runs; it draws something only when the cursor moved.
    redrawTimer_.start();
}

void OscillographView::startSampling() {
    // The painter reads the model's flags, so they are set before the picture is drawn.
    model_.running = true;
    sampleTimer_.start();
    renderAll();
}

void OscillographView::stopSampling() {
    sampleTimer_.stop();
    model_.running = false;
    model_.firstSamplePending = false;
}

void OscillographView::sampleTick() {
    // An empty sample function counts as a failed sample. The picture is still rendered, so the
    // last state shows.
    if (!sample_ || !sample_()) {
        // Stopped before the message box of the failure could let another tick in.
        stopSampling();
    }
    renderAll();
}

void OscillographView::redrawPlot() {
    if (buffer_.isNull() || !isVisible() || !plotStale_)
        return; // the picture in the buffer is this one already
    plotStale_ = false;
    ++plotRedraws_;
    const OscillographGeometry g(buffer_.size());
    QPainter p(&buffer_);
    // Only the cursor moved: the plot under it has not changed since the last whole picture.
    p.drawImage(g.plot.left, g.plot.top, plotBase_);
    paintCursor(p, g, model_, overlay_);
    update(g.plot.toQRect());
}

void OscillographView::renderAll() {
    // With an empty size, the buffer and plot copy stay as they were.
    if (size().isEmpty())
        return;
    if (buffer_.size() != size())
        buffer_ = QImage(size(), QImage::Format_RGB32);
    QPainter p(&buffer_);
    OscillographOverlay noCursor = overlay_;
    // plotBase_ must not contain the cursor, so the whole picture is painted without it first and
    // the cursor goes on afterwards.
    noCursor.mouse.reset();
    paintOscillograph(p, size(), model_, noCursor);
    const OscillographGeometry g(size());
    plotBase_ = buffer_.copy(g.plot.toQRect());
    paintCursor(p, g, model_, overlay_);
    plotStale_ = false;
    update();
}

void OscillographView::paintEvent(QPaintEvent* e) {
    // This covers a paint that comes before the first resize, or any other paint whose buffer size
    // no longer matches.
    if (buffer_.size() != size())
        renderAll();
    QPainter p(this);
    p.drawImage(e->rect(), buffer_, e->rect());
}

void OscillographView::resizeEvent(QResizeEvent*) {
    renderAll();
}

void OscillographView::mouseMoveEvent(QMouseEvent* e) {
    const OscillographGeometry g(size());
    const QPoint pos = e->position().toPoint();
    const ZoomArrow hovered = g.arrowAt(pos);
    const bool arrowChanged = hovered != overlay_.hovered;
    overlay_.hovered = hovered;
    const std::optional<QPoint> before = overlay_.mouse;
    if (g.plot.contains(pos))
        overlay_.mouse = pos;
    else
        overlay_.mouse.reset();
    // Only a real change of the cursor position marks the plot stale; the redraw timer picks it up
    // within 10 ms.
    if (overlay_.mouse != before)
        plotStale_ = true;
    // The arrows lie outside the plot, so a change of highlight needs the whole picture.
    if (arrowChanged)
        renderAll();
}

void OscillographView::leaveEvent(QEvent*) {
    if (overlay_.mouse)
        plotStale_ = true;
    overlay_.mouse.reset();
    if (overlay_.hovered != ZoomArrow::None) {
        overlay_.hovered = ZoomArrow::None;
        renderAll();
    }
}

void OscillographView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        // Ignored events go on to the parent window.
        e->ignore();
        return;
    }
    switch (OscillographGeometry(size()).arrowAt(e->position().toPoint())) {
    case ZoomArrow::Left:
        model_.zoomIn();
        break;
    case ZoomArrow::Right:
        model_.zoomOut();
        break;
    // A click off the arrows changes nothing and renders nothing.
    case ZoomArrow::None:
        return;
    }
    renderAll();
}

// Right clicks and keys belong to the window: its menu and the Pause key.
void OscillographView::contextMenuEvent(QContextMenuEvent* e) {
    e->ignore();
}
void OscillographView::keyPressEvent(QKeyEvent* e) {
    e->ignore();
}

} // namespace kvd
