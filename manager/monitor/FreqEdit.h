// The rules of the keypad's frequency edit: what counts as a number, the limits it must
// lie within, and the 0.01 Hz word it becomes.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace kvd::freq {

// A plain decimal number ("12", "12.5", ".5", "-1"), blanks around it allowed. Anything else
// (empty, "abc", "1e1", "12,5", "1.2.3") is none.
std::optional<double> parseNumber(const QString& text);

// Within the limits (0.01 Hz words), with a small allowance for the decimal reading.
bool withinLimits(double hz, int lower, int upper);

// The word sent for `hz`: hundredths, truncated after a small lift so 50.01 stays 5001.
std::uint16_t toWord(double hz);

} // namespace kvd::freq
