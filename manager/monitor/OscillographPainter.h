// The oscillograph's drawing from the model, on any QPainter (the window's off-screen image,
// a picture file of `kvd plot`). Rectangles are edge coordinates: right and bottom are the
// first pixel outside, so a height is bottom − top.
#pragma once

#include "monitor/OscillographModel.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace kvd {

struct EdgeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(QPoint p) const {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    EdgeRect shrunk(int l, int t, int r, int b) const {
        return {left + l, top + t, right - r, bottom - b};
    }
    QRect toQRect() const { return QRect(left, top, width(), height()); }
};

enum class ZoomArrow { None, Left, Right };

// Where everything of the control lies for a client size.
struct OscillographGeometry {
    explicit OscillographGeometry(QSize client);
    EdgeRect client; // C
    EdgeRect inner;  // I
    EdgeRect plot;   // P
    EdgeRect clip;   // P shrunk by 2: curves and grid
    int zeroLine = 0;
    std::array<QPoint, 3> leftArrow;
    std::array<QPoint, 3> rightArrow;
    ZoomArrow arrowAt(QPoint p) const;
    // The y of a scaled value with the clamps that keep the range ends visible.
    int yOf(double scaled) const;
    // The x of a sample time in a curve whose oldest sample is at `oldest`.
    int xOf(double time, double oldest, double windowSeconds) const;
};

constexpr QColor kCurvePens[OscillographModel::kCurves] = {QColor(255, 230, 40), QColor(0, 255, 0),
                                                           QColor(255, 0, 0), QColor(0, 255, 255)};

struct OscillographOverlay {
    std::optional<QPoint> mouse; // inside the plot
    ZoomArrow hovered = ZoomArrow::None;
};

// The whole control: frames, grid, curves, scale labels, time axis, lower band, zoom arrows
// and the cursor with its readouts.
void paintOscillograph(QPainter& p, QSize client, const OscillographModel& model,
                       const OscillographOverlay& overlay = {});
// Only what the 10 ms redraw renews: the plot with grid, curves and cursor.
void paintPlot(QPainter& p, const OscillographGeometry& g, const OscillographModel& model,
               const OscillographOverlay& overlay);

// The cursor line and its readouts, over a plot painted without them.
void paintCursor(QPainter& p, const OscillographGeometry& g, const OscillographModel& model,
                 const OscillographOverlay& overlay);

// The window's band under the oscillograph: the Max/Min panels. `band` is the band's
// rectangle in the window; `width` the window's client width.
void paintGraphBand(QPainter& p, const QRect& band, int width, const OscillographModel& model);

// The polyline of a curve: its samples' pixels, with the samples that fall into one pixel
// column reduced to the first, lowest, highest and last of them (which draw the same pixels).
void curvePoints(const GraphCurve& c, const OscillographGeometry& g, double windowSeconds,
                 std::vector<QPoint>& points);

// A curve's polyline with every point's own pixel.
void drawCurve(QPainter& p, const std::vector<QPoint>& points);

// The sample of a curve under the mouse x: the one at that x, else the nearer of the two
// around it (the right one on a tie); nothing for an empty curve.
std::optional<std::size_t> sampleUnderX(const GraphCurve& c, const OscillographGeometry& g,
                                        double windowSeconds, int x);

} // namespace kvd
