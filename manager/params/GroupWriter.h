// Writing a project's parameters to a drive: one group at a time in blocks of consecutive
// registers (function 0x10), and the Write command that sends all fifteen groups behind the
// progress window.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "link/ModbusRtu.h"
#include "params/Catalogue.h"
#include "params/GroupReader.h"
#include "params/ParamGroup.h"
#include "params/ProjectParams.h"
#include "params/TransferHost.h"

#include <QString>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvd {

// The write blocks of a group in the order they are sent. Group 00 starts at 00-02 instead of
// 00-01 while the drive's run command source (cachedRunSource) is not 0: 00-01 is not
// writable then. A block whose parameter needs a newer drive software (02-04, 07-09) is sent
// only to drives that have it.
std::span<const RegisterBlock> writeBlocks(int group, int cachedRunSource);

// The text a value list carries for a value of `entry`: the digit strings of 03-09, 08-00
// (binary) and 12-00 (octal) become plain decimal integers ("01101" becomes "13", "05077"
// becomes "2623"), other texts stay as they are. A text that is no digit string of its base
// ("01201", "0789") becomes an empty text, which writeGroup refuses with "Beyond the range!"
// instead of sending its decimal reading.
std::string listText(const ParamSpec& entry, std::string_view text);

// The values a group write sends, one text per item in catalogue order: the edit values as
// listText carries them.
std::vector<std::string> writeValueList(const ParamGroup& group, int groupIndex);

// Status line of the progress window while `group` is written: "03-XX -- Station Num:1".
QString writeProgressText(int group, int station);

// The message of a failed block: "Station Num 1:write parameter group 3 TimeOut!" (the basic
// group is "F").
QString writeFailureText(int station, int group, const QString& reason);

// Where a group write sends its blocks and asks for the drive's current values.
class GroupTarget {
public:
    virtual ~GroupTarget() = default;
    // One word of the drive; nothing when the exchange fails.
    virtual std::optional<std::uint16_t> readWord(std::uint16_t reg) = 0;
    // One 0x10 block.
    virtual LinkError writeBlock(std::uint16_t start, std::span<const std::uint16_t> words) = 0;
    // False where there is no drive to ask (a dry run without a line): the rules against the
    // drive's values are left out and 00-02 is taken from state.cachedRunSource.
    virtual bool asksDrive() const { return true; }
};

// The drive at `station` on the link.
class DriveTarget final : public GroupTarget {
public:
    DriveTarget(SerialLink& link, int station) : link_(link), station_(station) {}
    std::optional<std::uint16_t> readWord(std::uint16_t reg) override;
    LinkError writeBlock(std::uint16_t start, std::span<const std::uint16_t> words) override;
    int blocksWritten() const { return blocksWritten_; }

private:
    SerialLink& link_;
    int station_;
    int blocksWritten_ = 0;
};

// What a write would send, kept instead of sent. With a link the drive's values are read as
// the write reads them, and a register of a block kept earlier reads as that block set it,
// as it would on the drive after a real write.
class DryRunTarget final : public GroupTarget {
public:
    struct Block {
        std::uint16_t start;
        std::vector<std::uint16_t> words;
    };
    // `link` null: no drive to ask.
    DryRunTarget(SerialLink* link, int station) : link_(link), station_(station) {}
    std::optional<std::uint16_t> readWord(std::uint16_t reg) override;
    LinkError writeBlock(std::uint16_t start, std::span<const std::uint16_t> words) override;
    bool asksDrive() const override { return link_ != nullptr; }
    const std::vector<Block>& blocks() const { return blocks_; }

private:
    SerialLink* link_;
    int station_;
    std::vector<Block> blocks_;
};

// Writes one group from `values` (writeValueList, or the page controls of one group) to the
// station. Group 00 first checks 00-05 against 00-06 and reads the drive's 00-02 into
// state.cachedRunSource; group 10 checks 10-00 against 10-01; group 02 checks 02-00 and 02-01
// against the drive's current values before each of their blocks. A value that does not fit a
// register word fails the group before any of its blocks is sent. On failure the message is
// in state.lastErrorText; the blocks already sent stay written. Only a failed 00-02 read shows
// a message box of its own.
bool writeGroup(AppState& state, Prompter& prompter, double driveVersion, int group,
                const std::vector<std::string>& values, int station);
// The same, through `target`.
bool writeGroupTo(GroupTarget& target, AppState& state, Prompter& prompter, double driveVersion,
                  int group, const std::vector<std::string>& values, int station);

// How far a Write command got on its station.
struct WriteProgress {
    int groupsWritten = 0; // groups written completely, from 00 on in order
    int blocksSent = 0;    // blocks of the next group that reached the drive before it stopped
};

// Command 32789: dialog 192, the password and running checks, the drive's version, then all
// groups. The modified marks are cleared only after every group has been written.
bool writeCommand(TransferContext& context, ProjectParams& doc, WriteProgress* progress = nullptr);

// What the Write command would send to `station`, kept in `target` instead of sent: with a
// link the same checks before the groups (password, running bit, version), then the same
// rules and blocks group by group, ending where the write would end with the same message.
// Without a link the checks that ask the drive are left out and the blocks are those of a
// drive of version `versionWithoutLink`.
bool dryRunWrite(TransferContext& context, ProjectParams& doc, int station, DryRunTarget& target,
                 double versionWithoutLink);

} // namespace kvd
