// Reading a drive's parameters into the project: one group at a time over the link, all
// fifteen groups behind the progress window, and the drive's software version.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "link/SerialLink.h"
#include "params/ParamGroup.h"
#include "params/ProjectParams.h"
#include "params/TransferHost.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kvd {

// 13-00 (the drive's model code) and 13-01 (its software version).
inline constexpr std::uint16_t kModelRegister = 0x0D00;
inline constexpr std::uint16_t kVersionRegister = 0x0D01;

// A run of consecutive registers that one request carries.
struct RegisterBlock {
    std::uint16_t start;
    int count;
};

// The read requests of a group in the order they are sent. A request whose parameters
// need a newer drive software (02-04, 07-09) is sent only to drives that have them.
std::span<const RegisterBlock> readRequests(int group);

// Status line of the progress window while `group` is read: "03-XX --Station Num:1".
QString readProgressText(int group, int station);

// Reads groups of one station over `link` into the read values of `groups`: the document's
// own groups, or a copy that a worker thread fills apart from the document.
class GroupReader {
public:
    GroupReader(SerialLink& link, std::vector<ParamGroup>& groups, double driveVersion);

    // Sends the group's requests in order and formats each reply word into the read value
    // of its item. Items of requests before a failing one keep their new values. A
    // parameter the drive's software lacks is not asked for; its read value becomes its
    // edit value so that it shows no difference and survives the copy into the project.
    bool readGroup(int group, int station);

    // The message text of the last failure: the link's message, or "Communication error!"
    // for a reply with the wrong function byte.
    const QString& error() const { return error_; }
    // The raw word of 13-00 once group 13 has been read.
    std::optional<int> modelCode() const { return modelCode_; }

private:
    SerialLink& link_;
    std::vector<ParamGroup>& groups_;
    double driveVersion_;
    QString error_;
    std::optional<int> modelCode_;
};

// readGroup on the project: 13-00 sets state.driveModelCode; a failure leaves its message in
// state.lastErrorText and shows nothing.
bool readGroup(AppState& state, ProjectParams& params, int group, int station);

// Groups 00 to 13 and F_ in order behind the progress window (range 0 to 15, the caption
// "Read Inverter function parameter...," and one status line per group). A failure hides the
// window and leaves the failing group's message in state.lastErrorText.
bool readAllGroups(AppState& state, ProjectParams& params, Prompter& prompter, int station);

// Reads 13-01 of the station into the document's driveVersion. A failure shows its message.
bool readDriveVersion(AppState& state, Prompter& prompter, ProjectParams& params, int station);

} // namespace kvd
