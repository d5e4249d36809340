/*
 * Turns a project's edit values into 0x10 block writes, group by group. writeValueList and
 * listText turn the edit texts into the texts the catalogue's transmitText gives. writeGroupTo
 * checks the rules that link two parameters, converts every word of the group's blocks before
 * sending any, and sends them through a GroupTarget: DriveTarget writes to the link, while
 * DryRunTarget keeps the blocks and answers later reads from them. writeCommand runs the password,
 * running and version checks and then writes every group in order behind the progress window;
 * dryRunWrite does the same into a DryRunTarget. AppState carries cachedRunSource between groups
 * and lastErrorText out of a failed group.
 */
#include "params/GroupWriter.h"

#include "core/ResourceLibrary.h"
#include "link/Exchange.h"
#include "link/ModbusRtu.h"
#include "params/Catalogue.h"
#include "params/DriveChecks.h"
#include "params/PageTable.h"
#include "params/ParamRules.h"
#include "params/ValueText.h"
#include "resources/StringIds.h"

#include <array>
#include <optional>

namespace kvd {
namespace {

using Blocks = std::span<const RegisterBlock>;

constexpr RegisterBlock k00[] = {{0x0001, 7}, {0x0009, 12}}; // 00-08 is read-only
// With the run source not 0, group 00 starts at 0x0002 and sends 6 words, so it still ends at
// 0x0007 and leaves out 0x0008.
constexpr RegisterBlock k00RunSource[] = {{0x0002, 6}, {0x0009, 12}};
constexpr RegisterBlock k01[] = {{0x0100, 12}};
// 02-00 is a block of its own and 02-01 starts the next one, so each can be checked against the
// drive's current value of the other just before it is sent.
constexpr RegisterBlock k02[] = {{0x0200, 1}, {0x0201, 3}, {0x0204, 1}};
constexpr RegisterBlock k03[] = {{0x0300, 5}, {0x0306, 4}, {0x030B, 1}, {0x030D, 7}};
constexpr RegisterBlock k04[] = {{0x0400, 16}};
constexpr RegisterBlock k05[] = {{0x0500, 9}, {0x0511, 16}};
constexpr RegisterBlock k06[] = {{0x0600, 8}, {0x0610, 8}, {0x0620, 8}};
constexpr RegisterBlock k07[] = {{0x0700, 9}, {0x0709, 1}};
constexpr RegisterBlock k08[] = {{0x0800, 10}};
constexpr RegisterBlock k09[] = {{0x0906, 4}}; // 09-00 to 09-05 are the drive's own
constexpr RegisterBlock k10[] = {{0x0A00, 23}};
constexpr RegisterBlock k11[] = {{0x0B00, 12}};
// Group 12 writes 0x0C00 to 0x0C04, one register fewer than it reads.
constexpr RegisterBlock k12[] = {{0x0C00, 5}};
// Group 13 writes 0x0D03 to 0x0D06 and 0x0D08 only; the model code and version registers are never
// written.
constexpr RegisterBlock k13[] = {{0x0D03, 4}, {0x0D08, 1}};
constexpr RegisterBlock kF[] = {{0x0E01, 17}, {0x0E13, 10}}; // F_18 only from its page

constexpr std::array<Blocks, kGroupCount> kBlocks{k00, k01, k02, k03, k04, k05, k06, k07,
                                                  k08, k09, k10, k11, k12, k13, kF};

constexpr std::uint16_t kRunSourceRegister = 0x0002;
constexpr std::uint16_t kNoLoadCurrentRegister = 0x0200;
constexpr std::uint16_t kRatedCurrentRegister = 0x0201;

// The code is looked up without a null check; it is called only with the codes written in this
// file.
const ParamSpec& entry(std::string_view code) {
    return *findSpec(code);
}

// The index comes from the catalogue entry; a list too short for it gives an empty text.
std::string_view valueOf(const std::vector<std::string>& values, const ParamSpec& s) {
    const auto i = static_cast<std::size_t>(s.index);
    return i < values.size() ? std::string_view(values[i]) : std::string_view();
}

// The word a list text stands for. The digit-string formats arrive as decimal integers.
std::optional<std::uint16_t> listWord(const ParamSpec& s, std::string_view text) {
    // Tenths and Hundredths keep their scaling; every other format, the digit strings that
    // listText has already made decimal among them, is read as a plain integer.
    switch (s.format) {
    case ValueFormat::Tenths:
    case ValueFormat::Hundredths:
        return parseText(s.format, text);
    default:
        return parseText(ValueFormat::Integer, text);
    }
}

bool onDrive(const RegisterBlock& block, double version) {
    const ParamSpec* first = specByRegister(block.start);
    return !first || existsOnDrive(*first, version);
}

// One word of the drive, for the rules that compare against the drive's current value.
std::optional<std::uint16_t> driveWord(SerialLink& link, int station, std::uint16_t reg) {
    std::vector<std::uint16_t> words;
    if (readRegisters(link, static_cast<std::uint8_t>(station), reg, 1, words) != LinkOk)
        return std::nullopt;
    return words[0];
}

// Steps 2 to 4 of the Write command: password, running bit, the drive's version.
bool checkBeforeWrite(AppState& s, Prompter& prompter, ProjectParams& doc, int station) {
    const std::optional<bool> password = checkPasswordState(s, prompter, station);
    if (!password)
        return false;
    if (*password) {
        prompter.message(ids::StationHasPassword, {QString::number(station)});
        return false;
    }
    const std::optional<bool> running = checkRunning(s, prompter, station);
    if (!running)
        return false;
    if (*running) {
        prompter.message(ids::InverterRunning);
        return false;
    }
    return readDriveVersion(s, prompter, doc, station);
}

// Built once, before any group is sent, so every group uses the values as they stood at the start;
// a missing group gets an empty list.
std::vector<std::vector<std::string>> valueLists(const ProjectParams& doc) {
    std::vector<std::vector<std::string>> lists;
    for (int g = 0; g < kGroupCount; ++g) {
        const auto i = static_cast<std::size_t>(g);
        lists.push_back(i < doc.groups().size() ? writeValueList(doc.groups()[i], g)
                                                : std::vector<std::string>());
    }
    return lists;
}

} // namespace

std::optional<std::uint16_t> DriveTarget::readWord(std::uint16_t reg) {
    return driveWord(link_, station_, reg);
}

LinkError DriveTarget::writeBlock(std::uint16_t start, std::span<const std::uint16_t> words) {
    const LinkError e = writeRegisters(link_, static_cast<std::uint8_t>(station_), start, words);
    // Counts only the blocks the drive acknowledged; writeCommand reports this count for the group
    // that failed.
    if (e == LinkOk)
        ++blocksWritten_;
    return e;
}

std::optional<std::uint16_t> DryRunTarget::readWord(std::uint16_t reg) {
    // The newest kept block is searched first, so a register kept twice reads its last value:
    // blocks at 0x0200 holding 5 and then 7 make readWord(0x0200) return 7.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
        if (reg >= b->start && reg < b->start + b->words.size())
            return b->words[reg - b->start];
    // A register never kept falls back to the drive, or gives nothing without a link.
    if (!link_)
        return std::nullopt;
    return driveWord(*link_, station_, reg);
}

LinkError DryRunTarget::writeBlock(std::uint16_t start, std::span<const std::uint16_t> words) {
    // Every block is kept and LinkOk is returned, so a dry run never fails on a send.
    blocks_.push_back({start, {words.begin(), words.end()}});
    return LinkOk;
}

std::span<const RegisterBlock> writeBlocks(int group, int cachedRunSource) {
    if (group < 0 || group >= kGroupCount)
        return {};
    // Any run source other than 0 switches group 00 to the table that leaves 00-01 out.
    if (group == 0 && cachedRunSource != 0)
        return k00RunSource;
    return kBlocks[static_cast<std::size_t>(group)];
}

std::vector<std::string> writeValueList(const ParamGroup& group, int groupIndex) {
    const auto specs = groupSpecs(groupIndex);
    std::vector<std::string> values;
    values.reserve(group.items.size());
    for (std::size_t i = 0; i < group.items.size(); ++i) {
        const std::string& text = group.items[i].editValue;
        // Items past the catalogue's entries for the group pass through unchanged.
        values.push_back(i < specs.size() ? listText(specs[i], text) : text);
    }
    return values;
}

std::string listText(const ParamSpec& entry, std::string_view text) {
    // The same conversion as the row write and the dry run: the catalogue's, by the base.
    return transmitText(entry, text).value_or(std::string());
}

QString writeProgressText(int group, int station) {
    const std::string_view prefix = groupPrefix(group);
    QString text = QString::fromLatin1(prefix.data(), static_cast<qsizetype>(prefix.size()));
    // Unlike the read status line, this one has a space before the station label.
    text += group == kBasicGroup ? QStringLiteral("XX -- ") : QStringLiteral("-XX -- ");
    return text + resText(ids::PaneStation) + QString::number(station);
}

QString writeFailureText(int station, int group, const QString& reason) {
    QString groupText = resText(ids::WriteGroupFormat);
    // The basic group's %d becomes the letter F directly; other groups go through formatPrintf
    // with the group number.
    if (group == kBasicGroup)
        groupText.replace(QStringLiteral("%d"), QStringLiteral("F"));
    else
        groupText = formatPrintf(groupText, {QString::number(group)});
    return formatPrintf(resText(ids::StationNumFormat), {QString::number(station)}) + groupText +
           u' ' + reason;
}

bool writeGroup(AppState& state, Prompter& prompter, double driveVersion, int group,
                const std::vector<std::string>& values, int station) {
    if (group < 0 || group >= kGroupCount)
        return false;
    // Without a link the message is left in lastErrorText and no box is shown.
    if (!state.link) {
        state.lastErrorText = writeFailureText(station, group, resText(ids::CommunicationError));
        return false;
    }
    DriveTarget target(*state.link, station);
    return writeGroupTo(target, state, prompter, driveVersion, group, values, station);
}

bool writeGroupTo(GroupTarget& target, AppState& state, Prompter& prompter, double driveVersion,
                  int group, const std::vector<std::string>& values, int station) {
    // Every rule failure goes through fail, so its message lands in lastErrorText; the bare group
    // range check returns without one.
    const auto fail = [&state](const QString& text) {
        state.lastErrorText = text;
        return false;
    };
    if (group < 0 || group >= kGroupCount)
        return false;

    if (group == 0) {
        const ParamSpec& s0005 = entry("00-05");
        if (checkDistinct(s0005, valueOf(values, s0005), valueOf(values, entry("00-06"))) !=
            RuleViolation::None)
            return fail(resText(ids::Params0005And0006Same));
        // The drive's 00-02 is read before writeBlocks is called, because writeBlocks picks group
        // 00's first block by it; without a drive the cached value is used as it stands.
        if (target.asksDrive()) {
            const auto runSource = target.readWord(kRunSourceRegister);
            if (!runSource) {
                prompter.message(ids::CommunicationError);
                return fail(resText(ids::CommunicationError));
            }
            state.cachedRunSource = *runSource;
        }
    }
    if (group == 10) {
        const ParamSpec& s1000 = entry("10-00");
        if (checkDistinct(s1000, valueOf(values, s1000), valueOf(values, entry("10-01"))) !=
            RuleViolation::None)
            return fail(resText(ids::Params1000And1001Same));
    }

    // Every word of the group first: a value that fits no register word must not leave the
    // group half written, nor be sent cut to 16 bits.
    const auto blocks = writeBlocks(group, state.cachedRunSource);
    std::vector<std::vector<std::uint16_t>> words;
    for (const RegisterBlock& block : blocks) {
        std::vector<std::uint16_t>& w = words.emplace_back();
        for (int k = 0; k < block.count; ++k) {
            const ParamSpec* s = specByRegister(static_cast<std::uint16_t>(block.start + k));
            const auto word = s ? listWord(*s, valueOf(values, *s)) : std::nullopt;
            // A missing word is an error only in a block the drive has; a block skipped for the
            // version is filled with 0 and never sent.
            if (!word && onDrive(block, driveVersion))
                return fail(writeFailureText(station, group, resText(ids::BeyondRange)));
            w.push_back(word.value_or(0));
        }
    }

    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const RegisterBlock& block = blocks[b];
        // The words of a skipped block were built above but are not sent.
        if (!onDrive(block, driveVersion))
            continue;
        // 02-00 must stay below the drive's 02-01, and 02-01 not below the drive's 02-00
        // (which by then holds the value just written).
        if (group == 2 && target.asksDrive() &&
            (block.start == kNoLoadCurrentRegister || block.start == kRatedCurrentRegister)) {
            const bool noLoad = block.start == kNoLoadCurrentRegister;
            const ParamSpec& s = entry(noLoad ? "02-00" : "02-01");
            // Through a DryRunTarget this can be the word kept from the 02-00 block just before,
            // as the drive would hold it.
            const auto partner =
                target.readWord(noLoad ? kRatedCurrentRegister : kNoLoadCurrentRegister);
            if (!partner)
                return fail(resText(ids::CommunicationError));
            if (checkMotorCurrents(s, valueOf(values, s), *partner) != RuleViolation::None)
                return fail(resText(ids::Param0200Above0201));
        }
        // words[b] lines up with blocks[b] because both loops walk the same span.
        const LinkError e = target.writeBlock(block.start, words[b]);
        if (e != LinkOk)
            return fail(writeFailureText(station, group, resText(rtu::linkErrorMessage(e))));
        // After group 00's first block, which holds 00-02, the value just written (when
        // runSourceAfterWrite gives one) becomes cachedRunSource, so a later write without a drive
        // picks group 00's blocks by it.
        if (group == 0 && b == 0) {
            const ParamSpec& s0002 = entry("00-02");
            if (const auto source = runSourceAfterWrite(s0002, valueOf(values, s0002)))
                state.cachedRunSource = *source;
        }
    }
    return true;
}

bool writeCommand(TransferContext& c, ProjectParams& doc, WriteProgress* progress) {
    AppState& s = c.state;
    WriteProgress ignored;
    // A local is used when the caller passes no progress, so the code can always write through
    // done.
    WriteProgress& done = progress ? *progress : ignored;
    done = {};
    // A read or write already under way makes the command return without a message.
    if (s.reading || s.writing)
        return false;
    if (!s.connected || !s.link) {
        c.prompter.message(ids::NotConnected);
        return false;
    }
    const std::optional<int> station =
        c.stations.chooseStation(ids::DialogStationSelect, s.stations);
    if (!station)
        return false;
    if (!checkBeforeWrite(s, c.prompter, doc, *station))
        return false;
    const auto lists = valueLists(doc);

    const QString caption = resText(ids::WritingParameters);
    c.prompter.progressStart(kGroupCount);
    // writing is set only once the checks have passed, and cleared on each way out below.
    s.writing = true;
    for (int g = 0; g < kGroupCount; ++g) {
        c.prompter.progressStep(g, caption, writeProgressText(g, *station));
        // A new target for each group, so blocksWritten counts only the current group's blocks.
        DriveTarget target(*s.link, *station);
        const bool ok = writeGroupTo(target, s, c.prompter, doc.driveVersion(), g,
                                     lists[static_cast<std::size_t>(g)], *station);
        if (!ok) {
            done.blocksSent = target.blocksWritten();
            s.writing = false;
            c.prompter.progressEnd();
            // Group failures leave their text in lastErrorText without a box, so it is shown here
            // once the window is gone.
            c.prompter.messageText(s.lastErrorText);
            return false;
        }
        done.groupsWritten = g + 1;
    }
    c.prompter.progressStep(kGroupCount, caption, QString());
    doc.clearModifiedMarks();
    // The modified marks are cleared before the list is refreshed, so it shows the project as
    // written.
    c.host.refreshList();
    s.writing = false;
    c.prompter.progressEnd();
    c.prompter.message(ids::WriteSuccessful, {}, Icon::Information);
    return true;
}

bool dryRunWrite(TransferContext& c, ProjectParams& doc, int station, DryRunTarget& target,
                 double versionWithoutLink) {
    AppState& s = c.state;
    // Without a drive the caller's version decides which blocks count; with one, checkBeforeWrite
    // first reads the drive's version into doc.
    double version = versionWithoutLink;
    if (target.asksDrive()) {
        if (!checkBeforeWrite(s, c.prompter, doc, station))
            return false;
        version = doc.driveVersion();
    }
    const auto lists = valueLists(doc);
    for (int g = 0; g < kGroupCount; ++g) {
        // Unlike writeCommand there is no progress window and no writing flag, and the modified
        // marks stay as they are.
        if (!writeGroupTo(target, s, c.prompter, version, g, lists[static_cast<std::size_t>(g)],
                          station)) {
            c.prompter.messageText(s.lastErrorText);
            return false;
        }
    }
    return true;
}

} // namespace kvd
