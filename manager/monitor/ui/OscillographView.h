// The oscillograph control of the graph window: paints the model into an off-screen image
// that is copied to the screen in one go. Timer 2 (10 ms) renews the plot, timer 1 (100 ms)
// samples while recording; what a tick does is a method tests call directly.
#pragma once

#include "monitor/OscillographPainter.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kvd {

class OscillographView : public QWidget {
    Q_OBJECT
public:
    // `sample` takes one sample and says whether sampling goes on.
    OscillographView(OscillographModel& model, std::function<bool()> sample,
                     QWidget* parent = nullptr);

    // Timer 1.
    void startSampling();
    void stopSampling();
    bool sampling() const { return sampleTimer_.isActive(); }
    // One tick of timer 1: a sample, the value boxes and time axis, the plot; the timer stops
    // when the sample failed.
    void sampleTick();
    // One tick of timer 2: the plot from the lists, when the cursor moved since the last
    // picture (a sample, a setting or the time scale redraw everything at once).
    void redrawPlot();
    int plotRedraws() const { return plotRedraws_; }
    // Everything again (settings, time scale or data changed).
    void renderAll();

    const QImage& frame() const { return buffer_; }
    OscillographGeometry geometryNow() const { return OscillographGeometry(size()); }
    const OscillographOverlay& overlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    OscillographModel& model_;
    std::function<bool()> sample_;
    QImage buffer_;
    QImage plotBase_; // the plot as the last whole picture drew it, without the cursor
    OscillographOverlay overlay_;
    bool plotStale_ = false;
    int plotRedraws_ = 0;
    QTimer sampleTimer_;
    QTimer redrawTimer_;
};

} // namespace kvd
