// The request record of one exchange with a drive, the parameter-number and value encodings,
// and the result codes the module hands back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kilnet {

namespace result {
inline constexpr int Success = -100;
inline constexpr int CommFailure = -99; // send failed, no or short reply, error reply
// No record given; also an address that the address code cannot carry (above 191).
inline constexpr int NoRecord = -103;
inline constexpr int InvalidRecord = -109; // value text longer than 100 characters
inline constexpr int NoConnection = -117;
inline constexpr int NoErrorPlace = -134;
} // namespace result

inline constexpr int kMaxValueText = 100;
inline constexpr int kAddressCodeOffset = 64; // address 1 travels as "A"
inline constexpr int kMaxAddress = 255 - kAddressCodeOffset;
inline constexpr int kDrivePort = 17221;

struct ParamRecord {
    std::int16_t dataLength = 0; // bytes of value text; 0 for reads
    std::uint8_t addressCode = 0;
    char paramText[3] = {};    // three upper-case hexadecimal digits
    char paramSet = 0;         // '0'..'9'
    char lengthDigits[2] = {}; // '0' + len / 10, '0' + len % 10; none for an empty text
    char value[kMaxValueText] = {};
    std::uint8_t valueType = 0;

    // The value text: the bytes up to the first NUL, at most 100.
    std::string valueText() const;
    // The data length as the length digits give it back.
    int lengthFromDigits() const;
    bool isReset() const { return std::string_view(paramText, 3) == "FFF"; }
};

// Fills `record` for drive `address` (address code = address + 64), parameter number zPara
// (printed as three hexadecimal digits; only the first three count), set character and
// value text. Success, NoRecord for an address above 191, InvalidRecord for a value text
// longer than 100 characters; on failure the record is left zeroed.
int buildRecord(ParamRecord& record, int address, long zPara, std::uint8_t setChar,
                std::string_view value, std::uint8_t valueType);

// The number sent to the drive: first digit's hexadecimal value x 100 + second and third
// characters as decimal digits (0x991 -> 991, 0xA12 -> 1012).
std::uint16_t parameterNumber(const ParamRecord& record);

// The data bytes of a write of the record's value text per its type.
std::vector<std::uint8_t> writeData(const ParamRecord& record);

// The value text of a read reply's data per the value type.
std::string readValue(const std::uint8_t* data, std::size_t size, std::uint8_t valueType);

} // namespace kilnet
