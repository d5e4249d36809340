// The drive's fault codes (register 0x2521) with their short codes and descriptions: fixed
// English data of the program, not texts of the resource library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kvd {

struct FaultRow {
    std::uint16_t value;
    std::string_view code;
    std::string_view description;
};

// Every row, in the order the lookup searches them.
std::span<const FaultRow> faultTable();

// The first row whose value is `code`; a code in no row gives empty texts.
FaultRow lookupFault(std::uint16_t code);

} // namespace kvd
