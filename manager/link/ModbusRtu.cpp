/*
 * Builds and checks Modbus RTU frames. A request is station, function and big-endian 16-bit
 * fields, followed by a CRC stored low byte first. A reply is checked by recomputing the CRC over
 * all but its last two bytes and by comparing the echoed function byte. replyWord reads the data
 * of a read reply, whose words follow station, function and byte count, and linkErrorMessage turns
 * a link error into the id of the message the user sees.
 */
#include "link/ModbusRtu.h"

#include "resources/StringIds.h"

namespace kvd::rtu {

// The Modbus CRC-16: start at 0xFFFF, XOR each byte into the low end, then shift right eight
// times, XORing 0xA001 whenever the bit shifted out was 1; empty input yields 0xFFFF.
std::uint16_t crc16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void appendCrc(std::vector<std::uint8_t>& frame) {
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    // The CRC goes low byte first, the reverse of the data fields that put16 writes high byte
    // first.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

int checkReplyCrc(const std::uint8_t* data, std::size_t length) {
    // Returns 1 or 0; null or fewer than two bytes cannot hold a CRC and fails, while exactly two
    // bytes are compared with the CRC of nothing, 0xFFFF.
    if (data == nullptr || length < 2)
        return 0;
    const std::uint16_t crc = crc16(data, length - 2);
    return (data[length - 2] == (crc & 0xFF) && data[length - 1] == (crc >> 8)) ? 1 : 0;
}

static void put16(std::vector<std::uint8_t>& f, std::uint16_t v) {
    f.push_back(static_cast<std::uint8_t>(v >> 8));
    f.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

std::vector<std::uint8_t> readRequest(std::uint8_t station, std::uint16_t start,
                                      std::uint16_t count) {
    std::vector<std::uint8_t> f{station, kReadHolding};
    put16(f, start);
    put16(f, count);
    appendCrc(f);
    return f;
}

std::vector<std::uint8_t> writeSingleRequest(std::uint8_t station, std::uint16_t reg,
                                             std::uint16_t value) {
    std::vector<std::uint8_t> f{station, kWriteSingle};
    put16(f, reg);
    put16(f, value);
    appendCrc(f);
    return f;
}

std::vector<std::uint8_t> writeMultipleRequest(std::uint8_t station, std::uint16_t start,
                                               std::span<const std::uint16_t> values) {
    std::vector<std::uint8_t> f{station, kWriteMultiple};
    put16(f, start);
    put16(f, static_cast<std::uint16_t>(values.size()));
    // The byte count is twice the register count: three values give count 3, byte count 6, then
    // six data bytes.
    f.push_back(static_cast<std::uint8_t>(2 * values.size()));
    for (std::uint16_t v : values)
        put16(f, v);
    appendCrc(f);
    return f;
}

std::uint16_t replyWord(std::span<const std::uint8_t> reply, int k) {
    if (k < 0)
        return 0;
    // Word k sits at bytes 3+2k and 4+2k, so k = 1 reads bytes 5 and 6; a negative k or a word
    // past the buffer's end yields 0 rather than a read outside it.
    const std::size_t hi = 3 + 2 * static_cast<std::size_t>(k);
    if (hi + 1 >= reply.size())
        return 0;
    return static_cast<std::uint16_t>(reply[hi] << 8 | reply[hi + 1]);
}

LinkError acceptReply(LinkError result, std::span<const std::uint8_t> reply,
                      std::uint8_t function) {
    // An earlier link error wins; otherwise only byte 1 is compared, so an exception reply, whose
    // function has the high bit set, comes back as LinkCommError.
    if (result != LinkOk)
        return result;
    if (reply.size() < 2 || reply[1] != function)
        return LinkCommError;
    return LinkOk;
}

bool isExceptionReply(const std::uint8_t* data, std::size_t length) {
    // Byte 1 is read only once the length is exactly the exception length; the high bit and a
    // valid CRC are both required too.
    return length == exceptionReplyLength() && (data[1] & 0x80) != 0 &&
           checkReplyCrc(data, length) == 1;
}

int linkErrorMessage(LinkError e) {
    // Only CRC errors and time-outs get their own messages; every other value, LinkOk included,
    // maps to the general communication message.
    switch (e) {
    case LinkCrcError:
        return ids::CrcParityError;
    case LinkTimeout:
        return ids::TimeOut;
    default:
        return ids::CommunicationError;
    }
}

} // namespace kvd::rtu
