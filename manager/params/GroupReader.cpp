/*
 * Reads a drive's parameter groups into the project's read values. Each group has a fixed list of
 * register blocks; GroupReader sends them in order, formats every reply word into the item the
 * catalogue maps its register to, and keeps the raw word of 13-00 as the model code. The free
 * readGroup wraps it for the project and copies the model code and the error text into AppState;
 * readAllGroups walks every group behind the progress window and stops at the first failure. The
 * version held by the project, set by readDriveVersion, decides which blocks onDrive lets through.
 */
#include "params/GroupReader.h"

#include "core/ResourceLibrary.h"
#include "link/Exchange.h"
#include "link/ModbusRtu.h"
#include "params/Catalogue.h"
#include "params/ModelTable.h"
#include "params/ParamRules.h"
#include "params/ValueText.h"
#include "resources/StringIds.h"

#include <array>

// A build error follows if the startup model code and the model table's default ever differ.
static_assert(kvd::AppState::kInitialModelCode == kvd::kDefaultModelCode,
              "a new program state starts on the model table's default model");

namespace kvd {
namespace {

using Requests = std::span<const RegisterBlock>;

// Group 00 starts at register 0x0001; its 20 words cover 0x0001 to 0x0014.
constexpr RegisterBlock k00[] = {{0x0001, 20}};
constexpr RegisterBlock k01[] = {{0x0100, 12}};
// 0x0204 is a request of its own, so onDrive can skip it alone on a drive whose software lacks it;
// 0x0709 in group 07 is split off the same way.
constexpr RegisterBlock k02[] = {{0x0200, 4}, {0x0204, 1}};
// The gaps are registers not asked for: 0x0300 to 0x0304, then 0x0306 to 0x0309, skipping 0x0305,
// 0x030A and 0x030C.
constexpr RegisterBlock k03[] = {{0x0300, 5}, {0x0306, 4}, {0x030B, 1}, {0x030D, 7}};
constexpr RegisterBlock k04[] = {{0x0400, 16}};
constexpr RegisterBlock k05[] = {{0x0500, 9}, {0x0511, 16}};
constexpr RegisterBlock k06[] = {{0x0600, 8}, {0x0610, 8}, {0x0620, 8}};
constexpr RegisterBlock k07[] = {{0x0700, 9}, {0x0709, 1}};
constexpr RegisterBlock k08[] = {{0x0800, 10}};
constexpr RegisterBlock k09[] = {{0x0900, 10}};
constexpr RegisterBlock k10[] = {{0x0A00, 23}};
constexpr RegisterBlock k11[] = {{0x0B00, 12}};
constexpr RegisterBlock k12[] = {{0x0C00, 6}};
constexpr RegisterBlock k13[] = {{0x0D00, 9}}; // 13-09 stays the project's own
constexpr RegisterBlock kF[] = {{0x0E01, 30}}; // F_31 stays the project's own

// Indexed by group number from 0 to kGroupCount - 1; the array size makes the compiler insist on
// one entry per group.
constexpr std::array<Requests, kGroupCount> kRequests{k00, k01, k02, k03, k04, k05, k06, k07,
                                                      k08, k09, k10, k11, k12, k13, kF};

// The item a register fills, when the group has it.
ParamItem* itemOf(std::vector<ParamGroup>& groups, int group, std::uint16_t reg) {
    // The catalogue decides both group and position: a register of another group, or an index past
    // the items the group holds, gives null, so its word is dropped.
    const ParamSpec* entry = specByRegister(reg);
    if (!entry || entry->group != group || static_cast<std::size_t>(group) >= groups.size())
        return nullptr;
    auto& items = groups[static_cast<std::size_t>(group)].items;
    return static_cast<std::size_t>(entry->index) < items.size()
               ? &items[static_cast<std::size_t>(entry->index)]
               : nullptr;
}

// Whether the drive's software has the parameters of a request.
bool onDrive(const RegisterBlock& request, double version) {
    // A request is judged by its first register only; a register unknown to the catalogue is
    // always asked for.
    const ParamSpec* first = specByRegister(request.start);
    return !first || existsOnDrive(*first, version);
}

QString linkMessage(LinkError e) {
    return resText(rtu::linkErrorMessage(e));
}

} // namespace

std::span<const RegisterBlock> readRequests(int group) {
    // An out-of-range group gives an empty span, so readGroup sends nothing and reports success.
    if (group < 0 || group >= kGroupCount)
        return {};
    return kRequests[static_cast<std::size_t>(group)];
}

QString readProgressText(int group, int station) {
    const std::string_view prefix = groupPrefix(group);
    QString text = QString::fromLatin1(prefix.data(), static_cast<qsizetype>(prefix.size()));
    // The basic group gets no dash between its prefix and "XX".
    text += group == kBasicGroup ? QStringLiteral("XX --") : QStringLiteral("-XX --");
    return text + resText(ids::PaneStation) + QString::number(station);
}

GroupReader::GroupReader(SerialLink& link, std::vector<ParamGroup>& groups, double driveVersion)
    : link_(link), groups_(groups), driveVersion_(driveVersion) {}

bool GroupReader::readGroup(int group, int station) {
    for (const RegisterBlock& request : readRequests(group)) {
        if (!onDrive(request, driveVersion_)) {
            // Items are still looked up register by register, so registers the catalogue lacks are
            // passed over here as well.
            for (int k = 0; k < request.count; ++k)
                if (ParamItem* item =
                        itemOf(groups_, group, static_cast<std::uint16_t>(request.start + k)))
                    item->readValue = item->editValue;
            continue;
        }
        std::vector<std::uint16_t> words;
        const LinkError e = readRegisters(link_, static_cast<std::uint8_t>(station), request.start,
                                          request.count, words);
        // Returning at the first failed request leaves the later requests unsent.
        if (e != LinkOk) {
            error_ = linkMessage(e);
            return false;
        }
        for (int k = 0; k < request.count; ++k) {
            const auto reg = static_cast<std::uint16_t>(request.start + k);
            const std::uint16_t word = words[static_cast<std::size_t>(k)];
            // 13-00 is taken from the raw word before formatting, whether or not the group holds
            // an item for it.
            if (reg == kModelRegister)
                modelCode_ = word;
            if (ParamItem* item = itemOf(groups_, group, reg))
                item->readValue = formatWord(*specByRegister(reg), word);
        }
    }
    return true;
}

bool readGroup(AppState& state, ProjectParams& params, int group, int station) {
    if (!state.link) {
        state.lastErrorText = resText(ids::CommunicationError);
        return false;
    }
    // A fresh reader for each call, so error_ and modelCode_ start empty for each group.
    GroupReader reader(*state.link, params.groups(), params.driveVersion());
    const bool ok = reader.readGroup(group, station);
    // The model code is taken even when ok is false, provided the reply that carried 13-00 arrived
    // before the failure.
    if (reader.modelCode())
        state.driveModelCode = *reader.modelCode();
    if (!ok)
        state.lastErrorText = reader.error();
    return ok;
}

bool readAllGroups(AppState& state, ProjectParams& params, Prompter& prompter, int station) {
    const QString caption = resText(ids::ReadingParameters);
    // Step g is shown before group g is read, and the final step kGroupCount marks the end; the
    // window is ended here only on failure.
    prompter.progressStart(kGroupCount);
    for (int g = 0; g < kGroupCount; ++g) {
        prompter.progressStep(g, caption, readProgressText(g, station));
        if (!readGroup(state, params, g, station)) {
            prompter.progressEnd();
            return false;
        }
    }
    prompter.progressStep(kGroupCount, caption, QString());
    return true;
}

bool readDriveVersion(AppState& state, Prompter& prompter, ProjectParams& params, int station) {
    std::vector<std::uint16_t> words;
    const LinkError e = state.link ? readRegisters(*state.link, static_cast<std::uint8_t>(station),
                                                   kVersionRegister, 1, words)
                                   : LinkCommError;
    if (e != LinkOk) {
        prompter.message(rtu::linkErrorMessage(e));
        return false;
    }
    // driveVersion converts the raw 13-01 word; the stored version then gates onDrive for later
    // reads and writes.
    params.setDriveVersion(driveVersion(words[0]));
    return true;
}

} // namespace kvd
