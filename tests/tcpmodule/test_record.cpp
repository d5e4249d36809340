// The request record and the encodings of parameter numbers and values, without a drive.
#include "core/ParamRecord.h"

#include <gtest/gtest.h>

using namespace kilnet;
using Bytes = std::vector<std::uint8_t>;

// The hex digits of zPara are written as three text characters, so a number made only of digits
// reads back as its decimal value, e.g. 0x011 travels as "011" and reads back as 11.
TEST(KilnetRecord, ParameterNumbersTravelDigitByDigit) {
    const struct {
        long zPara;
        const char* text;
        std::uint16_t number;
    } cases[] = {
        {0x011, "011", 11},   {0x991, "991", 991},  {0xA12, "A12", 1012},
        {0x123, "123", 123},  {0xFFF, "FFF", 1742}, // the reset text, were it sent as a number
        {0x1234, "123", 123},                       // only the first three characters count
    };
    // Every case builds with address 1, parameter set '0', an empty value and type 1, so only
    // zPara varies.
    for (const auto& c : cases) {
        ParamRecord r;
        ASSERT_EQ(buildRecord(r, 1, c.zPara, '0', {}, 1), result::Success);
        EXPECT_EQ(std::string(r.paramText, 3), c.text) << std::hex << c.zPara;
        EXPECT_EQ(parameterNumber(r), c.number) << std::hex << c.zPara;
    }
}

// The value length travels as two characters; for 100 the tens character is ':', the one after
// '9', i.e. ten tens. An empty value writes no length digits, and 101 is refused.
TEST(KilnetRecord, LengthDigitsAndTheLongestValue) {
    const struct {
        std::size_t length;
        const char* digits; // "" for none
        int result;
    } cases[] = {
        {0, "", result::Success},     {5, "05", result::Success},       {42, "42", result::Success},
        {100, ":0", result::Success}, {101, "", result::InvalidRecord},
    };
    for (const auto& c : cases) {
        ParamRecord r;
        const std::string value(c.length, 'x');
        ASSERT_EQ(buildRecord(r, 1, 0x100, '0', value, 4), c.result) << c.length;
        // A zero first byte means no digits were written, so only then are zero characters
        // compared.
        EXPECT_EQ(std::string(r.lengthDigits, r.lengthDigits[0] ? 2 : 0), c.digits) << c.length;
        if (c.result == result::Success) {
            EXPECT_EQ(r.lengthFromDigits(), static_cast<int>(c.length));
            EXPECT_EQ(r.valueText(), value);
            EXPECT_EQ(r.dataLength, static_cast<int>(c.length));
        }
    }
}

// The address code is the address plus 64: address 1 gives 65 ('A'), 191 gives 255; 192 and above
// no longer fit in a byte and give NoRecord.
TEST(KilnetRecord, AddressCodeAndItsLimit) {
    ParamRecord r;
    ASSERT_EQ(buildRecord(r, 1, 0x100, '3', {}, 1), result::Success);
    EXPECT_EQ(r.addressCode, 'A');
    EXPECT_EQ(r.paramSet, '3');
    ASSERT_EQ(buildRecord(r, 191, 0x100, '0', {}, 1), result::Success);
    EXPECT_EQ(r.addressCode, 255);
    EXPECT_EQ(buildRecord(r, 192, 0x100, '0', {}, 1), result::NoRecord);
    EXPECT_EQ(buildRecord(r, 255, 0x100, '0', {}, 1), result::NoRecord);
}

// Types 1 and 3 parse hex into 16 bits little-endian, dropping higher bits (0x12345 gives 45 23)
// and giving 0 for unparsable text; type 2 gives 32 bits; type 5 keeps the low 16 bits; types 4
// and 9 send the text bytes.
TEST(KilnetRecord, WriteDataPerValueType) {
    const struct {
        std::uint8_t type;
        const char* value;
        Bytes data;
    } cases[] = {
        {1, "1F4", {0xF4, 0x01}},
        {1, "12345", {0x45, 0x23}}, // low 16 bits
        {1, "zz", {0x00, 0x00}},    // unparsable: 0
        {3, "ffff", {0xFF, 0xFF}},
        {2, "12345678", {0x78, 0x56, 0x34, 0x12}},
        {2, "7", {0x07, 0x00, 0x00, 0x00}},
        {5, "ABCD1234", {0x34, 0x12}}, // two bytes, as a type-5 write travels
        {4, "abc", {'a', 'b', 'c'}},
        {9, "xy", {'x', 'y'}},
        {4, "", {}},
    };
    for (const auto& c : cases) {
        ParamRecord r;
        ASSERT_EQ(buildRecord(r, 1, 0x100, '0', c.value, c.type), result::Success);
        EXPECT_EQ(writeData(r), c.data) << int(c.type) << " " << c.value;
    }
}

// Types 1 and 3 turn the first two bytes, little-endian, into four upper-case hex digits, ignoring
// extra bytes and counting missing ones as zero; 2 and 5 use four bytes and eight digits; 4 and 0
// give the text, cut to 100 bytes.
TEST(KilnetRecord, ReadValuePerValueType) {
    const Bytes hello{'h', 'e', 'l', 'l', 'o'};
    const struct {
        std::uint8_t type;
        Bytes data;
        std::string text;
    } cases[] = {
        {1, {0xF4, 0x01}, "01F4"},
        {3, {0x05, 0x00, 0x99}, "0005"},
        {1, {0x07}, "0007"}, // missing bytes count as 0
        {2, {0x78, 0x56, 0x34, 0x12}, "12345678"},
        {5, {0x78, 0x56, 0x34, 0x12}, "12345678"},
        {4, hello, "hello"},
        {0, hello, "hello"},
        {4, Bytes(120, 'q'), std::string(100, 'q')}, // only the first 100 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(readValue(c.data.data(), c.data.size(), c.type), c.text) << int(c.type);
}
