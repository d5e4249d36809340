/*
 * Keeps the oscillograph's data apart from any window: each curve's range and scale, the plotted
 * samples cut to the time window, the texts of every sample and the extremes seen. A live sample
 * goes through noteReadings, which records texts and extremes, then plotReadings, which appends
 * the scaled point and trims. An import uses clearData and appendRecord instead, with no trim.
 * Times are seconds of the day continued past midnight, and the free functions turn them to and
 * from text and decode a monitor block.
 */
#include "monitor/OscillographModel.h"

#include "link/AppState.h"
#include "monitor/GraphChannels.h"

#include <algorithm>
#include <cmath>

namespace kvd {

bool GraphCurve::drawn() const {
    return graphChannelDrawn(name);
}

OscillographModel::OscillographModel() {
    for (int i = 0; i < kCurves; ++i)
        setChannel(i, graphChannelNames().value(0), QStringLiteral("10.00"),
                   QStringLiteral("0.00"));
}

void OscillographModel::setChannel(int curve, const QString& name, const QString& upper,
                                   const QString& lower) {
    GraphCurve& c = curves[static_cast<std::size_t>(curve)];
    c.name = name;
    c.upperText = upper;
    c.lowerText = lower;
    const double maximum = upper.toDouble();
    c.minimum = lower.toDouble();
    // A file can carry an empty range; the dialog never lets one through.
    c.factor = maximum != c.minimum ? 1000.0 / (maximum - c.minimum) : 0.0;
    const GraphChannel* ch = graphChannelByName(name);
    // A name that is not found, or a channel with index 0, keeps unitScale 1.
    c.unitScale = ch && ch->index != 0 ? ch->scale : 1.0;
}

void OscillographModel::setChannels(const ChannelSetting (&settings)[kCurves]) {
    for (int i = 0; i < kCurves; ++i) {
        const ChannelSetting& s = settings[i];
        // A state that never held a project has no name yet: that is the default curve.
        setChannel(i, s.name.isEmpty() ? graphChannelNames().value(0) : s.name,
                   s.upper.isEmpty() ? QStringLiteral("10.00") : s.upper,
                   s.lower.isEmpty() ? QStringLiteral("0.00") : s.lower);
    }
}

void OscillographModel::clearData() {
    for (GraphCurve& c : curves) {
        c.times.clear();
        c.values.clear();
        c.texts.clear();
        c.latest = 0;
    }
    sampleTimes.clear();
}

void OscillographModel::startRecording(const QTime& now) {
    startTime = now;
    clearData();
    running = true;
    firstSamplePending = true;
}

void OscillographModel::noteReadings(double time, const std::array<GraphReading, kCurves>& r) {
    for (int i = 0; i < kCurves; ++i) {
        GraphCurve& c = curves[static_cast<std::size_t>(i)];
        c.texts.append(r[static_cast<std::size_t>(i)].text);
        const std::int64_t raw = r[static_cast<std::size_t>(i)].raw;
        // The first sample overwrites any minRaw left from before, while maxRaw is only ever
        // raised.
        if (firstSamplePending || raw < c.minRaw)
            c.minRaw = raw;
        if (raw > c.maxRaw)
            c.maxRaw = raw;
    }
    sampleTimes.push_back(time);
    // Cleared only after all curves are noted, so every curve's first sample resets its minimum.
    firstSamplePending = false;
}

void OscillographModel::trim(GraphCurve& c) const {
    // Sample times are sums of fractions: a sample exactly one window old stays.
    const double limit = windowSeconds() + 1e-6;
    // At least one point stays. With 15000 ms per division the limit is 60.000001 s, so times 0 to
    // 61 drop the 0.
    while (c.times.size() > 1 && c.times.back() - c.times.front() > limit) {
        c.times.pop_front();
        c.values.pop_front();
    }
}

void OscillographModel::plotReadings(double time, const std::array<GraphReading, kCurves>& r) {
    for (int i = 0; i < kCurves; ++i) {
        GraphCurve& c = curves[static_cast<std::size_t>(i)];
        const double real = r[static_cast<std::size_t>(i)].value;
        c.times.push_back(time);
        // Values outside the range are kept and fall outside 0 to 1000.
        c.values.push_back((real - c.minimum) * c.factor);
        c.latest = real;
        trim(c);
    }
}

void OscillographModel::appendRecord(double time, const std::array<QString, kCurves>& texts) {
    for (int i = 0; i < kCurves; ++i) {
        GraphCurve& c = curves[static_cast<std::size_t>(i)];
        const QString& text = texts[static_cast<std::size_t>(i)];
        // Text that does not parse reads as 0.
        const double real = text.toDouble();
        c.texts.append(text);
        c.times.push_back(time);
        c.values.push_back((real - c.minimum) * c.factor);
        c.latest = real;
    }
    sampleTimes.push_back(time);
}

double OscillographModel::continuedTime(double secondsOfDay) const {
    if (sampleTimes.empty())
        return secondsOfDay;
    double t = secondsOfDay;
    // A step back of more than half a day is the clock passing midnight.
    while (t < sampleTimes.back() - 43200)
        t += 86400;
    return t;
}

double OscillographModel::newestTime() const {
    // Starting from the start time means that with no samples the newest time is the start.
    double newest = secondsOfDay(startTime);
    for (const GraphCurve& c : curves)
        if (!c.times.empty())
            newest = std::max(newest, c.times.back());
    return newest;
}

bool OscillographModel::spanExceedsWindow() const {
    for (const GraphCurve& c : curves)
        if (!c.times.empty() && c.times.back() - secondsOfDay(startTime) > windowSeconds())
            return true;
    return false;
}

void OscillographModel::zoomIn() {
    // 3000 steps to 2000, then 1000, then stays at 1000.
    timePerDivision = std::max(kMinimumTimePerDivision, timePerDivision - kZoomStep);
}

std::optional<int> OscillographModel::timePerDivisionFor(int minutes, int seconds) {
    if (minutes == 0 && seconds == 0)
        return std::nullopt;
    // A day is the longest span a time of day can show; larger entries would overflow.
    const long long span = (static_cast<long long>(minutes) * 60 + seconds) * 1000;
    // 1 minute 30 seconds is 90000 ms, giving 22500 per division; the cap gives 21600000.
    return static_cast<int>(std::min(span, 24LL * 3600 * 1000) / 4);
}

double secondsOfDay(const QTime& t) {
    return t.hour() * 3600 + t.minute() * 60 + t.second() + t.msec() / 1000.0;
}

QString axisTimeText(const QTime& t) {
    return QString::asprintf("%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
}

QString sampleTimeText(double seconds) {
    const QString printed = QString::asprintf("%.2f", seconds);
    const auto whole = static_cast<long long>(std::floor(seconds));
    // Continued times reach past a day; one day is taken off, so 90000 s shows hour 1.
    long long hours = whole / 3600;
    if (hours > 23)
        hours -= 24;
    const int minutes = static_cast<int>(whole % 3600 / 60);
    const int secs = static_cast<int>(whole % 60);
    // The hundredths come from the printed seconds, so 59.999 stays on its own second.
    return QString::asprintf("%lld:%02d:%02d", hours, minutes, secs) + printed.right(3);
}

std::optional<double> parseSampleTime(const QString& text) {
    const qsizetype first = text.indexOf(u':');
    const qsizetype last = text.lastIndexOf(u':');
    // Needs a non-empty hour part and two distinct colons.
    if (first <= 0 || last == first)
        return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const int hours = text.left(first).trimmed().toInt(&okH);
    // Minutes are the two characters after the first colon, seconds up to five after the last:
    // "1:02:03.45" gives 3723.45.
    const int minutes = text.mid(first + 1, 2).toInt(&okM);
    const double seconds = text.mid(last + 1, 5).toDouble(&okS);
    if (!okH || !okM || !okS || hours < 0 || minutes < 0 || seconds < 0 || !std::isfinite(seconds))
        return std::nullopt;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::array<GraphReading, OscillographModel::kCurves>
decodeGraphBlock(const std::array<QString, OscillographModel::kCurves>& names,
                 const std::uint16_t* words) {
    std::array<GraphReading, OscillographModel::kCurves> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const GraphChannel* ch = graphChannelByName(names[i]);
        if (!ch)
            continue; // an unknown name reads 0 with no text
        if (ch->wordOffset < 0) {
            // A channel with no word shows its format text as it stands, with value and raw 0.
            out[i].text = QString::fromLatin1(ch->format);
            continue;
        }
        // `words` must reach the highest wordOffset among the named channels.
        const std::uint16_t word = words[ch->wordOffset];
        out[i].raw = word;
        out[i].value = word * ch->scale;
        // The channel's format is applied to the scaled value, not to the raw word.
        out[i].text = QString::asprintf(ch->format, out[i].value);
    }
    return out;
}

} // namespace kvd
