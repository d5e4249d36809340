// kvd record and kvd plot: the graph window's sampling and its exchange files from scripts.
#include "app/DataFolder.h"
#include "cli/Commands.h"
#include "cli/Session.h"
#include "core/ResourceLibrary.h"
#include "monitor/GraphChannels.h"
#include "monitor/GraphPicture.h"
#include "monitor/GraphSampler.h"
#include "monitor/OscillographPainter.h"
#include "reports/GraphExchange.h"
#include "reports/Workbook.h"
#include "resources/StringIds.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <thread>

namespace kvd::cli {
namespace {

// "Output Frequency:0:60" → name and range; the range is optional (0.00 to 10.00).
bool parseChannel(const QString& text, ChannelSetting& out, QString& error) {
    // A bare NAME gives one part and keeps the default range. A lone NAME:MIN (two parts), more
    // than three parts, or an unknown name all get the same error.
    const QStringList parts = text.split(u':');
    const GraphChannel* ch = graphChannelByName(parts.value(0).trimmed());
    if (!ch || parts.size() == 2 || parts.size() > 3) {
        error = QStringLiteral("%1: not a channel (NAME or NAME:MIN:MAX, NAME one of: %2)")
                    .arg(text, graphChannelNames().join(QStringLiteral(", ")));
        return false;
    }
    // The defaults are filled in first, so a channel given without a range keeps an upper of 10.00
    // and a lower of 0.00.
    out = {ch->index, resText(ch->nameId), QStringLiteral("10.00"), QStringLiteral("0.00")};
    if (parts.size() == 3) {
        // The bounds are compared as numbers, so "9:10" passes. A rangeEditText result that is
        // empty or absent is refused, and so is an equal pair such as "5:5".
        const auto lower = rangeEditText(parts[1].trimmed());
        const auto upper = rangeEditText(parts[2].trimmed());
        if (!lower || !upper || lower->isEmpty() || upper->isEmpty() ||
            !(lower->toDouble() < upper->toDouble())) {
            error = QStringLiteral("%1: the range must be MIN:MAX with 0 <= MIN < MAX <= 65535")
                        .arg(text);
            return false;
        }
        out.lower = *lower;
        out.upper = *upper;
    }
    return true;
}

// Builds one CSV line: the sample number, each curve's text at that sample, then the sample time.
// A curve with fewer texts gives an empty field through QList::value.
QString recordLine(const OscillographModel& m, std::size_t i) {
    QStringList fields{QString::number(i)};
    for (const GraphCurve& c : m.curves)
        fields << c.texts.value(static_cast<qsizetype>(i));
    fields << sampleTimeText(m.sampleTimes[i]);
    return fields.join(u',') + u'\n';
}

bool isWorkbookName(const QString& path) {
    return hasExtension(path, {"xlsx"});
}

} // namespace

// Validates every option before connecting, then samples the first station at a fixed rate. Each
// sample is either printed as it arrives or collected for a file at the end.
int runRecord(Context& c) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("unexpected operand %1").arg(c.args.operands().front()));
    // All four slots start as "no display" with index 0, so channels that are not named are still
    // set on the model.
    ChannelSetting channels[4];
    for (ChannelSetting& s : channels)
        s = {0, resText(ids::ChannelNoDisplay), QStringLiteral("10.00"), QStringLiteral("0.00")};
    // SkipEmptyParts turns "a,,b" into two names. A missing --channels gives none, which is
    // refused below.
    const QStringList names =
        c.args.value(QStringLiteral("channels")).split(u',', Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() > 4)
        return c.usage(QStringLiteral("--channels needs one to four channel names"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString error;
        if (!parseChannel(names[i], channels[i], error))
            return c.usage(error);
    }
    bool ok = false;
    const double seconds = c.args.value(QStringLiteral("seconds")).toDouble(&ok);
    // Writing !(seconds > 0) also refuses NaN. The upper bound is 86400 seconds.
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return c.usage(QStringLiteral("--seconds needs a time above 0, at most a day"));
    int interval = 100;
    if (c.args.has(QStringLiteral("interval"))) {
        interval = c.args.value(QStringLiteral("interval")).toInt(&ok);
        if (!ok || interval < 10 || interval > 60000)
            return c.usage(QStringLiteral("--interval needs 10 to 60000 milliseconds"));
    }
    const QString output = c.args.value(QStringLiteral("output"));
    const QString templatePath = findDataFile(c.programFolder, QString::fromLatin1(kGraphTemplate));
    // A workbook output needs the graph template. This is checked before connecting, so a missing
    // template costs no connection.
    if (!output.isEmpty() && isWorkbookName(output) && templatePath.isEmpty()) {
        c.prompter.message(ids::FileLostSetupAgain);
        return ExitFailed;
    }
    if (!output.isEmpty() && !hasExtension(output, {"csv", "xlsx"}))
        return c.usage(QStringLiteral("-o needs a .csv or .xlsx file name"));

    LineOptions line;
    QString stationText;
    if (const int rc = lineAndStations(c, true, line, stationText); rc != ExitOk)
        return rc;
    Session session(c.programFolder, c.prompter, c.stop);
    if (const int rc = session.connect(line, stationText); rc != ExitOk)
        return rc;
    AppState& state = session.state();
    const int station = state.stations.value(0);

    OscillographModel model;
    // All four channels are set on the model, including the unused ones.
    for (int i = 0; i < 4; ++i)
        model.setChannel(i, channels[i].name, channels[i].upper, channels[i].lower);
    GraphSampler sampler(*state.link, c.prompter);
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    // The duration is rounded to whole milliseconds. For example, 1.5 seconds at an interval of
    // 100 gives slots at 0, 100, … 1400 ms, which is 15 samples.
    const auto end = begin + std::chrono::milliseconds(std::llround(seconds * 1000));
    model.startRecording(QTime::currentTime());
    int rc = ExitOk;
    // Each slot is counted from begin, not from the moment of waking, so a slow sample does not
    // push later slots back. A slot already past makes sleep_until return at once.
    for (auto next = begin; next < end && !c.interrupted();
         next += std::chrono::milliseconds(interval)) {
        std::this_thread::sleep_until(next);
        if (!sampler.sample(model, station, QTime::currentTime())) {
            rc = ExitFailed;
            break;
        }
        // The line printed is the one for the newest sample, the last index of sampleTimes.
        if (output.isEmpty())
            printOut(recordLine(model, model.sampleTimes.size() - 1));
    }
    // With a file output, the file is still written after a failed or interrupted sampling,
    // keeping the samples so far. The sampling's rc stands unless the write fails.
    if (output.isEmpty())
        return rc;
    const bool written = isWorkbookName(output)
                             ? exportGraphWorkbook(model, templatePath, output, c.prompter)
                             : exportGraphCsv(model, output, c.prompter);
    return written ? rc : ExitFailed;
}

int runPlot(Context& c) {
    if (c.args.operands().size() != 1)
        return c.usage(QStringLiteral("expected one recording (.csv or .xlsx)"));
    const QString output = c.args.value(QStringLiteral("output"));
    if (output.isEmpty())
        return c.usage(QStringLiteral("-o FILE.png (or .bmp) is needed"));
    // The default picture is 800×450. --size replaces it only when both numbers are valid.
    QSize size(800, 450);
    if (c.args.has(QStringLiteral("size"))) {
        const QStringList wh = c.args.value(QStringLiteral("size")).split(u'x');
        bool okW = false, okH = false;
        // A missing part reads as empty, so "800x" leaves okH false and is refused.
        size = QSize(wh.value(0).toInt(&okW), wh.value(1).toInt(&okH));
        if (wh.size() != 2 || !okW || !okH || size.width() < 200 || size.height() < 150 ||
            size.width() > 10000 || size.height() > 10000)
            return c.usage(QStringLiteral("--size needs WxH, from 200x150 to 10000x10000"));
    }
    OscillographModel model;
    const QString input = c.args.operands().front();
    const GraphImportResult result = importGraph(model, input, c.prompter);
    // A file kind that is not recognised is a usage error. Any other result besides Done is a
    // plain failure.
    if (result == GraphImportResult::Ignored)
        return c.usage(QStringLiteral("%1: a recording is a .csv or .xlsx file").arg(input));
    if (result != GraphImportResult::Done)
        return ExitFailed;
    // The whole recording in the four divisions.
    double span = 0;
    for (const GraphCurve& curve : model.curves)
        if (!curve.times.empty())
            span = std::max(span, curve.times.back() - curve.times.front());
    model.timePerDivision = std::max(OscillographModel::kMinimumTimePerDivision,
                                     static_cast<int>(std::ceil(span * 1000.0 / 4.0)));

    QImage image(size, QImage::Format_RGB32);
    {
        // The painter lives in its own scope, so its destructor ends the painting before the image
        // is saved.
        QPainter p(&image);
        paintOscillograph(p, size, model);
    }
    if (!saveGraphPicture(image, output)) {
        c.prompter.message(ids::FileNotExist);
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace kvd::cli
