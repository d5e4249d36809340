// The keypad's pictures: the 300 x 400 keypad (five unlit digit cells with their dots, four
// unlit lamps, the keys, the knob with its scale), the lit digits 0-9 as one strip of ten
// 25 x 39 cells, the lit dot, the two 14 x 14 link lamps and the 15 x 9 keypad lamp. The
// positions match what the keypad window paints on top: digit cells at x = 65 + 35 k, y = 60;
// dots at the cell's x + 25, y = 87; lamps at (77|120|165, 101); knob centre (232, 193);
// keys RUN 43-110 x 253-295, STOP/RESET 112-179 x 253-295, UP 43-110 x 137-179, DOWN
// 43-110 x 195-237.
#include "Art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace kvd::art {
namespace {

const QColor kCase(58, 66, 78);
const QColor kCaseLight(86, 96, 110);
const QColor kCaseDark(34, 39, 47);
const QColor kPanel(16, 16, 18);
const QColor kSegmentOff(58, 20, 18);
const QColor kSegmentOn(255, 52, 36);
const QColor kLampOff(22, 70, 30);
const QColor kLampOn(80, 255, 96);
const QColor kLampDark(0, 90, 20);
const QColor kLabel(228, 232, 238);
const QColor kKey(196, 202, 210);
const QColor kKeyEdge(120, 128, 138);
const QColor kInk(30, 34, 40);

constexpr int kCellWidth = 25;
constexpr int kCellHeight = 39;

// The seven segments of a cell, a to g, as hexagons in the cell's own pixels.
// a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
QPolygonF segment(int which) {
    constexpr double l = 4.5, r = 20.5, t = 3.5, m = 19.5, b = 35.5, w = 2.0, gap = 1.2;
    const auto horizontal = [&](double y) {
        return QPolygonF({{l + gap, y},
                          {l + gap + w, y - w},
                          {r - gap - w, y - w},
                          {r - gap, y},
                          {r - gap - w, y + w},
                          {l + gap + w, y + w}});
    };
    const auto vertical = [&](double x, double y0, double y1) {
        return QPolygonF({{x, y0 + gap},
                          {x + w, y0 + gap + w},
                          {x + w, y1 - gap - w},
                          {x, y1 - gap},
                          {x - w, y1 - gap - w},
                          {x - w, y0 + gap + w}});
    };
    switch (which) {
    case 0:
        return horizontal(t);
    case 1:
        return vertical(r, t, m);
    case 2:
        return vertical(r, m, b);
    case 3:
        return horizontal(b);
    case 4:
        return vertical(l, m, b);
    case 5:
        return vertical(l, t, m);
    default:
        return horizontal(m);
    }
}

// Which segments each digit lights, bit k for segment k (a = bit 0).
constexpr unsigned kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void digitAt(QPainter& p, double x, double y, unsigned segments, const QColor& colour) {
    p.save();
    p.translate(x, y);
    // A slight lean, as the display's digits have, kept inside the cell.
    p.setTransform(QTransform(1, 0, -0.08, 1, 1.5, 0), true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int s = 0; s < 7; ++s)
        if (segments & (1u << s))
            p.drawPolygon(segment(s));
    p.restore();
}

void dotAt(QPainter& p, double x, double y, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(x + 2, y + 2, 6, 6));
}

void lampAt(QPainter& p, double x, double y, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(x + 0.5, y + 0.5, 14, 8), 2, 2);
}

void label(QPainter& p, const QRectF& r, const QString& s, int px, const QColor& colour,
           bool bold = false, int flags = Qt::AlignCenter) {
    p.setFont(labelFont(px, bold));
    p.setPen(colour);
    p.drawText(r, flags, s);
}

// A key: raised rounded face, lit from above, inside the area that takes its clicks.
void key(QPainter& p, const QRectF& area, const QColor& face) {
    const QRectF r = area.adjusted(3, 3, -3, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(kCaseDark);
    p.drawRoundedRect(r.translated(0, 2), 7, 7);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, face.lighter(115));
    g.setColorAt(1, face.darker(112));
    p.setBrush(g);
    p.setPen(QPen(kKeyEdge, 1));
    p.drawRoundedRect(r, 7, 7);
}

void arrow(QPainter& p, const QRectF& area, bool up) {
    const QPointF c = area.center();
    const double h = up ? -7 : 7;
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({{c.x(), c.y() + h}, {c.x() - 9, c.y() - h}, {c.x() + 9, c.y() - h}}));
}

// Knob centre and the travel its scale shows: from 45 degrees below the left horizontal,
// clockwise over the top, to about 35 degrees below the right one.
constexpr QPointF kKnobCentre(232, 193);

QPointF onCircle(double radius, double screenDegrees) {
    const double a = screenDegrees * std::numbers::pi / 180;
    return kKnobCentre + QPointF(radius * std::cos(a), radius * std::sin(a));
}

void knob(QPainter& p) {
    // Scale: ticks outside the knob on the travel (screen angles, y down: 135 is lower left,
    // 270 the top, 395.26 lower right).
    constexpr double from = 135, to = 360 + 35.26;
    p.setPen(QPen(kLabel, 1.2, Qt::SolidLine, Qt::FlatCap));
    for (int k = 0; k <= 12; ++k) {
        const double a = from + (to - from) * k / 12;
        const double inner = (k % 3 == 0) ? 27.5 : 29;
        p.drawLine(onCircle(inner, a), onCircle(32, a));
    }
    QPainterPath arc;
    arc.arcMoveTo(QRectF(kKnobCentre - QPointF(33.5, 33.5), QSizeF(67, 67)), -from);
    arc.arcTo(QRectF(kKnobCentre - QPointF(33.5, 33.5), QSizeF(67, 67)), -from, -(to - from));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    label(p, QRectF(186, 226, 34, 12), QStringLiteral("MIN"), 9, kLabel);
    label(p, QRectF(250, 222, 36, 12), QStringLiteral("MAX"), 9, kLabel);

    // The knob: a dark skirt and a light face for the pointer to show on.
    p.setPen(Qt::NoPen);
    p.setBrush(kCaseDark);
    p.drawEllipse(kKnobCentre + QPointF(0, 1.5), 25, 24);
    QRadialGradient face(kKnobCentre - QPointF(7, 8), 30);
    face.setColorAt(0, QColor(246, 247, 249));
    face.setColorAt(1, QColor(176, 182, 190));
    p.setBrush(face);
    p.setPen(QPen(kKeyEdge, 1));
    p.drawEllipse(kKnobCentre, 24, 22.5);
    // Grip ridges round the rim.
    p.setPen(QPen(QColor(150, 156, 164), 1));
    for (int k = 0; k < 24; ++k) {
        const double a = k * 15;
        p.drawLine(onCircle(22.5, a), onCircle(24, a));
    }
    p.setBrush(QColor(214, 218, 224));
    p.setPen(QPen(QColor(160, 166, 174), 1));
    p.drawEllipse(kKnobCentre, 6, 6);
}

void keypadPicture(QPainter& p) {
    // Case.
    QLinearGradient body(0, 0, 300, 400);
    body.setColorAt(0, kCaseLight);
    body.setColorAt(1, kCase);
    p.setPen(Qt::NoPen);
    p.setBrush(kCaseDark);
    p.drawRoundedRect(QRectF(0, 0, 300, 400), 14, 14);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 3, 294, 394), 12, 12);
    label(p, QRectF(20, 14, 260, 24), QStringLiteral("KVD"), 18, kLabel, true,
          Qt::AlignLeft | Qt::AlignVCenter);
    label(p, QRectF(20, 14, 260, 24), QStringLiteral("DIGITAL KEYPAD"), 10, kLabel, false,
          Qt::AlignRight | Qt::AlignVCenter);

    // Display window: five cells with their dots, all unlit; the lamp row below.
    p.setBrush(kCaseDark);
    p.drawRoundedRect(QRectF(50, 45, 200, 86), 6, 6);
    p.setBrush(kPanel);
    p.drawRoundedRect(QRectF(54, 49, 192, 78), 4, 4);
    for (int c = 0; c < 5; ++c) {
        const int x = 65 + 35 * c;
        digitAt(p, x, 60, 0x7F, kSegmentOff);
        dotAt(p, x + kCellWidth, 87, kSegmentOff);
    }
    const struct {
        int x;
        const char* text;
    } lamps[] = {{77, "Hz"}, {120, "FWD"}, {165, "REV"}, {210, "FUNC"}};
    for (const auto& l : lamps) {
        lampAt(p, l.x, 101, kLampOff);
        label(p, QRectF(l.x - 12, 111, 39, 13), QString::fromLatin1(l.text), 9, kLabel);
    }

    // Keys, each filling the area that takes its clicks.
    key(p, QRectF(43, 137, 68, 43), kKey);
    arrow(p, QRectF(43, 137, 68, 43), true);
    key(p, QRectF(43, 195, 68, 43), kKey);
    arrow(p, QRectF(43, 195, 68, 43), false);
    key(p, QRectF(43, 253, 68, 43), QColor(120, 196, 130));
    label(p, QRectF(43, 253, 68, 43), QStringLiteral("RUN"), 13, kInk, true);
    key(p, QRectF(112, 253, 68, 43), QColor(232, 120, 110));
    label(p, QRectF(112, 253, 68, 43), QStringLiteral("STOP\nRESET"), 11, kInk, true);
    label(p, QRectF(116, 150, 60, 16), QStringLiteral("UP"), 10, kLabel, false,
          Qt::AlignLeft | Qt::AlignVCenter);
    label(p, QRectF(116, 208, 60, 16), QStringLiteral("DOWN"), 10, kLabel, false,
          Qt::AlignLeft | Qt::AlignVCenter);

    knob(p);
    label(p, QRectF(196, 145, 72, 12), QStringLiteral("FREQ."), 9, kLabel);

    // Foot: a grille and the fixing screws.
    p.setPen(QPen(kCaseDark, 2, Qt::SolidLine, Qt::RoundCap));
    for (int k = 0; k < 9; ++k)
        p.drawLine(QPointF(70 + 20 * k, 330), QPointF(70 + 20 * k, 370));
    p.setPen(QPen(kCaseDark, 1));
    p.setBrush(kCaseLight);
    for (const QPointF s : {QPointF(16, 384), QPointF(284, 384)})
        p.drawEllipse(s, 5, 5);
}

void litDigits(QPainter& p) {
    for (int d = 0; d < 10; ++d)
        digitAt(p, d * kCellWidth, 0, kDigitSegments[d], kSegmentOn);
}

void litDot(QPainter& p) {
    dotAt(p, 0, 0, kSegmentOn);
}

void commLamp(QPainter& p, const QColor& light, const QColor& dark) {
    QRadialGradient g(QPointF(5.5, 5), 8);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, 12, 12));
}

void commLampOn(QPainter& p) {
    commLamp(p, QColor(190, 255, 190), QColor(30, 200, 50));
}

void commLampOff(QPainter& p) {
    commLamp(p, QColor(60, 110, 64), kLampDark.darker(150));
}

void keypadLamp(QPainter& p) {
    lampAt(p, 0, 0, kLampOn);
}

const ArtDef kKeypadArt[] = {
    {61620, 300, 400, "keypad", keypadPicture},
    {61621, 10 * kCellWidth, kCellHeight, "lit digits 0-9", litDigits},
    {61622, 10, 10, "lit dot", litDot},
    {61623, 14, 14, "link lamp, lit", commLampOn},
    {61624, 14, 14, "link lamp, dark", commLampOff},
    {61625, 15, 9, "keypad lamp", keypadLamp},
};

} // namespace

std::span<const ArtDef> keypadArt() {
    return kKeypadArt;
}

} // namespace kvd::art
