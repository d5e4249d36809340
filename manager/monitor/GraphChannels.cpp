/*
 * Holds the ten graph channels in one table and matches them by their resource texts. It also
 * holds the checks for the channel dialog's range and time edits.
 */
#include "monitor/GraphChannels.h"

#include "core/ResourceLibrary.h"
#include "link/AppState.h"
#include "resources/StringIds.h"

namespace kvd {
namespace {

// wordOffset indexes the 11-word block; no channel uses offsets 5 and 6. Each scale goes with a
// format of as many decimals as it has: 0.01 goes with "%.2f".
constexpr GraphChannel kChannels[] = {
    {0, ids::ChannelNoDisplay, -1, 0.0, "0.0", 1},
    {1, ids::ChannelSetFrequency, 0, 0.01, "%.2f", 100},
    {2, ids::ChannelOutputFrequency, 1, 0.01, "%.2f", 100},
    {3, ids::ChannelOutputVoltage, 2, 0.1, "%.1f", 10},
    {4, ids::ChannelDcVoltage, 3, 1.0, "%.0f", 1},
    {5, ids::ChannelOutputCurrent, 4, 0.1, "%.1f", 10},
    {6, ids::ChannelPidFeedback, 7, 0.1, "%.1f", 10},
    {7, ids::ChannelPidInput, 8, 0.1, "%.1f", 10},
    {8, ids::ChannelAviInput, 9, 0.1, "%.1f", 10},
    {9, ids::ChannelAciInput, 10, 0.1, "%.1f", 10},
};

} // namespace

std::span<const GraphChannel> graphChannels() {
    return kChannels;
}

const GraphChannel* graphChannelByName(const QString& name) {
    for (const GraphChannel& c : kChannels)
        if (name.compare(resText(c.nameId), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList graphChannelNames() {
    QStringList names;
    for (const GraphChannel& c : kChannels)
        names << resText(c.nameId);
    return names;
}

bool graphChannelDrawn(const QString& name) {
    // Any name other than the no-display text counts as drawn, even a name that matches no row.
    return name.compare(resText(ids::ChannelNoDisplay), Qt::CaseInsensitive) != 0;
}

} // namespace kvd

namespace kvd {

std::optional<QString> rangeEditText(const QString& text) {
    int points = 0;
    for (QChar ch : text) {
        if (ch == u'.')
            ++points;
        else if (!ch.isDigit() || ch.unicode() > 127)
            return std::nullopt;
    }
    if (points > 1)
        return std::nullopt;
    QString kept = text;
    const qsizetype point = kept.indexOf(u'.');
    // Example: "12.345" is kept as "12.34".
    if (point >= 0 && kept.size() - point - 1 > 2)
        kept.truncate(point + 3);
    // An empty text or "." reads as 0 here and is kept.
    if (kept.toDouble() > 65535)
        return std::nullopt;
    return kept;
}

int firstCurveWithEmptyRange(const ChannelSetting (&settings)[4]) {
    for (int i = 0; i < 4; ++i)
        if (!(settings[i].lower.toDouble() < settings[i].upper.toDouble()))
            return i;
    return -1;
}

std::optional<int> timeEditValue(const QString& text) {
    if (text.isEmpty())
        return 0; // an emptied edit reads as 0, as the dialog's integer edits do
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        return std::nullopt;
    // toInt accepts "+5", and the digit loop refuses it; v < 0 refuses "-3".
    for (QChar ch : text)
        if (!ch.isDigit())
            return std::nullopt;
    return v;
}

} // namespace kvd
