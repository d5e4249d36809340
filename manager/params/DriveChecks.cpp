/*
 * Answers the two questions a write asks before sending anything, each by reading one register:
 * 13-07 for a set password and the status word 0x2520 for the running bit. Both show a message and
 * return nothing when there is no link or the read fails, so a caller only acts on a value that
 * was read.
 */
#include "params/DriveChecks.h"

#include "link/Exchange.h"
#include "link/ModbusRtu.h"
#include "resources/StringIds.h"

#include <cstdint>
#include <vector>

namespace kvd {
namespace {

constexpr std::uint16_t kPasswordRegister = 0x0D07; // 13-07
constexpr std::uint16_t kPasswordSet = 2;           // what 13-07 reads while locked
constexpr std::uint16_t kStatusRegister = 0x2520;
constexpr std::uint16_t kRunningBit = 0x0001;

} // namespace

std::optional<bool> checkPasswordState(AppState& state, Prompter& prompter, int station) {
    std::vector<std::uint16_t> words;
    if (!state.link || readRegisters(*state.link, static_cast<std::uint8_t>(station),
                                     kPasswordRegister, 1, words, Pacing::Paced) != LinkOk) {
        prompter.message(ids::ReadPasswordError);
        return std::nullopt;
    }
    // words[0] is read only after readRegisters reported LinkOk; 2 counts as locked and any other
    // value as unlocked.
    return words[0] == kPasswordSet;
}

std::optional<bool> checkRunning(AppState& state, Prompter& prompter, int station) {
    std::vector<std::uint16_t> words;
    // A missing link is treated as LinkCommError, so it shows the same message as a failed
    // exchange.
    const LinkError e = state.link ? readRegisters(*state.link, static_cast<std::uint8_t>(station),
                                                   kStatusRegister, 1, words)
                                   : LinkCommError;
    if (e != LinkOk) {
        prompter.message(rtu::linkErrorMessage(e));
        return std::nullopt;
    }
    return (words[0] & kRunningBit) != 0;
}

} // namespace kvd
