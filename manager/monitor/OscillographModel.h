// What the oscillograph shows, without a window: per curve the samples in the time window
// (times and values scaled to 0…1000), the sample texts since Start, the minimum and maximum
// seen, and the time scale. The view paints from it, the sampling and the file exchange fill it.
#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace kvd {

struct ChannelSetting;

// One curve's reading of one sample, decoded from the monitor block.
struct GraphReading {
    double value = 0;     // real value in the channel's unit
    QString text;         // sample text ("12.34"; empty for an unknown channel)
    std::int64_t raw = 0; // value in the channel's smallest unit, for the minimum and maximum
};

struct GraphCurve {
    QString name;
    QString upperText = QStringLiteral("10.00");
    QString lowerText = QStringLiteral("0.00");
    double minimum = 0;        // range minimum (real)
    double factor = 100;       // scaled = (real − minimum) × factor; 0 for an empty range
    std::deque<double> times;  // seconds of the day, oldest first
    std::deque<double> values; // scaled 0…1000 (may leave the range)
    QStringList texts;         // every sample since Start (or every imported record)
    std::int64_t minRaw = 0;
    std::int64_t maxRaw = 0;
    double unitScale = 1; // real = raw × unitScale, for showing the minimum and maximum
    double latest = 0;    // real value of the latest sample

    bool drawn() const;
    double realOf(double scaled) const { return factor != 0 ? scaled / factor + minimum : minimum; }
    double minimumSeen() const { return static_cast<double>(minRaw) * unitScale; }
    double maximumSeen() const { return static_cast<double>(maxRaw) * unitScale; }
};

class OscillographModel {
public:
    static constexpr int kCurves = 4;
    static constexpr int kDefaultTimePerDivision = 15000; // ms
    static constexpr int kMinimumTimePerDivision = 1000;
    static constexpr int kZoomStep = 1000;

    OscillographModel(); // every curve "No display", 0.00 to 10.00

    std::array<GraphCurve, kCurves> curves;
    // The time of every sample since Start (or every imported record), paired by position
    // with each curve's texts: what an export writes.
    std::deque<double> sampleTimes;
    int timePerDivision = kDefaultTimePerDivision;
    QTime startTime{0, 0};
    bool running = false;
    bool firstSamplePending = false;

    // Channel name and range; recomputes the scale factor. Samples already taken keep the
    // scale they were taken with.
    void setChannel(int curve, const QString& name, const QString& upper, const QString& lower);
    void setChannels(const ChannelSetting (&settings)[kCurves]);

    // Start: a new start time, every list emptied, the latest values 0. The maximum seen is
    // kept (it starts at 0 with the window); the first sample sets the minimum.
    void startRecording(const QTime& now);
    // Every list emptied, for an import.
    void clearData();

    // Steps of one sample: first the readings (texts, minimum and maximum), then, once the
    // reply has passed its last check, the point in the drawing lists.
    void noteReadings(double time, const std::array<GraphReading, kCurves>& readings);
    void plotReadings(double time, const std::array<GraphReading, kCurves>& readings);

    // A time of day as the next sample's time: past midnight it counts on from the previous
    // sample (86 400 s and up) so that the curves and the window run on.
    double continuedTime(double secondsOfDay) const;

    // One imported record: texts, values and time, not cut to the window.
    void appendRecord(double time, const std::array<QString, kCurves>& texts);

    // 4 × time per division, in seconds: what the plot spans and the lists keep.
    double windowSeconds() const { return 4.0 * timePerDivision / 1000.0; }
    // The recording is longer than the window: the time axis scrolls with the newest sample.
    bool spanExceedsWindow() const;
    double newestTime() const;

    // Zoom arrows: one step wider, or narrower but not below the minimum.
    void zoomOut() { timePerDivision += kZoomStep; }
    void zoomIn();
    // Time per division for a span of minutes and seconds (integer division); nothing when
    // both are 0.
    static std::optional<int> timePerDivisionFor(int minutes, int seconds);

private:
    void trim(GraphCurve& c) const;
};

// Seconds of the day of a local time.
double secondsOfDay(const QTime& t);
// "HH:MM:SS.mmm" of the time axis.
QString axisTimeText(const QTime& t);
// Export text of a sample time: 3723.45 → "1:02:03.45" (hours without a leading zero).
QString sampleTimeText(double seconds);
// Reads a sample time text back into seconds of the day; nothing when it does not parse.
std::optional<double> parseSampleTime(const QString& text);
// The decoded readings of one monitor block for the four curves' channel names.
std::array<GraphReading, OscillographModel::kCurves>
decodeGraphBlock(const std::array<QString, OscillographModel::kCurves>& names,
                 const std::uint16_t* words);

} // namespace kvd
