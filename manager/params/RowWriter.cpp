/*
 * Checks and writes one page row to a drive, and prepares and reports the write of a whole group.
 * writeRow runs in a fixed order: connection, station choice with its password and running checks,
 * the optional reads of 00-02 and the version, the value check, the read-only and run-source
 * refusal, the partner rules read from the drive, then the write. Each step stops at the first
 * refusal or link failure, and the prompter shows its message. A successful write clears the row's
 * modified mark and reports the group through groupChanged. transmitGroup does the same for every
 * position of a group.
 */
#include "params/RowWriter.h"

#include "core/ResourceLibrary.h"
#include "link/Exchange.h"
#include "link/ModbusRtu.h"
#include "params/DriveChecks.h"
#include "params/GroupReader.h"
#include "params/ParamRules.h"
#include "params/ValueText.h"
#include "resources/StringIds.h"

namespace kvd {
namespace {

constexpr std::uint16_t kRunSourceRegister = 0x0002; // 00-02

// One word of the station, paced like the write that follows it.
LinkError readWord(AppState& state, int station, std::uint16_t reg, std::uint16_t& word) {
    // words[0] is read only on LinkOk; on failure the caller's word keeps its earlier value.
    std::vector<std::uint16_t> words;
    const LinkError e = readRegisters(*state.link, static_cast<std::uint8_t>(station), reg, 1,
                                      words, Pacing::Paced);
    if (e == LinkOk)
        word = words[0];
    return e;
}

// The station: dialog 192, the password state and, where asked, the running bit.
std::optional<int> stationReady(PageContext& c, bool checkRun, bool* running) {
    // Nothing is returned when the dialog is cancelled, the password state cannot be read, or the
    // station is locked. running is written only when checkRun is set, so callers initialise it.
    const auto station = c.stations.chooseStation(ids::DialogStationSelect, c.state.stations);
    if (!station)
        return std::nullopt;
    const auto password = checkPasswordState(c.state, c.prompter, *station);
    if (!password)
        return std::nullopt;
    if (*password) {
        c.prompter.message(ids::StationHasPassword, {QString::number(*station)});
        return std::nullopt;
    }
    if (checkRun) {
        const auto run = checkRunning(c.state, c.prompter, *station);
        if (!run)
            return std::nullopt;
        *running = *run;
    }
    return station;
}

// The rules between this parameter and the drive's current values.
RuleViolation driveRules(PageContext& c, const ParamSpec& entry, const std::string& text,
                         int station, bool* linkFailed) {
    const ParamSpec* distinct = distinctPartner(entry);
    const ParamSpec* order = motorCurrentPartner(entry);
    // At most one partner applies, because the three pairs share no code. A link failure sets
    // linkFailed and returns None, so callers must test the flag before the result.
    if (const ParamSpec* partner = distinct ? distinct : order) {
        std::uint16_t word = 0;
        if (const LinkError e = readWord(c.state, station, partner->reg, word); e != LinkOk) {
            c.prompter.message(rtu::linkErrorMessage(e));
            *linkFailed = true;
            return RuleViolation::None;
        }
        const RuleViolation v =
            distinct ? checkDistinct(entry, text, word) : checkMotorCurrents(entry, text, word);
        if (v != RuleViolation::None)
            return v;
    }
    // The version check runs only after the partner rules pass. It uses the version the document
    // holds, which pages with readsVersion refresh just before this call.
    return checkVersion(entry, c.doc.driveVersion());
}

} // namespace

RowCheck checkRowValue(const PageSpec& page, int row, const std::optional<std::string>& text,
                       int modelCode) {
    const PageRow& pageRow = page.rows[static_cast<std::size_t>(row)];
    const ParamSpec& entry = rowSpec(page, row);
    // An integer edit with no text gets the integer message; any other row with no text falls
    // through to the range message.
    if (!text && pageRow.control == RowControl::IntegerEdit)
        return {std::nullopt, ids::EnterInteger};
    std::optional<std::string> value;
    if (text && inRange(entry, *text, modelCode))
        value = normalizedText(entry, *text);
    // The text must be in range and must yield a word. A text out of range and one that rowWord
    // rejects both give BeyondRange.
    if (!value || !rowWord(page, entry, *value))
        return {std::nullopt, ids::BeyondRange};
    return {value, 0};
}

RowWriteResult writeRow(PageContext& c, const PageSpec& page, int row, const RowInput& input,
                        RowCache& cache) {
    AppState& state = c.state;
    const PageRow& pageRow = page.rows[static_cast<std::size_t>(row)];
    const ParamSpec& entry = rowSpec(page, row);

    if (!state.connected || !state.link) {
        c.prompter.message(ids::NotConnected);
        return RowWriteResult::NotConnected;
    }
    bool running = false;
    const auto chosen = stationReady(c, page.checksRunning, &running);
    if (!chosen)
        return RowWriteResult::Stopped;
    const int station = *chosen;
    // running is set only when the page checks it, so pages with checksRunning false never refuse
    // here.
    if (running && pageRow.refusedWhileRunning()) {
        c.prompter.message(ids::InverterRunning);
        return RowWriteResult::Refused;
    }

    // 00-02 is read before the rules, so the run-source check below sees the drive's current
    // value, not an older cache.
    if (page.readsRunSource) {
        std::uint16_t word = 0;
        if (readWord(state, station, kRunSourceRegister, word) != LinkOk) {
            c.prompter.message(ids::CommunicationError);
            return RowWriteResult::LinkFailed;
        }
        state.cachedRunSource = word;
    }
    if (page.readsVersion && !readDriveVersion(state, c.prompter, c.doc, station))
        return RowWriteResult::LinkFailed;

    // The value: a read-only row is refused below whatever it holds.
    std::optional<std::string> text = input.text;
    // A read-only row skips the value check and reaches the read-only message below whatever it
    // holds. Its cache text is then the raw input, or empty.
    if (!pageRow.readOnly()) {
        const RowCheck check = checkRowValue(page, row, text, state.driveModelCode);
        if (!check.value) {
            if (input.markField)
                input.markField();
            c.prompter.message(check.message);
            return RowWriteResult::Refused;
        }
        text = check.value;
        if (input.showValue)
            input.showValue(*text);
    }
    // The cache keeps the checked text even when a later rule refuses the write; written is set
    // only after a successful write.
    cache.text = text.value_or(std::string());

    // 00-01 is refused here while the cached 00-02 is nonzero, the same as a read-only row.
    if (pageRow.readOnly() || checkRunSource(entry, state.cachedRunSource) != RuleViolation::None) {
        c.prompter.message(ids::ParameterReadOnly);
        return RowWriteResult::Refused;
    }
    bool linkFailed = false;
    const RuleViolation v = driveRules(c, entry, cache.text, station, &linkFailed);
    if (linkFailed)
        return RowWriteResult::LinkFailed;
    if (v != RuleViolation::None) {
        c.prompter.message(static_cast<int>(v));
        return RowWriteResult::Refused;
    }

    // The dereference holds because checkRowValue already required rowWord to succeed, and
    // read-only rows return above.
    const std::uint16_t word = *rowWord(page, entry, cache.text);
    // The broadcast path's result is not examined, so it always goes on to the success steps.
    if (station == rtu::kBroadcast) {
        broadcastWrite(*state.link, entry.reg, word);
    } else if (const LinkError e = writeRegister(*state.link, static_cast<std::uint8_t>(station),
                                                 entry.reg, word, Pacing::Paced);
               e != LinkOk) {
        c.prompter.messageText(
            ResourceLibrary::instance().format(ids::StationNumFormat, {QString::number(station)}) +
            resText(rtu::linkErrorMessage(e)));
        return RowWriteResult::LinkFailed;
    }

    // Writing 00-02 updates the cached run source, so a following 00-01 write is judged against
    // the new value.
    if (const auto source = runSourceAfterWrite(entry, cache.text))
        state.cachedRunSource = *source;
    cache.written = true;
    c.doc.setModifiedMark(page.group, entry.index, false);
    if (c.groupChanged)
        c.groupChanged(page.group);
    c.prompter.message(ids::WriteSuccessful, {}, Icon::Information);
    return RowWriteResult::Written;
}

// Unlike writeRow, this always checks the running bit and refuses any running drive, then reads
// the version that the group write is handed.
std::optional<int> prepareTransmit(PageContext& c) {
    bool running = false;
    const auto station = stationReady(c, true, &running);
    if (!station)
        return std::nullopt;
    if (running) {
        c.prompter.message(ids::InverterRunning);
        return std::nullopt;
    }
    if (!readDriveVersion(c.state, c.prompter, c.doc, *station))
        return std::nullopt;
    return station;
}

bool transmitGroup(PageContext& c, const GroupWrite& write, int group,
                   const std::vector<std::string>& values, int station) {
    // Cleared first, so the text shown on failure is the one the group write set.
    c.state.lastErrorText.clear();
    if (!write(c.state, c.prompter, c.doc.driveVersion(), group, values, station)) {
        c.prompter.messageText(c.state.lastErrorText);
        return false;
    }
    c.prompter.message(ids::WriteSuccessful, {}, Icon::Information);
    // All 100 marks of the group are cleared, not only those of the values sent.
    for (int position = 0; position < kMarksPerGroup; ++position)
        c.doc.setModifiedMark(group, position, false);
    if (c.groupChanged)
        c.groupChanged(group);
    return true;
}

} // namespace kvd
