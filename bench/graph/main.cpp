// kvd-bench-graph [--size WxH] [--rounds N]
// Times the oscillograph's drawing as the recording window does it: the plot every 10 ms
// (timer 2) and the whole control after every sample (10 a second), with four curves of
// 600 samples (the default 60 s window) and of 12 000 (a 20-minute window). Prints
// milliseconds per redraw and the share of one core that one second of recording costs.
// Runs on the offscreen platform; needs no display.
#include "core/ResourceLibrary.h"
#include "monitor/OscillographPainter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kvd;
using Clock = std::chrono::steady_clock;

namespace {

OscillographModel recording(int samples, int timePerDivision) {
    OscillographModel m;
    const char* names[] = {"Set Frequency", "Output Frequency", "Output Voltage", "Output Current"};
    for (int i = 0; i < 4; ++i)
        m.setChannel(i, QString::fromLatin1(names[i]), "100.00", "0.00");
    m.timePerDivision = timePerDivision;
    m.startRecording(QTime(8, 0));
    const double t0 = secondsOfDay(QTime(8, 0));
    for (int k = 0; k < samples; ++k) {
        std::array<GraphReading, 4> r;
        for (int i = 0; i < 4; ++i)
            r[static_cast<std::size_t>(i)].value = 50 + 45 * std::sin(k / (20.0 + 7 * i));
        m.plotReadings(t0 + k / 10.0, r);
    }
    return m;
}

template <class F> double msPerCall(int rounds, F&& f) {
    const auto start = Clock::now();
    for (int k = 0; k < rounds; ++k)
        f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ResourceLibrary::instance().load(QCoreApplication::applicationDirPath());
    QSize size(670, 290); // the control in a window of the dialog's size
    int rounds = 300;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--size") == 0)
            std::sscanf(argv[k + 1], "%dx%d", &size.rwidth(), &size.rheight());
        else if (std::strcmp(argv[k], "--rounds") == 0)
            rounds = std::atoi(argv[k + 1]);
    }
    std::printf("control %dx%d, %d rounds each\n", size.width(), size.height(), rounds);
    std::printf("%-16s %8s %9s %9s %9s %14s %14s\n", "window", "samples", "plot ms", "full ms",
                "curves ms", "core, still", "core, cursor");
    struct Case {
        const char* name;
        int samples;
        int timePerDivision;
    };
    const Case cases[] = {{"60 s (default)", 600, 15000}, {"20 min", 12000, 300000}};
    QImage image(size, QImage::Format_RGB32);
    for (const Case& c : cases) {
        const OscillographModel m = recording(c.samples + 1, c.timePerDivision);
        const OscillographGeometry g(size);
        const OscillographOverlay cursor{QPoint(g.plot.left + g.plot.width() / 2, g.plot.top + 30),
                                         ZoomArrow::None};
        // Timer 2 with the cursor moving: the plot as the last sample left it, and the cursor.
        QImage base(g.plot.toQRect().size(), QImage::Format_RGB32);
        {
            QPainter p(&image);
            paintPlot(p, g, m, {});
            base = image.copy(g.plot.toQRect());
        }
        const double plot = msPerCall(rounds, [&] {
            QPainter p(&image);
            p.drawImage(g.plot.left, g.plot.top, base);
            paintCursor(p, g, m, cursor);
        });
        const double full = msPerCall(rounds / 3 + 1, [&] {
            QPainter p(&image);
            paintOscillograph(p, size, m, cursor);
        });
        std::vector<QPoint> pts;
        const double points = msPerCall(rounds, [&] {
            for (const GraphCurve& curve : m.curves)
                curvePoints(curve, g, m.windowSeconds(), pts);
        });
        // A recording second: the whole control after each of the 10 samples; the plot alone
        // on the other 90 ticks of timer 2, but only while the cursor moves over the plot
        // (otherwise the picture has not changed and the tick draws nothing).
        const double still = 10 * full / 1000.0 * 100.0;
        const double moving = (10 * full + 90 * plot) / 1000.0 * 100.0;
        std::printf("%-16s %8d %9.3f %9.3f %9.3f %13.1f%% %13.1f%%\n", c.name, c.samples, plot,
                    full, points, still, moving);
    }
    return 0;
}
