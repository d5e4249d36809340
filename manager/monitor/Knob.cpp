#include "monitor/Knob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvd::knob {
namespace {

// The travel runs clockwise from 45 degrees below the left horizontal over the top to about
// 35 degrees below the right one. Each quarter maps linearly onto its part of the range;
// the lower-right quarter is shorter, so it has a scale of its own.
constexpr double kLeftLowest = 45;          // degrees below the left horizontal
constexpr double kRightSlopeLimit = 0.7071; // tan of the lowest right-hand direction
constexpr double kRightLowest = 35.26;      // its angle as the scale uses it
constexpr double kTravel = 270;             // degrees the linear quarters are measured in
constexpr double kSixth = 1.0 / 6.0;

double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}
double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

enum class Side { Left, Right };
enum class Half { Above, Below };

// Screen direction of an angle measured from the horizontal on one side.
QPointF directionOf(Side side, Half half, double theta) {
    const double c = std::cos(radians(theta));
    const double s = std::sin(radians(theta));
    return {side == Side::Left ? -c : c, half == Half::Above ? -s : s};
}

} // namespace

std::optional<Turn> turnTowards(QPoint mouse) {
    if (mouse.y() > kLowestMouseY)
        return std::nullopt;
    const int dx = mouse.x() - kCentre.x();
    const int dy = kCentre.y() - mouse.y(); // upwards positive
    if (dx == 0) {
        if (dy <= 0)
            return std::nullopt;
        return Turn{{0, -1}, std::nullopt};
    }
    const double run = std::abs(dx);
    if (dx < 0 && dy < 0) {
        const double theta = std::min(degrees(std::atan(-dy / run)), kLeftLowest);
        return Turn{directionOf(Side::Left, Half::Below, theta), (kLeftLowest - theta) / kTravel};
    }
    if (dx < 0) {
        const double theta = degrees(std::atan(dy / run));
        return Turn{directionOf(Side::Left, Half::Above, theta), kSixth + theta / kTravel};
    }
    if (dy >= 0) {
        const double theta = degrees(std::atan(dy / run));
        return Turn{directionOf(Side::Right, Half::Above, theta), 5 * kSixth - theta / kTravel};
    }
    const double theta = degrees(std::atan(std::min(-dy / run, kRightSlopeLimit)));
    // The scale's angle is a rounded one: keep the end of the travel at the upper limit.
    const double fraction = std::min(1.0, 5 * kSixth + (theta / kRightLowest) * kSixth);
    return Turn{directionOf(Side::Right, Half::Below, theta), fraction};
}

QPoint placePoint(double fraction) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    QPointF d;
    if (f < kSixth)
        d = directionOf(Side::Left, Half::Below, kLeftLowest - f * kTravel);
    else if (f < 0.5)
        d = directionOf(Side::Left, Half::Above, (f - kSixth) * kTravel);
    else if (f < 5 * kSixth)
        d = directionOf(Side::Right, Half::Above, (5 * kSixth - f) * kTravel);
    else
        d = directionOf(Side::Right, Half::Below, (f - 5 * kSixth) / kSixth * kRightLowest);
    return {static_cast<int>(std::lround(kCentre.x() + kPlaceRadius * d.x())),
            static_cast<int>(std::lround(kCentre.y() + kPlaceRadius * d.y()))};
}

double fractionOf(double value, int lower, int upper) {
    if (upper <= lower)
        return 0;
    return std::clamp((value - lower) / (upper - lower), 0.0, 1.0);
}

double frequencyAt(double fraction, int lower, int upper) {
    return (lower + fraction * (upper - lower)) * 0.01;
}

std::array<QPoint, 3> pointer(QPointF direction) {
    const QPointF c(kCentre);
    const QPointF tip = c + kTipRadius * direction;
    const QPointF base = c + (kTipRadius - kBaseDepth) * direction;
    const QPointF across(-direction.y(), direction.x());
    const QPointF half = across * (kBaseWidth / 2);
    // Whole pixels towards the top left, as the drawing has always placed them.
    const auto whole = [](QPointF p) {
        return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    };
    return {whole(tip), whole(base + half), whole(base - half)};
}

bool hits(QPoint mouse) {
    const double a = (kHitBottomRight.x() - kHitTopLeft.x()) / 2.0;
    const double b = (kHitBottomRight.y() - kHitTopLeft.y()) / 2.0;
    const double x = (mouse.x() - (kHitTopLeft.x() + a)) / a;
    const double y = (mouse.y() - (kHitTopLeft.y() + b)) / b;
    return x * x + y * y <= 1.0;
}

QRect pointerArea() {
    const int r = static_cast<int>(kTipRadius) + 3;
    return QRect(kCentre.x() - r, kCentre.y() - r, 2 * r + 1, 2 * r + 1);
}

} // namespace kvd::knob
