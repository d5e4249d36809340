// The quantities a graph curve can show: all from the monitor block at 0x2523, one table that
// the sampling, the channel dialog and the exchange walk.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

namespace kvd {

struct GraphChannel {
    int index;          // position in the channel list (0: no display)
    int nameId;         // string id of the name
    int wordOffset;     // word within the 11-word block from 0x2523; -1 for none
    double scale;       // real value = raw word × scale
    const char* format; // sample text
    int unitsPerValue;  // minimum and maximum compare raw × this / … : 1, 10 or 100
};

// The ten channels, in list order; index 0 is "No display".
std::span<const GraphChannel> graphChannels();

// The channel whose name (the resource text) matches `name` without regard to case, or null:
// the dialog's first item reads "No Display" and must still mean channel 0.
const GraphChannel* graphChannelByName(const QString& name);

// The channel names in list order (resource texts).
QStringList graphChannelNames();

// True when a curve with this channel name is drawn.
bool graphChannelDrawn(const QString& name);

constexpr std::uint16_t kGraphBlockStart = 0x2523;
constexpr int kGraphBlockWords = 11;

} // namespace kvd

namespace kvd {

struct ChannelSetting;

// An edit of a range limit in the channel dialog: digits and one "." only, at most two digits
// after the point (a third is cut off), up to 65535. The text to keep, or nothing when the
// edit is refused and the previous text stays.
std::optional<QString> rangeEditText(const QString& text);

// The first curve (0–3) whose minimum is not below its maximum, or -1.
int firstCurveWithEmptyRange(const ChannelSetting (&settings)[4]);

// A whole number in a time edit; nothing when the text is not one.
std::optional<int> timeEditValue(const QString& text);

} // namespace kvd
