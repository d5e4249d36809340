/*
 * Paints the oscillograph control from an OscillographModel onto any QPainter, with every position
 * taken from an OscillographGeometry built from the client size. paintOscillograph draws the
 * frames first. It then calls paintPlot, which draws the grid and the curves and then calls
 * paintCursor for the mouse readouts. After the plot come the scale labels, the time axis, the
 * zoom arrows and the lower value band. paintPlot and paintCursor can also be called alone with a
 * geometry the caller keeps. curvePoints reduces each curve to a few points per pixel column
 * before drawCurve draws it, and sampleUnderX maps a mouse x back to a sample index for the
 * readouts; paintGraphBand draws the separate Max/Min panels under the control.
 */
#include "monitor/OscillographPainter.h"

#include "core/ResourceLibrary.h"
#include "resources/StringIds.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kvd {
namespace {

// Colours of the frames, the grid, the hovered zoom arrow, the time labels and the band
// background; kLabelColours colours the four curves' scale labels by curve index.
const QColor kBackground(0, 0, 51);
const QColor kInnerFill(34, 34, 68);
const QColor kEdgeGrey(85, 85, 85);
const QColor kGrid(192, 192, 192);
const QColor kArrowHover(0, 255, 0);
const QColor kAxisText(0, 255, 255);
const QColor kBandFill(34, 34, 37);
constexpr QColor kLabelColours[OscillographModel::kCurves] = {
    QColor(255, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 255, 255)};

// The fonts are built afresh on each call, with sizes given in pixels rather than points.
QFont arial15() {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    return f;
}
QFont fixedSys12() {
    QFont f(QStringLiteral("Fixedsys"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(14);
    f.setBold(true);
    return f;
}
QFont timesRoman12() {
    QFont f(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(16);
    return f;
}

// Top and left edges in one colour, right and bottom in another.
void edges(QPainter& p, const EdgeRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // Edge rectangles exclude right and bottom, so the last drawn column and row are right − 1 and
    // bottom − 1. The top-right and bottom-left corner pixels are drawn twice, and the second
    // colour wins.
    p.setPen(topLeft);
    p.drawLine(r.left, r.top, r.right - 1, r.top);
    p.drawLine(r.left, r.top, r.left, r.bottom - 1);
    p.setPen(bottomRight);
    p.drawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1);
    p.drawLine(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
}

// A sunken box: dark outer edge above and left, light below and right, filled.
void sunkenBox(QPainter& p, const EdgeRect& r, const QColor& fill) {
    // The fill comes first so that the two one-pixel rings drawn after it stay visible; the inner
    // ring lies one pixel inside the outer one.
    p.fillRect(r.toQRect(), fill);
    edges(p, r, QColor(128, 128, 128), QColor(255, 255, 255));
    edges(p, r.shrunk(1, 1, 1, 1), QColor(64, 64, 64), QColor(212, 208, 200));
}

QString twoPlaces(double v) {
    return QString::asprintf("%.2f", v);
}

void drawRightAligned(QPainter& p, int right, int baseline, const QString& text) {
    const int w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(right - w, baseline, text);
}

// A text in one line, vertically centred in the rectangle, `indent` from its left edge, cut
// off at the rectangle's right edge.
void drawCentredLine(QPainter& p, const EdgeRect& r, int indent, const QString& text) {
    // The width is held at zero or more, so an indent wider than the rectangle gives an empty
    // rectangle rather than a negative one.
    p.drawText(QRect(r.left + indent, r.top, std::max(0, r.width() - indent), r.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QTime timeOfSeconds(double seconds) {
    // Rounds to milliseconds and wraps at one day. For example, 90061.5 s → 90061500 ms → 3661500
    // ms → 01:01:01.500. A negative time leaves a negative remainder, which max turns into
    // midnight.
    const auto ms = static_cast<int>(std::llround(seconds * 1000.0)) % (24 * 3600 * 1000);
    return QTime::fromMSecsSinceStartOfDay(std::max(0, ms));
}

void paintScaleLabels(QPainter& p, const OscillographGeometry& g, const OscillographModel& m) {
    const EdgeRect& P = g.plot;
    // a is a quarter of the plot height. Each curve's five labels sit on the quarter lines, and
    // each curve is set 10 pixels higher than the one before, so the four columns of labels do not
    // cover each other.
    const int a = P.height() / 4;
    // Baselines per curve: bottom, one quarter, half, three quarters, top, staggered by 10.
    const int ys[OscillographModel::kCurves][5] = {
        {P.bottom, P.bottom - a + 10, P.top + 2 * a + 20, P.top + a + 30, P.top + 37},
        {P.bottom - 10, P.bottom - a, P.top + 2 * a + 10, P.top + a + 20, P.top + 27},
        {P.bottom - 20, P.bottom - a - 10, P.top + 2 * a, P.top + a + 10, P.top + 17},
        {P.bottom - 30, P.bottom - a - 20, P.top + 2 * a - 10, P.top + a, P.top + 7},
    };
    p.setFont(arial15());
    for (int i = 0; i < OscillographModel::kCurves; ++i) {
        const GraphCurve& c = m.curves[static_cast<std::size_t>(i)];
        const double lo = c.lowerText.toDouble();
        const double range = c.upperText.toDouble() - lo;
        const QString texts[5] = {c.lowerText, twoPlaces(lo + range / 4), twoPlaces(lo + range / 2),
                                  twoPlaces(lo + 3 * range / 4), c.upperText};
        p.setPen(kLabelColours[i]);
        // Every label ends 2 pixels left of the plot's left edge.
        for (int k = 0; k < 5; ++k)
            drawRightAligned(p, P.left - 2, ys[i][k], texts[k]);
    }
}

void paintTimeAxis(QPainter& p, const OscillographGeometry& g, const OscillographModel& m) {
    const EdgeRect& P = g.plot;
    p.setFont(arial15());
    p.setPen(kAxisText);
    const QFontMetrics fm = p.fontMetrics();
    // The baseline is two pixels under the plot's bottom plus the ascent, so the tops of the
    // labels sit just under the plot.
    const int baseline = P.bottom + 2 + fm.ascent();
    // When the data span more than the window, the labels count back from the newest sample, which
    // is the rightmost label; otherwise they count forward from startTime. With timePerDivision
    // 15000 and newest 12:00:00 they read 11:59:00 up to 12:00:00 in 15-second steps.
    const bool scrolling = m.spanExceedsWindow();
    const QTime newest = timeOfSeconds(m.newestTime());
    for (int k = 0; k <= 4; ++k) {
        const QTime t = scrolling ? newest.addMSecs(-static_cast<int>((4 - k) * m.timePerDivision))
                                  : m.startTime.addMSecs(k * m.timePerDivision);
        const QString text = axisTimeText(t);
        const int w = fm.horizontalAdvance(text);
        // The first label starts at the plot's left edge, the last ends at its right edge, and the
        // middle three are centred on their grid lines.
        const int x = k == 0 ? P.left : k == 4 ? P.right - w : P.left + k * P.width() / 4 - w / 2;
        p.drawText(x, baseline, text);
    }
}

void paintArrows(QPainter& p, const OscillographGeometry& g, ZoomArrow hovered) {
    // With no pen the triangles have no outline. The brush is reset at the end so that later
    // shapes on this painter are not filled.
    p.setPen(Qt::NoPen);
    p.setBrush(hovered == ZoomArrow::Left ? kArrowHover : kGrid);
    p.drawPolygon(g.leftArrow.data(), 3);
    p.setBrush(hovered == ZoomArrow::Right ? kArrowHover : kGrid);
    p.drawPolygon(g.rightArrow.data(), 3);
    p.setBrush(Qt::NoBrush);
}

void paintLowerBand(QPainter& p, const OscillographGeometry& g, const OscillographModel& m) {
    const EdgeRect& I = g.inner;
    // Box positions come from the widths of the two resource texts in the Times font, while the
    // numbers and names themselves are written in the fixed font.
    const QFontMetrics measure(timesRoman12());
    const int valueW = measure.horizontalAdvance(resText(ids::GraphValue));
    const int degreeW = measure.horizontalAdvance(resText(ids::GraphDegree));
    const QFont fixed = fixedSys12();
    p.setFont(fixed);
    const int T = QFontMetrics(fixed).height();
    const int B = I.bottom + 5;
    const int h = 51;
    // top0 is the top of the first row of boxes, and the second row is 26 pixels lower. Curves 0
    // and 2 take the left column, 1 and 3 the right.
    const int top0 = B + (h - T) / 2 - 15;
    const int leftEnd = I.right / 2 - degreeW - 50;
    const int rightEnd = I.right - degreeW - 20;
    const EdgeRect boxes[OscillographModel::kCurves] = {
        {valueW + I.right / 9, top0, leftEnd, top0 + T + 4},
        {2 * I.right / 3 + valueW - 10, top0, rightEnd, top0 + T + 4},
        {valueW + I.right / 9, top0 + 26, leftEnd, top0 + T + 31},
        {2 * I.right / 3 + valueW - 10, top0 + 26, rightEnd, top0 + T + 31},
    };
    for (int i = 0; i < OscillographModel::kCurves; ++i) {
        const GraphCurve& c = m.curves[static_cast<std::size_t>(i)];
        const EdgeRect& box = boxes[i];
        sunkenBox(p, box, Qt::black);
        p.setPen(kCurvePens[i]);
        drawCentredLine(p, box, 3, twoPlaces(c.latest));
        // A curve's name is written just left of its box, in a field 118 pixels wide (left column)
        // or 135 (right column), and is cut off at the box's left edge.
        const int field = i % 2 == 0 ? 118 : 135;
        drawCentredLine(p, {box.left - field, box.top, box.left, box.bottom}, 0, c.name);
    }
}

} // namespace

void drawCurve(QPainter& p, const std::vector<QPoint>& points) {
    // A polyline needs at least two points; a lone sample is still drawn by drawPoints below.
    if (points.size() > 1)
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
    // The painter leaves one end pixel of each segment out, which one depending on the
    // segment's direction; with every sample's own pixel drawn too, a curve's pixels no longer
    // depend on the way its segments run, and a column of samples can be thinned.
    p.drawPoints(points.data(), static_cast<int>(points.size()));
}

void curvePoints(const GraphCurve& c, const OscillographGeometry& g, double windowSeconds,
                 std::vector<QPoint>& points) {
    // Clearing the vector first lets the caller reuse one vector for every curve; an empty curve
    // leaves it empty. values is indexed alongside times, and times must rise.
    points.clear();
    if (c.times.empty())
        return;
    // x is measured from this curve's own oldest sample, so every curve starts at the plot's left
    // edge.
    const double oldest = c.times.front();
    // Samples that share a pixel column draw, as one chain of vertical steps, every pixel from
    // their lowest to their highest y: the first, the extremes and the last of the column draw
    // the same pixels, and a long window then costs what a short one does.
    std::size_t columnStart = 0; // index in `points` of the column's first point
    int low = 0, high = 0;

    for (std::size_t k = 0; k < c.times.size(); ++k) {
        const int x = g.xOf(c.times[k], oldest, windowSeconds);
        // The loop stops only once the previous point already lies beyond clip.right. One point
        // past the edge is therefore kept, and the last segment still runs out of the visible
        // area.
        if (x > g.clip.right + 1 && !points.empty() && points.back().x() > g.clip.right)
            break; // imported data runs on past the window: nothing more to see
        const int y = g.yOf(c.values[k]);
        // A new column starts with one point and resets the running extremes.
        if (points.empty() || points.back().x() != x) {
            columnStart = points.size();
            points.emplace_back(x, y);
            low = high = y;
            continue;
        }
        // Worked example: y values 50, 40, 60, 45 in one column build [50], then [50, 40, 40],
        // then [50, 40, 60, 60], then [50, 40, 60, 45]. An extreme equal to the first y is not
        // added again.
        low = std::min(low, y);
        high = std::max(high, y);
        // The column as first, lowest, highest, last.
        points.resize(columnStart + 1);
        if (low != points[columnStart].y())
            points.emplace_back(x, low);
        if (high != points[columnStart].y())
            points.emplace_back(x, high);
        points.emplace_back(x, y);
    }
}

OscillographGeometry::OscillographGeometry(QSize size) {
    // The frames nest inward. inner leaves 60 pixels at the bottom for the lower band. plot leaves
    // 50 on the left for scale labels and 25 below for the time axis. clip keeps the curves and
    // grid 2 pixels inside the plot's frame.
    client = {0, 0, size.width(), size.height()};
    inner = client.shrunk(3, 2, 4, 60);
    plot = inner.shrunk(50, 5, 20, 25);
    clip = plot.shrunk(2, 2, 2, 2);
    // This works out to plot.bottom, so yOf puts a scaled 0 on the bottom edge and 1000 on the top
    // edge.
    zeroLine = plot.top + plot.height() * 100 / 100;
    // Right of the plot, halfway between its bottom edge and the lower band.
    const int mid = (plot.bottom + inner.bottom) / 2;
    const int x0 = plot.right + 1;
    // The left triangle spans x0 to x0 + 7 with its tip pointing left. The right triangle spans x0
    // + 10 to x0 + 17 with its tip pointing right.
    leftArrow = {QPoint(x0, mid), QPoint(x0 + 7, mid - 5), QPoint(x0 + 7, mid + 5)};
    rightArrow = {QPoint(x0 + 17, mid), QPoint(x0 + 10, mid - 5), QPoint(x0 + 10, mid + 5)};
}

ZoomArrow OscillographGeometry::arrowAt(QPoint p) const {
    // Hit testing uses each triangle's bounding box, so a point in a box corner outside the
    // triangle also counts. The left arrow is tested first.
    const auto inside = [p](const std::array<QPoint, 3>& t) {
        return QPolygon({t[0], t[1], t[2]}).boundingRect().contains(p);
    };
    if (inside(leftArrow))
        return ZoomArrow::Left;
    if (inside(rightArrow))
        return ZoomArrow::Right;
    return ZoomArrow::None;
}

int OscillographGeometry::yOf(double scaled) const {
    // For example, in a plot 200 pixels high a scaled 500 lands 100 pixels above zeroLine.
    const double raw = zeroLine - scaled / 1000.0 * plot.height();
    // Far outside values would overflow an int; they are clipped anyway.
    int y = static_cast<int>(std::clamp(raw, -1.0e6, 1.0e6));
    // A y within a pixel or two of the top or bottom edge is pulled 3 pixels inside. A value at
    // either end of the range therefore lands inside the clip's 2-pixel margin, where it can be
    // seen. Values further out are left to clipping.
    if (y >= plot.top - 1 && y <= plot.top + 2)
        y = plot.top + 3;
    else if (y >= plot.bottom - 2 && y <= plot.bottom)
        y = plot.bottom - 3;
    return y;
}

int OscillographGeometry::xOf(double time, double oldest, double windowSeconds) const {
    // For example, with plot.left 53, width 400 and a 60 s window, a sample 15 s after the oldest
    // lands at 53 + 15/60·400 = 153. The clamp keeps the cast to int in range.
    const double raw = plot.left + (time - oldest) / windowSeconds * plot.width();
    return static_cast<int>(std::clamp(raw, -1.0e6, 1.0e6));
}

std::optional<std::size_t> sampleUnderX(const GraphCurve& c, const OscillographGeometry& g,
                                        double windowSeconds, int x) {
    if (c.times.empty())
        return std::nullopt;
    const double oldest = c.times.front();
    // x grows with time: the first sample at or right of x, and the one before it.
    const auto it = std::partition_point(c.times.begin(), c.times.end(), [&](double t) {
        return g.xOf(t, oldest, windowSeconds) < x;
    });
    const auto right = static_cast<std::size_t>(it - c.times.begin());
    // Every sample lies left of x, so the last one is taken.
    if (right == c.times.size())
        return right - 1;
    // When the first sample is at or right of x, or a sample sits exactly at x, that sample is
    // taken.
    if (right == 0 || g.xOf(c.times[right], oldest, windowSeconds) == x)
        return right;
    // Otherwise the nearer neighbour wins, and the right one wins a tie. With neighbours at 100
    // and 106, x 103 gives distances 3 and 3 and picks the right one; x 102 picks the left.
    const int dRight = g.xOf(c.times[right], oldest, windowSeconds) - x;
    const int dLeft = x - g.xOf(c.times[right - 1], oldest, windowSeconds);
    return dLeft < dRight ? right - 1 : right;
}

void paintPlot(QPainter& p, const OscillographGeometry& g, const OscillographModel& m,
               const OscillographOverlay& overlay) {
    const EdgeRect& P = g.plot;
    // With antialiasing off, the one-pixel lines fall on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(P.toQRect(), Qt::black);
    edges(p, P, kEdgeGrey, Qt::white);

    // save and restore limit the clip to the grid and curves; the cursor, painted after restore,
    // is clipped to the whole plot instead.
    p.save();
    p.setClipRect(g.clip.toQRect());
    // A pen of width 0 is Qt's cosmetic one-pixel pen.
    p.setPen(QPen(kGrid, 0));
    const int quarter = P.height() / 4;
    // The horizontal lines step up from zeroLine in quarters of the plot height.
    for (int k = 0; k < 4; ++k)
        p.drawLine(P.left, g.zeroLine - k * quarter, P.right - 1, g.zeroLine - k * quarter);
    for (int k = 1; k <= 3; ++k) {
        const int x = P.left + k * P.width() / 4;
        p.drawLine(x, P.top, x, P.bottom - 1);
    }

    const double window = m.windowSeconds();
    // One vector serves every curve, because curvePoints clears it before each use.
    std::vector<QPoint> points;
    for (int i = 0; i < OscillographModel::kCurves; ++i) {
        const GraphCurve& c = m.curves[static_cast<std::size_t>(i)];
        // Curves not marked as drawn, and empty curves, are skipped.
        if (!c.drawn() || c.times.empty())
            continue;
        curvePoints(c, g, window, points);
        p.setPen(QPen(kCurvePens[i], 0));
        drawCurve(p, points);
    }
    p.restore();
    paintCursor(p, g, m, overlay);
}

void paintCursor(QPainter& p, const OscillographGeometry& g, const OscillographModel& m,
                 const OscillographOverlay& overlay) {
    // Without a mouse position, neither the cursor nor any readout is drawn.
    if (!overlay.mouse)
        return;
    const EdgeRect& P = g.plot;
    const double window = m.windowSeconds();
    const int mx = overlay.mouse->x();
    p.save();
    p.setClipRect(P.toQRect());
    p.setPen(QPen(Qt::white, 0));
    p.drawLine(mx, P.top, mx, P.bottom - 1);
    p.setFont(arial15());
    const QFontMetrics fm = p.fontMetrics();
    std::vector<int> tops;
    for (int i = 0; i < OscillographModel::kCurves; ++i) {
        const GraphCurve& c = m.curves[static_cast<std::size_t>(i)];
        if (!c.drawn())
            continue;
        const auto k = sampleUnderX(c, g, window, mx);
        if (!k)
            continue;
        // x is taken from the curve's own oldest time, as curvePoints does, so the readout sits on
        // the drawn sample.
        const int sx = g.xOf(c.times[*k], c.times.front(), window);
        const int sy = g.yOf(c.values[*k]);
        const QString text = twoPlaces(c.realOf(c.values[*k]));
        const int w = fm.horizontalAdvance(text);
        // A readout goes right of its sample unless it would pass plot.right, and then it goes
        // left. It goes below the sample unless the sample is within 14 pixels of the bottom, and
        // then it goes above.
        int x = sx + 2 + w > P.right ? sx - 2 - w : sx + 2;
        const int top = sy < P.bottom - 14 ? sy + 2 : sy - 2 - fm.height();
        // Each earlier readout whose top lies within fm.height() − 4 of this one shifts this one
        // right by its own width. For example, with a 16-pixel font, tops 100 and 105 overlap (5 <
        // 12), so the second readout moves right.
        for (int earlier : tops)
            if (std::abs(top - earlier) < fm.height() - 4)
                x += w;
        tops.push_back(top);
        p.setPen(kCurvePens[i]);
        p.drawText(x, top + fm.ascent(), text);
    }
    p.restore();
}

void paintOscillograph(QPainter& p, QSize client, const OscillographModel& m,
                       const OscillographOverlay& overlay) {
    // The geometry is rebuilt from the client size on every call.
    const OscillographGeometry g(client);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(g.client.toQRect(), kBackground);
    p.fillRect(g.inner.toQRect(), kInnerFill);
    edges(p, g.inner, Qt::white, kEdgeGrey);
    // The plot and its cursor are painted before the labels, arrows and band that lie around them.
    paintPlot(p, g, m, overlay);
    paintScaleLabels(p, g, m);
    paintTimeAxis(p, g, m);
    paintArrows(p, g, overlay.hovered);
    paintLowerBand(p, g, m);
}

void paintGraphBand(QPainter& p, const QRect& band, int width, const OscillographModel& m) {
    // Curves 0 and 2 go in the left half and 1 and 3 in the right. The boxes of curves 0 and 1
    // start 25 pixels above band.top(), and those of 2 and 3 start 26 pixels below it. Each box is
    // width/8 wide, so at width 800 the left boxes run from 200 to 300 and the right ones from 600
    // to 700.
    p.fillRect(band, kBandFill);
    const QFont fixed = fixedSys12();
    p.setFont(fixed);
    const QFontMetrics fm(fixed);
    const int boxH = fm.height() + 5;
    const int maxW = fm.horizontalAdvance(QStringLiteral("Max:"));
    for (int i = 0; i < OscillographModel::kCurves; ++i) {
        const GraphCurve& c = m.curves[static_cast<std::size_t>(i)];
        const bool left = i == 0 || i == 2;
        const int x0 = left ? width / 4 : 3 * width / 4;
        const int x1 = left ? 3 * width / 8 : 7 * width / 8;
        const int top = i < 2 ? band.top() - 25 : band.top() + 26;
        const EdgeRect maxBox{x0, top, x1, top + boxH};
        // The Min box sits 2 pixels under the Max box.
        const EdgeRect minBox{x0, maxBox.bottom + 2, x1, maxBox.bottom + 2 + boxH};
        sunkenBox(p, maxBox, Qt::black);
        sunkenBox(p, minBox, Qt::black);
        p.setPen(kCurvePens[i]);
        // The Max and Min labels end 10 pixels left of the boxes. The name sits 20 pixels further
        // left, centred across the height of both boxes.
        const int labelLeft = x0 - 10 - maxW;
        drawCentredLine(p, {labelLeft, maxBox.top, x0 - 10, maxBox.bottom}, 0,
                        QStringLiteral("Max:"));
        drawCentredLine(p, {labelLeft, minBox.top, x0 - 10, minBox.bottom}, 0,
                        QStringLiteral("Min:"));
        const int nameW = fm.horizontalAdvance(c.name);
        drawCentredLine(p, {labelLeft - 20 - nameW, maxBox.top, labelLeft - 20, minBox.bottom}, 0,
                        c.name);
        drawCentredLine(p, maxBox, 3, twoPlaces(c.maximumSeen()));
        drawCentredLine(p, minBox, 3, twoPlaces(c.minimumSeen()));
    }
}

} // namespace kvd
