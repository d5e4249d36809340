// The keypad's frequency knob as plain geometry: which value a mouse position stands for,
// where the pointer goes, and the reverse, placing the knob from a value. Client pixels of
// the keypad picture, y growing downwards. No state here; the keypad keeps the pointer.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <array>
#include <optional>

namespace kvd::knob {

inline constexpr QPoint kCentre{232, 193};
// The ellipse that takes a press, given by the corners of its bounding box.
inline constexpr QPoint kHitTopLeft{206, 168};
inline constexpr QPoint kHitBottomRight{255, 213};
// Moves further down than this leave the knob where it is.
inline constexpr int kLowestMouseY = 265;
// Placing from a value puts the imagined mouse on this circle.
inline constexpr int kPlaceRadius = 30;
inline constexpr double kTipRadius = 22;
inline constexpr double kBaseWidth = 10;
inline constexpr double kBaseDepth = 8.660254037844386; // 5 * sqrt(3): an equilateral triangle

// The pointer at the start of the travel, before anything placed it.
inline constexpr std::array<QPoint, 3> kInitialPointer{QPoint(216, 208), QPoint(219, 198),
                                                       QPoint(225, 206)};

// What a mouse position does to the knob.
struct Turn {
    QPointF direction;              // unit vector from the centre towards the pointer's tip
    std::optional<double> fraction; // of the range, 0..1; none straight above the centre
};

// Nothing when the position leaves the knob alone (straight below the centre, or below
// kLowestMouseY). Straight above, the pointer points up and the value stays as it was.
std::optional<Turn> turnTowards(QPoint mouse);

// Where the mouse would be for `fraction` (clamped to 0..1): on the place circle, rounded to
// whole pixels. turnTowards() of it gives the pointer for a value.
QPoint placePoint(double fraction);

// The fraction of the range a value (0.01 Hz) stands for; 0 when the limits leave no range.
double fractionOf(double value, int lower, int upper);

// The frequency in Hz at `fraction` between the limits (0.01 Hz words).
double frequencyAt(double fraction, int lower, int upper);

// The pointer triangle: tip first, then the two corners of its base, in whole pixels.
std::array<QPoint, 3> pointer(QPointF direction);

// True inside (or on) the ellipse of kHitTopLeft..kHitBottomRight.
bool hits(QPoint mouse);

// The rectangle the pointer is drawn in, for invalidating (a little beyond the tip circle).
QRect pointerArea();

} // namespace kvd::knob
