// kvd-bench-monitor: what polling a drive costs the program.
//
// 1. One status round (the Status page's 0x2520 n 8 and the Terminal page's 0x2522 n 1, each
//    a paced exchange) against the drive simulator on a pseudo-terminal, split into the 10 ms
//    pacing, the exchange itself, and the decoding and drawing of the page.
// 2. The status monitor (both pages started, 400 ms) and the control panel (100 ms) open
//    together on the offscreen platform for a few seconds: the main thread's CPU time per
//    second, and what is left of it after the exchanges' own share (measured apart).
//
// Only a pseudo-terminal: nothing leaves the machine. Prints figures; it is not a test.
#include "Simulator.h"
#include "core/ResourceLibrary.h"
#include "link/Exchange.h"
#include "monitor/MonitorPoll.h"
#include "monitor/ui/MonitorControlDlg.h"
#include "monitor/ui/MonitorStatusDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady_clock span to fractional milliseconds, so sub-millisecond exchanges keep their
// fraction.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time the calling thread has used so far, in milliseconds. Waiting on the pseudo-terminal
// does not add to it, so a difference of two readings is work, not wall time. Example: 2 s and
// 500000 ns read as 2000.5 ms.
double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Stats {
    double median = 0;
    double p95 = 0;
};
// Sorts a copy and picks by index: the median is element size/2, and the 95th percentile is
// element size*95/100, kept below size. With the default 100 rounds these are elements 50 and 95;
// with the minimum of 10 they are 5 and 9.
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// Every message goes to stderr and counts as a failed poll; every question is answered Cancel.
class NullPrompter : public kvd::Prompter {
public:
    void message(int id, const QStringList&, kvd::Icon) override {
        std::fprintf(stderr, "message %d\n", id);
        ++failures;
    }
    void messageText(const QString& t, kvd::Icon) override {
        std::fprintf(stderr, "%s\n", qPrintable(t));
        ++failures;
    }
    kvd::Answer ask(int, kvd::Buttons, const QStringList&, kvd::Icon) override {
        return kvd::Answer::Cancel;
    }
    // Read at the end: any nonzero count is reported and makes the exit status 1.
    int failures = 0;
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 100;
    int seconds = 5;
    int baud = 0;
    // At least 10 rounds and 1 second are enforced, and a baud of 0 leaves the simulator answering
    // at once. An unknown argument, or a flag without its value, prints the usage and exits with
    // 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(10, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--baud") && i + 1 < argc)
            baud = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: kvd-bench-monitor [--rounds N] [--seconds S] [--baud B]\n"
                         "  --baud B  the simulator paces its replies at B baud (default: at "
                         "once)\n");
            return 2;
        }
    }
    // Set before QApplication is built, because the platform plugin is chosen then; a platform
    // already named in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!kvd::ResourceLibrary::instance().load(QStringLiteral(KVD_BIN_DIR))) {
        std::fprintf(stderr, "kvd-bench-monitor: no resource library in %s\n", KVD_BIN_DIR);
        return 1;
    }

    kvd::sim::Options o;
    o.baud = baud;
    kvd::sim::Simulator sim(o);
    if (!sim.startPty()) {
        std::fprintf(stderr, "kvd-bench-monitor: the simulator did not start\n");
        return 1;
    }
    kvd::AppState state;
    kvd::SerialLink& link = state.ensureLink();
    // The link runs at the simulator's pacing rate, or at 19200 when the simulator answers at
    // once.
    if (!link.InitComm(sim.devicePath(), baud ? baud : 19200, 8, 0, 1.0f, 2048, 2048)) {
        std::fprintf(stderr, "kvd-bench-monitor: cannot open %s\n", sim.devicePath().c_str());
        return 1;
    }
    state.connected = true;
    state.stations = {1};
    // The motor runs, so the page has values to draw.
    sim.station(1).setRegister(kvd::runtime::FrequencyCommand, 3000);
    std::vector<std::uint16_t> w;
    kvd::writeRegister(link, 1, kvd::runtime::CommandWord, 1);
    NullPrompter prompter;

    // 1. One status round, three ways.
    std::vector<double> direct, paced, cpuPerExchange;
    kvd::StatusPoll status(state, prompter);
    kvd::TerminalPoll terminal(state, prompter);
    // Each round times the same two reads twice: once straight through readRegisters, and once
    // through the pollers. The gap between the two medians is what the pacing adds. The pollers'
    // thread CPU is halved to give the cost of one exchange.
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        kvd::readRegisters(link, 1, kvd::runtime::StatusWord, 8, w);
        kvd::readRegisters(link, 1, kvd::runtime::TerminalWord, 1, w);
        direct.push_back(ms(Clock::now() - t0));
        t0 = Clock::now();
        const double cpu0 = threadCpuMs();
        status.poll(1);
        terminal.poll(1);
        cpuPerExchange.push_back((threadCpuMs() - cpu0) / 2);
        paced.push_back(ms(Clock::now() - t0));
    }
    kvd::CMonitorStatusDlg monitor(state, prompter);
    kvd::CStatusPage& page = *monitor.statusPage();
    monitor.start();
    // The page draws into an offscreen image of its own size, so the loop below measures decoding
    // and painting without touching the link.
    QImage canvas(page.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> decodeDraw;
    const std::uint16_t block[] = {0x0005, 0, 0, 3000, 1234, 2205, 311, 57};
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        page.poller().setStatus(kvd::decodeStatusBlock(block));
        page.render(&canvas);
        decodeDraw.push_back(ms(Clock::now() - t0));
    }
    monitor.stop();
    const Stats d = stats(direct), p = stats(paced), dd = stats(decodeDraw);
    std::printf("One status round (0x2520 n 8 + 0x2522 n 1), %d rounds, simulator %s:\n", rounds,
                baud ? qPrintable(QStringLiteral("at %1 baud").arg(baud)) : "answering at once");
    std::printf("  %-34s median %7.2f ms   95%% %7.2f ms\n", "whole round, paced (as polled)",
                p.median, p.p95);
    // This is a difference of medians, not the median of the per-round differences.
    std::printf("  %-34s median %7.2f ms\n", "  pacing (paced - direct)", p.median - d.median);
    std::printf("  %-34s median %7.2f ms   95%% %7.2f ms\n", "  the two exchanges (direct)",
                d.median, d.p95);
    std::printf("  %-34s median %7.3f ms   95%% %7.3f ms\n", "  decode + draw the Status page",
                dd.median, dd.p95);
    const double exchangeCpu = stats(cpuPerExchange).median;
    std::printf("  %-34s median %7.3f ms\n", "  CPU of one paced exchange", exchangeCpu);

    // 2. Both windows open and polling, with the event loop running.
    kvd::CMonitorStatusDlg openMonitor(state, prompter);
    kvd::CMonitorControlDlg openPanel(state, prompter);
    openMonitor.show();
    openPanel.show();
    openMonitor.start();
    // The CPU count starts after the windows are shown and polling has started, so only the
    // event-loop run is measured.
    const double cpu0 = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    // Cleared just before the loop, so requestCount holds only the exchanges made while both
    // windows were open.
    sim.station(1).resetCounters();
    app.exec();
    const double wallMs = static_cast<double>(wall.elapsed());
    const double cpu = threadCpuMs() - cpu0;
    const auto exchanges = static_cast<double>(sim.station(1).requestCount());
    // CPU milliseconds per wall second. A fully busy core gives 1000 ms per second, so dividing by
    // 10 yields percent. Example: 15 ms in each second is 1.5 % of a core.
    const double perSecond = cpu / (wallMs / 1000.0);
    // An estimate: the count of exchanges times the CPU that one paced exchange cost in part 1,
    // spread over the run. Example: 50 exchanges in 5 s at 0.2 ms each give 2 ms per second.
    const double exchangeShare = exchanges * exchangeCpu / (wallMs / 1000.0);
    std::printf("\nStatus monitor (both pages started) and control panel open for %.1f s:\n",
                wallMs / 1000.0);
    std::printf("  exchanges                          %.0f (%.1f per second)\n", exchanges,
                exchanges / (wallMs / 1000.0));
    std::printf("  main thread CPU                    %.1f ms per second (%.2f %% of a core)\n",
                perSecond, perSecond / 10.0);
    std::printf("  of it the exchanges (est.)         %.1f ms per second\n", exchangeShare);
    std::printf("  the rest: timers, decode, paint    %.1f ms per second (%.2f %% of a core; "
                "target under 2 %%)\n",
                perSecond - exchangeShare, (perSecond - exchangeShare) / 10.0);
    if (prompter.failures)
        std::printf("  (%d failed polls: see the messages above)\n", prompter.failures);
    return prompter.failures ? 1 : 0;
}
