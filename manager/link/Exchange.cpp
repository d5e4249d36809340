/*
 * Each Modbus register read or write here is one request and reply over the SerialLink. The rtu
 * helpers build the frame and the reply buffer is sized to the expected length. The frame is then
 * sent directly or paced, and acceptReply rejects any reply whose second byte differs from the
 * request's function byte. A read reply is unpacked into words only after that check passes, while
 * a broadcast is sent without waiting for any reply.
 */
#include "link/Exchange.h"

#include <thread>

namespace kvd {
namespace {

// request[1] is the function byte, so every request needs at least station and function, which
// each rtu builder puts first; the link's int result is taken as a LinkError and only LinkOk gets
// the echo check.
LinkError send(SerialLink& link, const std::vector<std::uint8_t>& request,
               std::vector<std::uint8_t>& reply, Pacing pacing) {
    const int r = pacing == Pacing::Paced
                      ? link.PacedCommandSend(request.data(), static_cast<int>(request.size()),
                                              reply.data(), static_cast<int>(reply.size()))
                      : link.CommandSend(request.data(), static_cast<int>(request.size()),
                                         reply.data(), static_cast<int>(reply.size()));
    return rtu::acceptReply(static_cast<LinkError>(r), reply, request[1]);
}

} // namespace

LinkError readRegisters(SerialLink& link, std::uint8_t station, std::uint16_t start, int count,
                        std::vector<std::uint16_t>& words, Pacing pacing) {
    // A count outside 1..kMaxReadCount fails before anything is sent, with the same LinkCommError
    // a rejected reply gives.
    if (count < 1 || count > rtu::kMaxReadCount)
        return LinkCommError;
    std::vector<std::uint8_t> reply(rtu::readReplyLength(count));
    const LinkError e = send(
        link, rtu::readRequest(station, start, static_cast<std::uint16_t>(count)), reply, pacing);
    if (e != LinkOk)
        return e;
    // `words` is resized only on success, so a failed read leaves the caller's vector untouched.
    words.resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        words[static_cast<std::size_t>(k)] = rtu::replyWord(reply, k);
    return LinkOk;
}

LinkError writeRegister(SerialLink& link, std::uint8_t station, std::uint16_t reg,
                        std::uint16_t value, Pacing pacing) {
    std::vector<std::uint8_t> reply(rtu::writeReplyLength());
    return send(link, rtu::writeSingleRequest(station, reg, value), reply, pacing);
}

LinkError writeRegisters(SerialLink& link, std::uint8_t station, std::uint16_t start,
                         std::span<const std::uint16_t> values, Pacing pacing) {
    // An empty span or one longer than kMaxWriteCount fails before sending.
    if (values.empty() || values.size() > static_cast<std::size_t>(rtu::kMaxWriteCount))
        return LinkCommError;
    std::vector<std::uint8_t> reply(rtu::writeReplyLength());
    return send(link, rtu::writeMultipleRequest(station, start, values), reply, pacing);
}

void broadcastWrite(SerialLink& link, std::uint16_t reg, std::uint16_t value) {
    const auto frame = rtu::writeSingleRequest(rtu::kBroadcast, reg, value);
    // No reply buffer is passed and Write's result is ignored, so a broadcast never reports
    // failure.
    link.Write(frame.data(), static_cast<int>(frame.size()), nullptr, nullptr, 800);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace kvd
