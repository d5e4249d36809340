/*
 * Takes one graph sample. It sends a read of the monitor block through PacedCommandSend and checks
 * the reply with acceptReply. It then decodes the words by each curve's channel name and records
 * the readings in the model. The readings are noted before the CRC of the received bytes is
 * checked, and they are plotted only after that check passes; each failure shows a message and
 * returns false.
 */
#include "monitor/GraphSampler.h"

#include "core/Prompter.h"
#include "link/ModbusRtu.h"
#include "link/SerialLink.h"
#include "monitor/GraphChannels.h"
#include "resources/StringIds.h"

#include <array>
#include <cstdint>

namespace kvd {

bool GraphSampler::sample(OscillographModel& model, int station, const QTime& now) {
    const std::vector<std::uint8_t> request =
        rtu::readRequest(static_cast<std::uint8_t>(station), kGraphBlockStart, kGraphBlockWords);
    // The reply buffer's length is fixed at compile time from the block's word count.
    constexpr int kReplyLength = static_cast<int>(rtu::readReplyLength(kGraphBlockWords));
    std::array<std::uint8_t, kReplyLength> reply{};
    const LinkError result = rtu::acceptReply(
        static_cast<LinkError>(link_.PacedCommandSend(
            request.data(), static_cast<int>(request.size()), reply.data(), kReplyLength)),
        reply, rtu::kReadHolding);
    if (result != LinkOk) {
        prompter_.message(rtu::linkErrorMessage(result));
        return false;
    }

    std::array<std::uint16_t, kGraphBlockWords> words{};
    for (int k = 0; k < kGraphBlockWords; ++k)
        words[static_cast<std::size_t>(k)] = rtu::replyWord(reply, k);
    std::array<QString, OscillographModel::kCurves> names;
    for (int i = 0; i < OscillographModel::kCurves; ++i)
        names[static_cast<std::size_t>(i)] = model.curves[static_cast<std::size_t>(i)].name;
    const auto readings = decodeGraphBlock(names, words.data());
    // The model turns the seconds of the day into its own running time axis.
    const double time = model.continuedTime(secondsOfDay(now));
    model.noteReadings(time, readings);

    // The link checked the CRC of what it kept; this checks the bytes it received.
    if (!link_.CheckReplyCrc(reply.data(), link_.receivedCount())) {
        prompter_.message(ids::CrcParityError);
        return false;
    }
    model.plotReadings(time, readings);
    return true;
}

} // namespace kvd
