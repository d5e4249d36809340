/*
 * Encodes and decodes the fields of a drive exchange record. buildRecord fills a ParamRecord from
 * call arguments. parameterNumber and writeData turn it into the number and data bytes sent, and
 * readValue turns reply data back into value text. The value type therefore decides the byte width
 * in both directions, with numbers carried as hexadecimal text and sent little-endian.
 */
#include "ParamRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kilnet {

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Leading hexadecimal number of the text; 0 when there is none.
unsigned long hexValue(const std::string& text) {
    // Stops at the first non-hexadecimal character and accepts an optional 0x prefix, so "1A2Bz"
    // gives 0x1A2B.
    return std::strtoul(text.c_str(), nullptr, 16);
}

void putLe(std::vector<std::uint8_t>& out, unsigned long v, int bytes) {
    // Least significant byte first: 0x1A2B in two bytes gives 2B 1A.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::string ParamRecord::valueText() const {
    const void* nul = std::memchr(value, 0, sizeof value);
    return std::string(value, nul ? static_cast<const char*>(nul) - value : sizeof value);
}

int ParamRecord::lengthFromDigits() const {
    if (lengthDigits[0] == 0)
        return 0;
    return (lengthDigits[0] - '0') * 10 + (lengthDigits[1] - '0');
}

int buildRecord(ParamRecord& r, int address, long zPara, std::uint8_t setChar,
                std::string_view value, std::uint8_t valueType) {
    // Zeroing first is what leaves the record empty on either failure.
    r = ParamRecord{};
    if (address < 0 || address > kMaxAddress)
        return result::NoRecord;
    if (value.size() > static_cast<std::size_t>(kMaxValueText))
        return result::InvalidRecord;
    char text[24];
    // At least three digits are printed and only the first three are copied, so 0x5 becomes "005",
    // while 0x1234 prints "1234" and keeps "123".
    std::snprintf(text, sizeof text, "%.3lX", static_cast<unsigned long>(zPara));
    std::memcpy(r.paramText, text, 3);
    r.addressCode = static_cast<std::uint8_t>(address + kAddressCodeOffset);
    r.paramSet = static_cast<char>(setChar);
    r.dataLength = static_cast<std::int16_t>(value.size());
    if (!value.empty()) {
        // A 42-character value gives '4' and '2'. A 100-character value gives ':' and '0', which
        // lengthFromDigits still reads back as 100.
        r.lengthDigits[0] = static_cast<char>('0' + value.size() / 10);
        r.lengthDigits[1] = static_cast<char>('0' + value.size() % 10);
        std::memcpy(r.value, value.data(), value.size());
    }
    r.valueType = valueType;
    return result::Success;
}

std::uint16_t parameterNumber(const ParamRecord& r) {
    // Example: "A12" gives 10×100 + 1×10 + 2 = 1012; the last two characters are taken as decimal.
    return static_cast<std::uint16_t>(hexDigitValue(r.paramText[0]) * 100 +
                                      (r.paramText[1] - '0') * 10 + (r.paramText[2] - '0'));
}

std::vector<std::uint8_t> writeData(const ParamRecord& r) {
    std::vector<std::uint8_t> out;
    switch (r.valueType) {
    case 1:
    case 3:
    case 5: // two bytes, as the drive takes a type-5 write; the low 16 bits of the number
        // Value "1A2B" of type 1 sends 2B 1A; bits above the low 16 are dropped.
        putLe(out, hexValue(r.valueText()), 2);
        break;
    case 2:
        putLe(out, hexValue(r.valueText()), 4);
        break;
    default: {
        // Text values send as many bytes as the length digits say, kept within 0 to 100.
        const int n = std::clamp(r.lengthFromDigits(), 0, kMaxValueText);
        out.assign(r.value, r.value + n);
        break;
    }
    }
    return out;
}

std::string readValue(const std::uint8_t* data, std::size_t size, std::uint8_t valueType) {
    std::uint8_t b[4] = {};
    // Missing bytes stay zero, so a one-byte reply 7F to a type-2 read gives "0000007F".
    std::memcpy(b, data, std::min<std::size_t>(size, 4));
    char text[16];
    switch (valueType) {
    case 1:
    case 3:
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(b[0] | b[1] << 8));
        return text;
    case 2:
    case 5:
        std::snprintf(text, sizeof text, "%08lX",
                      static_cast<unsigned long>(b[0]) | static_cast<unsigned long>(b[1]) << 8 |
                          static_cast<unsigned long>(b[2]) << 16 |
                          static_cast<unsigned long>(b[3]) << 24);
        return text;
    default: {
        // Text replies end at the first NUL or after 100 bytes.
        const std::size_t n = std::min<std::size_t>(size, kMaxValueText);
        const void* nul = std::memchr(data, 0, n);
        return std::string(reinterpret_cast<const char*>(data),
                           nul ? static_cast<const std::uint8_t*>(nul) - data : n);
    }
    }
}

} // namespace kilnet
