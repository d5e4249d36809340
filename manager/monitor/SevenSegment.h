// The keypad's five-digit display: which lit images a display text puts where. The picture
// shows every cell and dot unlit; only the lit digits and dots are drawn over it.
#pragma once

#include <QString>

#include <array>
#include <vector>

namespace kvd::segments {

inline constexpr std::array<int, 5> kCellX{65, 100, 135, 170, 205};
inline constexpr int kCellY = 60;
inline constexpr int kCellWidth = 25;
inline constexpr int kCellHeight = 39;
inline constexpr int kDotSize = 10;
inline constexpr int kDotY = 87;

struct Lit {
    enum Kind { Digit, Dot } kind = Digit;
    int digit = 0; // 0-9 for a digit
    int x = 0;
    int y = 0;
    bool operator==(const Lit&) const = default;
};

// The text right-aligned into the five cells. A "." takes no cell: it lights the dot at the
// lower right of the cell to its left. Characters that fall left of the first cell are
// dropped; a character other than a digit or a dot takes its cell and lights nothing.
std::vector<Lit> layout(const QString& text);

} // namespace kvd::segments
