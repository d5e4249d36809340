/*
 * Turns the drive's run-time registers into plain values, texts and lamps for the monitoring
 * windows, and performs the reads that fetch them. pollRegisters is the one path to the link: it
 * checks the station, reads through the open link with pacing, shows any failure through the
 * Prompter, and replaces the caller's words only on success. StatusPoll and TerminalPoll wrap it
 * and keep their last decoded result. The decoding and text functions need no link.
 */
#include "monitor/MonitorPoll.h"

#include "link/Exchange.h"
#include "monitor/FaultTable.h"
#include "resources/StringIds.h"

namespace kvd {
namespace {

// Bit 0x20 is skipped, so R1 at 0x40 follows S5 at 0x10; this order is the order terminalLamps()
// hands out.
constexpr TerminalLamp kTerminalLamps[] = {
    {"S1", 0x01}, {"S2", 0x02}, {"S3", 0x04}, {"S4", 0x08}, {"S5", 0x10}, {"R1", 0x40},
};

QString fromView(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

DriveStatus decodeStatusBlock(std::span<const std::uint16_t> words) {
    DriveStatus s;
    // A short reply gives all defaults rather than a partly filled status.
    if (words.size() < static_cast<std::size_t>(runtime::StatusBlockCount))
        return s;
    s.statusWord = words[0];
    s.faultCode = words[1];
    // words[2] is the terminal word
    s.setFrequency = words[3];
    s.outputFrequency = words[4];
    s.outputVoltage = words[5];
    s.dcBusVoltage = words[6];
    s.outputCurrent = words[7];
    return s;
}

StatusTexts statusTexts(const DriveStatus& s) {
    const FaultRow fault = lookupFault(s.faultCode);
    // Register units are divided out here: setFrequency 5000 gives "50.00", outputCurrent 123
    // gives "12.3".
    return {QString::asprintf("%.2f", s.setFrequency / 100.0),
            QString::asprintf("%.2f", s.outputFrequency / 100.0),
            QString::asprintf("%.1f", s.outputCurrent / 10.0),
            QString::asprintf("%.1f", s.outputVoltage / 10.0),
            QString::asprintf("%d", static_cast<int>(s.dcBusVoltage)),
            fromView(fault.code),
            fromView(fault.description)};
}

StatusLamps statusLamps(std::uint16_t w) {
    StatusLamps l;
    l.run = (w & statusbit::Running) != 0;
    // Stop and forward have no bits of their own: they are the complements of running and reverse.
    l.stop = !l.run;
    l.reverse = (w & statusbit::Reverse) != 0;
    l.forward = !l.reverse;
    l.ready = (w & statusbit::Ready) != 0;
    l.fault = (w & statusbit::Fault) != 0;
    return l;
}

std::span<const TerminalLamp> terminalLamps() {
    return kTerminalLamps;
}

LinkError pollRegisters(AppState& state, Prompter& prompter, int station, std::uint16_t start,
                        int count, std::vector<std::uint16_t>& words) {
    // Checked before the link is touched, so no request goes out for an impossible address.
    if (station < 1 || station > 32) {
        prompter.message(ids::NoStationToPoll);
        return LinkCommError;
    }
    std::vector<std::uint16_t> got;
    // A missing or closed link counts as a communication error and is reported like a failed
    // exchange.
    const LinkError e = state.link && state.link->isOpen()
                            ? readRegisters(*state.link, static_cast<std::uint8_t>(station), start,
                                            count, got, Pacing::Paced)
                            : LinkCommError;
    if (e != LinkOk) {
        prompter.message(rtu::linkErrorMessage(e));
        return e;
    }
    // Moved only after success, so the caller's previous words survive a failure.
    words = std::move(got);
    return LinkOk;
}

LinkError StatusPoll::poll(int station) {
    std::vector<std::uint16_t> words;
    const LinkError e = pollRegisters(state_, prompter_, station, runtime::StatusWord,
                                      runtime::StatusBlockCount, words);
    if (e == LinkOk)
        status_ = decodeStatusBlock(words);
    return e;
}

LinkError TerminalPoll::poll(int station) {
    std::vector<std::uint16_t> words;
    const LinkError e = pollRegisters(state_, prompter_, station, runtime::TerminalWord, 1, words);
    if (e == LinkOk)
        word_ = words[0];
    return e;
}

} // namespace kvd
