// The control panel's drive operations: the 100 ms poll of the command word, the six
// read-modify-write command buttons, the two jog buttons and the frequency command with its
// limit check, and the rules of the frequency edit. Every exchange is paced; every failure is
// shown once through the Prompter and leaves the kept command word as it was.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "link/ModbusRtu.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kvd {

// Bits of the command word (0x2501).
namespace commandbit {
constexpr std::uint16_t Run = 0x01;
constexpr std::uint16_t Reverse = 0x02;
constexpr std::uint16_t Abnormal = 0x04;
constexpr std::uint16_t FaultReset = 0x08;
constexpr std::uint16_t JogForward = 0x10;
constexpr std::uint16_t JogReverse = 0x20;
} // namespace commandbit

enum class PanelCommand { Run, Stop, Forward, Reverse, Abnormal, FaultReset };
enum class JogDirection { Forward, Reverse };

// The low byte a command button writes, from the low byte read.
std::uint8_t applyCommand(PanelCommand command, std::uint8_t lowByte);

// The frequency edit: the text it holds after `typed` replaced `accepted`. A non-empty text
// that starts with ".", holds two points, holds anything but digits and points, or is above
// 1200 gives `accepted` back; more than two digits after the point are cut to two. An empty
// text is accepted.
QString frequencyEditText(const QString& accepted, const QString& typed);

// A frequency text in 0.01 Hz, exact (no floating point: 50.01 is 5001, not 5000.99...),
// digits after the second decimal dropped; empty gives 0. Nothing for a text the edit would
// not hold.
std::optional<std::int64_t> frequencyHundredths(const QString& text);

class ControlPanel {
public:
    static constexpr std::uint16_t kNoWord = 0xFFFF; // no command word read yet

    ControlPanel(AppState& state, Prompter& prompter) : state_(state), prompter_(prompter) {}

    // One tick: reads 0x2501 and keeps the word with its jog parts.
    LinkError poll(int station);
    std::uint16_t commandWord() const { return word_; }
    std::uint16_t jogForwardPart() const { return jogForward_; }
    std::uint16_t jogReversePart() const { return jogReverse_; }
    // The jog buttons' texts after the last poll (string ids).
    int jogForwardTextId() const;
    int jogReverseTextId() const;

    // A command button: reads 0x2501, writes it back with the low byte changed. A failed read
    // sends no write. True when the drive echoed the write.
    bool command(int station, PanelCommand command);
    // A jog button: toggles its bit in the word of the last poll and writes the whole word.
    // Before any poll has brought a word, the word is read first (nothing is sent if that
    // fails), so a jog never writes the 0xFFFF that stands for "not read".
    bool jog(int station, JogDirection direction);
    // Set: reads the limits (00-12 upper, 00-13 lower) and writes the frequency command when
    // the value lies within them (limits included); else 61535 and nothing is sent. A text
    // that is no frequency shows 61535 too.
    bool setFrequency(int station, const QString& text);

private:
    bool writeCommandWord(int station, std::uint16_t word);
    void keep(std::uint16_t word);

    AppState& state_;
    Prompter& prompter_;
    std::uint16_t word_ = kNoWord;
    std::uint16_t jogForward_ = kNoWord;
    std::uint16_t jogReverse_ = kNoWord;
};

} // namespace kvd
