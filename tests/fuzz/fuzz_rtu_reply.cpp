// Reply frames come off a noisy RS-485 line: the checks the link and the exchanges apply to
// them must hold for any bytes, and an accepted read reply yields its words from its data
// bytes only.
#include "FuzzSupport.h"

#include "link/ModbusRtu.h"

#include <array>
#include <span>
#include <vector>

using namespace kvd;

namespace {

// A second, table-driven CRC-16 (reflected 0xA001, start 0xFFFF), so the bitwise one in the
// link is checked against an independent computation.
std::uint16_t tableCrc(const std::uint8_t* data, std::size_t length) {
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[i] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

constexpr LinkError kResults[] = {LinkOk, LinkCrcError, LinkTimeout, LinkCommError};
constexpr std::uint8_t kFunctions[] = {rtu::kReadHolding, rtu::kWriteSingle, rtu::kWriteMultiple};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> reply(data, size);

    const bool crcGood = size >= 2 && data[size - 2] == (tableCrc(data, size - 2) & 0xFF) &&
                         data[size - 1] == (tableCrc(data, size - 2) >> 8);
    FUZZ_CHECK(rtu::checkReplyCrc(data, size) == (crcGood ? 1 : 0));
    FUZZ_CHECK(rtu::crc16(reply) == tableCrc(data, size));

    // Any frame with its CRC appended passes the check; one flipped bit fails it.
    std::vector<std::uint8_t> framed(data, data + size);
    rtu::appendCrc(framed);
    FUZZ_CHECK(rtu::checkReplyCrc(framed.data(), framed.size()) == 1);
    framed[size % framed.size()] ^= 0x01;
    FUZZ_CHECK(rtu::checkReplyCrc(framed.data(), framed.size()) == 0);

    const bool exception = size == rtu::exceptionReplyLength() && (data[1] & 0x80) != 0 && crcGood;
    FUZZ_CHECK(rtu::isExceptionReply(data, size) == exception);

    for (const std::uint8_t function : kFunctions) {
        for (const LinkError result : kResults) {
            const LinkError accepted = rtu::acceptReply(result, reply, function);
            if (result != LinkOk) {
                // A failed exchange keeps its own error.
                FUZZ_CHECK(accepted == result);
                continue;
            }
            const bool echoes = size >= 2 && data[1] == function;
            FUZZ_CHECK(accepted == (echoes ? LinkOk : LinkCommError));
            // An exception reply never echoes the function, so it is never taken for data.
            if (exception)
                FUZZ_CHECK(accepted != LinkOk);
        }
    }

    // Words of a reply: bytes 3+2k and 4+2k, or 0 where the reply has no such bytes.
    for (int k = -2; k <= static_cast<int>(size / 2) + 2; ++k) {
        const std::size_t hi = 3 + 2 * static_cast<std::size_t>(k < 0 ? 0 : k);
        const std::uint16_t expected =
            k >= 0 && hi + 1 < size ? static_cast<std::uint16_t>(data[hi] << 8 | data[hi + 1]) : 0;
        FUZZ_CHECK(rtu::replyWord(reply, k) == expected);
    }

    // As readRegisters takes a reply: length and CRC checked by the link, the function by
    // acceptReply; then every word it asked for lies in the data bytes, before the CRC.
    if (size >= rtu::readReplyLength(1) && size <= rtu::kMaxReply && size % 2 == 1 && crcGood &&
        rtu::acceptReply(LinkOk, reply, rtu::kReadHolding) == LinkOk) {
        const int count = static_cast<int>((size - 5) / 2);
        FUZZ_CHECK(rtu::readReplyLength(count) == size);
        for (int k = 0; k < count; ++k) {
            const std::size_t lo = 4 + 2 * static_cast<std::size_t>(k);
            FUZZ_CHECK(lo < size - 2);
            FUZZ_CHECK(rtu::replyWord(reply, k) ==
                       static_cast<std::uint16_t>(data[lo - 1] << 8 | data[lo]));
        }
    }
    return 0;
}
