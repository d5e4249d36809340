/*
 * Turns control-panel actions into register exchanges with the drive. Free helpers check the
 * frequency edit's text by its digits and turn it into hundredths of a hertz using integers only.
 * ControlPanel keeps the command word of the last poll together with its two jog bits. jog()
 * toggles a bit in that kept word and writes the whole word back, while command() reads the word
 * afresh and rewrites only its low byte. setFrequency() reads the upper and lower limit registers
 * before each frequency write.
 */
#include "monitor/ControlPanel.h"

#include "link/Exchange.h"
#include "monitor/MonitorPoll.h"
#include "resources/StringIds.h"

#include <vector>

namespace kvd {
namespace {

constexpr int kHighestFrequency = 1200; // Hz the edit takes

bool onlyDigits(QStringView s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Digits and at most one point, not first.
bool wellFormed(const QString& t) {
    // An empty text passes, since the loop finds nothing to refuse; callers decide on empty text
    // themselves.
    if (t.startsWith(u'.') || t.count(u'.') > 1)
        return false;
    for (QChar c : t)
        if (c != u'.' && (c < u'0' || c > u'9'))
            return false;
    return true;
}

// Above 1200 Hz, compared on the digits so that a long text cannot overflow anything.
bool aboveHighest(const QString& t) {
    const qsizetype point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point);
    // Leading zeros are dropped so "01200" compares as "1200"; one zero stays, so "000" becomes
    // "0".
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    // A whole part of any other length is decided by its length alone: "12000" is above and "999"
    // below. Only four-digit parts are parsed, and those fit an int.
    if (whole.size() != 4)
        return whole.size() > 4;
    const int w = whole.toInt();
    if (w != kHighestFrequency)
        return w > kHighestFrequency;
    // At exactly 1200, any non-zero fraction digit counts as above: "1200.05" is refused and
    // "1200.00" is not.
    for (QChar c : fraction)
        if (c != u'0')
            return true;
    return false;
}

} // namespace

std::uint8_t applyCommand(PanelCommand command, std::uint8_t low) {
    // Each command changes one bit of the low byte: Stop clears Run, Forward clears Reverse, and
    // the other four set their bit. Example: low 0x03 with Stop gives 0x02; with Abnormal it gives
    // 0x07.
    switch (command) {
    case PanelCommand::Run:
        return static_cast<std::uint8_t>(low | commandbit::Run);
    case PanelCommand::Stop:
        return static_cast<std::uint8_t>(low & ~commandbit::Run);
    case PanelCommand::Forward:
        return static_cast<std::uint8_t>(low & ~commandbit::Reverse);
    case PanelCommand::Reverse:
        return static_cast<std::uint8_t>(low | commandbit::Reverse);
    case PanelCommand::Abnormal:
        return static_cast<std::uint8_t>(low | commandbit::Abnormal);
    case PanelCommand::FaultReset:
        return static_cast<std::uint8_t>(low | commandbit::FaultReset);
    }
    return low;
}

QString frequencyEditText(const QString& accepted, const QString& typed) {
    QString t = typed;
    // A refused text falls back to `accepted`, which is not checked again. The cut to two decimals
    // then applies to whichever text remains. Example: with accepted "50", typed "50.123" gives
    // "50.12" and typed "1300" gives "50".
    if (!t.isEmpty() && (!wellFormed(t) || aboveHighest(t)))
        t = accepted;
    const qsizetype point = t.indexOf(u'.');
    // Typing adds one digit at a time; a pasted text may bring more.
    if (point >= 0 && t.size() - point - 1 > 2)
        t.truncate(point + 3);
    return t;
}

std::optional<std::int64_t> frequencyHundredths(const QString& text) {
    if (text.isEmpty())
        return 0;
    if (!wellFormed(text) || aboveHighest(text))
        return std::nullopt;
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    // At most two digits after the point are taken, then padded to two: "50.019" gives 5001,
    // "50.5" gives 5050 and "7." gives 700.
    QString fraction = point < 0 ? QString() : text.mid(point + 1, 2);
    if (!onlyDigits(whole) || !onlyDigits(fraction))
        return std::nullopt;
    while (fraction.size() < 2)
        fraction += u'0';
    // aboveHighest() bounds the whole part to 1200, leading zeros aside.
    return whole.toLongLong() * 100 + fraction.toInt();
}

void ControlPanel::keep(std::uint16_t word) {
    // The jog fields hold the masked bits (0x10, 0x20 or 0), not flags; they lose their kNoWord
    // start value at the first successful read.
    word_ = word;
    jogForward_ = word & commandbit::JogForward;
    jogReverse_ = word & commandbit::JogReverse;
}

LinkError ControlPanel::poll(int station) {
    std::vector<std::uint16_t> words;
    const LinkError e = pollRegisters(state_, prompter_, station, runtime::CommandWord, 1, words);
    if (e == LinkOk)
        keep(words[0]);
    return e;
}

int ControlPanel::jogForwardTextId() const {
    // Before any read, the jog fields still hold the non-zero kNoWord, so the word_ test keeps the
    // button on its start text.
    return word_ != kNoWord && jogForward_ ? ids::StopJogForward : ids::JogForward;
}

int ControlPanel::jogReverseTextId() const {
    return word_ != kNoWord && jogReverse_ ? ids::StopJogReverse : ids::JogReverse;
}

bool ControlPanel::writeCommandWord(int station, std::uint16_t word) {
    // Without an open link nothing is sent, and LinkCommError is shown like any other link error.
    const LinkError e = state_.link && state_.link->isOpen()
                            ? writeRegister(*state_.link, static_cast<std::uint8_t>(station),
                                            runtime::CommandWord, word, Pacing::Paced)
                            : LinkCommError;
    if (e != LinkOk) {
        prompter_.message(rtu::linkErrorMessage(e));
        return false;
    }
    return true;
}

bool ControlPanel::command(int station, PanelCommand command) {
    std::vector<std::uint16_t> words;
    // The word is read fresh rather than taken from word_, so the high byte written back is the
    // drive's current one; word_ itself is not updated. Example: reading 0x1203 and applying Stop
    // writes 0x1202.
    if (pollRegisters(state_, prompter_, station, runtime::CommandWord, 1, words) != LinkOk)
        return false;
    const std::uint16_t read = words[0];
    const auto low = applyCommand(command, static_cast<std::uint8_t>(read & 0xFF));
    return writeCommandWord(station, static_cast<std::uint16_t>((read & 0xFF00) | low));
}

bool ControlPanel::jog(int station, JogDirection direction) {
    // A read happens only while no word is kept; after that, the word of the last poll is toggled
    // as it stands. Example: with 0x0011 kept, a forward jog writes 0x0001.
    if (word_ == kNoWord && poll(station) != LinkOk)
        return false;
    const bool forward = direction == JogDirection::Forward;
    const std::uint16_t bit = forward ? commandbit::JogForward : commandbit::JogReverse;
    const bool set = (forward ? jogForward_ : jogReverse_) != 0;
    const std::uint16_t word =
        set ? static_cast<std::uint16_t>(word_ & ~bit) : static_cast<std::uint16_t>(word_ | bit);
    return writeCommandWord(station, word);
}

bool ControlPanel::setFrequency(int station, const QString& text) {
    std::vector<std::uint16_t> limits;
    if (pollRegisters(state_, prompter_, station, runtime::UpperLimit, 2, limits) != LinkOk)
        return false;
    const std::optional<std::int64_t> value = frequencyHundredths(text);
    // limits[0] is the upper limit and limits[1] the lower, both in hundredths. With 6000 and 0,
    // "60.00" is sent as 6000 and "60.01" is refused; an unreadable text gets the same message.
    if (!value || *value < limits[1] || *value > limits[0]) {
        prompter_.message(ids::SetFrequencyBeyondLimits);
        return false;
    }
    const LinkError e =
        writeRegister(*state_.link, static_cast<std::uint8_t>(station), runtime::FrequencyCommand,
                      static_cast<std::uint16_t>(*value), Pacing::Paced);
    if (e != LinkOk) {
        prompter_.message(rtu::linkErrorMessage(e));
        return false;
    }
    return true;
}

} // namespace kvd
