// Polling the drive's run-time block for the status monitor (and every other window that
// watches a drive): the requests, the decoding of the replies into plain values, and the
// texts and lamps those values give. A poll is one paced exchange; its failure is shown once
// through the Prompter and leaves the last values as they were. No widgets here: the windows'
// timers call poll(), tests call it directly.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "link/ModbusRtu.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kvd {

namespace runtime {
constexpr std::uint16_t CommandWord = 0x2501;
constexpr std::uint16_t FrequencyCommand = 0x2502; // 0.01 Hz
constexpr std::uint16_t StatusWord = 0x2520;
constexpr std::uint16_t FaultCode = 0x2521;
constexpr std::uint16_t TerminalWord = 0x2522;
constexpr int StatusBlockCount = 8;          // 0x2520..0x2527 in one request
constexpr std::uint16_t UpperLimit = 0x000C; // 00-12, 0.01 Hz; 00-13 the lower one follows
} // namespace runtime

// Bits of the status word (0x2520).
namespace statusbit {
constexpr std::uint16_t Running = 0x01;
constexpr std::uint16_t Reverse = 0x02;
constexpr std::uint16_t Ready = 0x04;
constexpr std::uint16_t Fault = 0x08;
} // namespace statusbit

// The status block as the drive reports it, in register units.
struct DriveStatus {
    std::uint16_t statusWord = 0;
    std::uint16_t faultCode = 0;
    std::uint16_t setFrequency = 0;    // 0.01 Hz
    std::uint16_t outputFrequency = 0; // 0.01 Hz
    std::uint16_t outputVoltage = 0;   // 0.1 V
    std::uint16_t dcBusVoltage = 0;    // 1 V
    std::uint16_t outputCurrent = 0;   // 0.1 A
    bool operator==(const DriveStatus&) const = default;
};

// The eight words read from 0x2520 (the terminal word at 0x2522 among them is not part of
// the status: it has a poll of its own). Fewer than eight words give the defaults.
DriveStatus decodeStatusBlock(std::span<const std::uint16_t> words);

// The values as the Status page writes them.
struct StatusTexts {
    QString setFrequency;    // "%.2f" Hz
    QString outputFrequency; // "%.2f" Hz
    QString outputCurrent;   // "%.1f" A
    QString outputVoltage;   // "%.1f" V
    QString dcBusVoltage;    // "%d" V
    QString faultCode;       // short code of the fault table, empty for an unknown code
    QString faultDescription;
};
StatusTexts statusTexts(const DriveStatus& status);

// Which bright lamps a status word lights.
struct StatusLamps {
    bool ready = false;
    bool fault = false; // at the fault label and at the current-fault box
    bool stop = false;
    bool run = false;
    bool forward = false;
    bool reverse = false;
    bool operator==(const StatusLamps&) const = default;
};
StatusLamps statusLamps(std::uint16_t statusWord);

// The lamps of the terminal word (0x2522): S1..S5 are bits 0..4, R1 bit 6; bits 5 and 7
// belong to no lamp.
struct TerminalLamp {
    const char* label;
    std::uint16_t bit;
};
std::span<const TerminalLamp> terminalLamps(); // S1..S5, then R1
inline bool terminalLit(std::uint16_t terminalWord, const TerminalLamp& lamp) {
    return (terminalWord & lamp.bit) != 0;
}

// One paced read of `count` registers from `start` for a polling window. A station outside
// 1..32 (an empty station list) sends nothing. On failure the message is shown once and
// `words` is left alone.
LinkError pollRegisters(AppState& state, Prompter& prompter, int station, std::uint16_t start,
                        int count, std::vector<std::uint16_t>& words);

// The Status page's poll: 0x2520 n 8.
class StatusPoll {
public:
    StatusPoll(AppState& state, Prompter& prompter) : state_(state), prompter_(prompter) {}
    // One tick. On failure the last status stays.
    LinkError poll(int station);
    const DriveStatus& status() const { return status_; }
    // Tests and the keypad stage a state without a drive.
    void setStatus(const DriveStatus& s) { status_ = s; }

private:
    AppState& state_;
    Prompter& prompter_;
    DriveStatus status_;
};

// The Terminal page's poll: 0x2522 n 1.
class TerminalPoll {
public:
    TerminalPoll(AppState& state, Prompter& prompter) : state_(state), prompter_(prompter) {}
    LinkError poll(int station);
    std::uint16_t terminalWord() const { return word_; }
    void setTerminalWord(std::uint16_t w) { word_ = w; }

private:
    AppState& state_;
    Prompter& prompter_;
    std::uint16_t word_ = 0;
};

} // namespace kvd
