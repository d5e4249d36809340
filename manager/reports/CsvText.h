// CSV text as the exchange files use it: lines split at any line ending, fields split at ","
// with an optional pair of double quotes around a field that holds "," or a quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvd {

// The lines of a text. CR LF, a lone CR and a lone LF each end a line; zero bytes are
// dropped. A line ending at the very end starts no further line, so "a\r\nb" and "a\r\nb\r\n"
// are both the two lines "a" and "b"; an empty text has no line.
std::vector<std::string> splitCsvLines(std::string_view text);

// The fields of a line. Every "," outside quotes ends a field, also an empty one; the text
// after the last "," is a field only when it is not empty. A field that starts with a double
// quote runs to the matching quote, with "" standing for one quote inside it, and may hold
// ","; text between that quote and the next "," is kept as it is. An unmatched opening quote
// makes the rest of the line one field, quote included.
std::vector<std::string> splitCsvFields(std::string_view line);

// A field as written: in double quotes, with quotes doubled, when it holds ",", a quote, CR
// or LF; else unchanged, byte for byte.
std::string csvField(std::string_view text);

// Fields joined with "," after csvField; an empty last field is written as "" so that it
// reads back as a field.
std::string csvLine(const std::vector<std::string>& fields);

} // namespace kvd
