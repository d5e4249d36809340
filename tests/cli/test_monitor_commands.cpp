// kvd status, run, stop, fwd, rev, abnormal, reset, jog and freq run as a program against the
// drive simulator on a pseudo-terminal: the frames they send, what the drive does after
// them, their output and their exit statuses.
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "link/ModbusRtu.h"
#include "resources/StringIds.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

using namespace kvd;

namespace {

// Creates the single QCoreApplication and loads the resource library once for the whole run, so
// text() and the lookups in every test see the loaded strings.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QCoreApplication keeps a reference to argc and to the argv array, which
        // must stay valid for the application's whole lifetime.
        static int argc = 1;
        static char name[] = "test_monitor_commands";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        // Loads from the build's program folder; a failure here fails the environment's setup.
        ASSERT_TRUE(ResourceLibrary::instance().load(QStringLiteral(KVD_BIN_DIR)));
    }
    // Destroys the application once gtest has run all the tests.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};
// gtest takes ownership of the environment; the constant only makes the registration happen at
// static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

using Frame = std::vector<std::uint8_t>;

// Appends the Modbus RTU CRC so that expected frames compare byte for byte with the logged ones.
Frame withCrc(Frame f) {
    rtu::appendCrc(f);
    return f;
}

struct Outcome {
    // Stays -1 when the process times out or does not exit normally.
    int status = -1;
    QString out;
    QString err;
};

// Collects the request frames the simulator traces from its own thread and hands them to the test
// thread under the mutex.
class FrameLog {
public:
    void add(std::string_view line) {
        // Only lines beginning "rx " are received frames; all other trace lines are dropped.
        if (!line.starts_with("rx "))
            return;
        std::istringstream in{std::string(line.substr(3))};
        Frame f;
        unsigned x = 0;
        // Reads hex bytes until the stream fails, so "rx 01 03 25" becomes {0x01, 0x03, 0x25}.
        while (in >> std::hex >> x)
            f.push_back(static_cast<std::uint8_t>(x));
        std::lock_guard lock(mu_);
        frames_.push_back(std::move(f));
    }
    std::vector<Frame> take() {
        std::lock_guard lock(mu_);
        // Returns everything logged so far and empties the log, so each call sees only the frames
        // that came since the previous call.
        return std::exchange(frames_, {});
    }
    // The frames from the first request to a run-time register (0x25xx, after the connect's
    // probing) on.
    std::vector<Frame> takeRuntime() {
        std::vector<Frame> all = take();
        std::vector<Frame> out;
        // Bytes 2 and 3 are the register's high and low byte, after the station and the function
        // code. Once one frame qualifies, every later frame is kept. A function 0x03 read of
        // 0x000C also starts the run, because freq reads there before it writes. A frame to 0x252F
        // never starts it.
        for (const Frame& f : all)
            if (!out.empty() || (f.size() > 3 && f[2] == 0x25 && f[3] != 0x2F) ||
                (f.size() > 3 && f[1] == 0x03 && f[2] == 0x00 && f[3] == 0x0C))
                out.push_back(f);
        return out;
    }
    std::size_t size() {
        std::lock_guard lock(mu_);
        return frames_.size();
    }

private:
    std::mutex mu_;
    std::vector<Frame> frames_;
};

QString text(int id) {
    return ResourceLibrary::instance().string(id);
}

class MonitorCli : public ::testing::Test {
protected:
    // Stops the simulator only in tests that started one.
    void TearDown() override {
        if (line)
            line->stop();
    }

    void startLine() {
        sim::Options o;
        // Captures the shared_ptr by value, so the log outlives any trace callback still running
        // on the simulator.
        o.trace = [log = log](std::string_view l) { log->add(l); };
        line = std::make_unique<sim::Simulator>(o);
        ASSERT_TRUE(line->startPty());
        // The pty's device path is what each kvd run is given with --port.
        port = QString::fromStdString(line->devicePath());
    }
    sim::StationControl station() { return line->station(1); }

    // Appends the port, station 1 and the count of the answer timeout to the command's own
    // arguments.
    QStringList onLine(QStringList args) const {
        return args << QStringLiteral("--port") << port << QStringLiteral("--station")
                    << QStringLiteral("1") << QStringLiteral("--timeout")
                    << QString::number(kvdtest::kAnswerTimeout.count());
    }
    void start(QProcess& p, const QStringList& args) const {
        p.start(QStringLiteral(KVD_EXE), args);
    }
    static Outcome finished(QProcess& p) {
        Outcome r;
        // Waits up to 60 s; on a timeout the Outcome keeps status -1 and empty output.
        if (!p.waitForFinished(60000))
            return r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Outcome kvd(const QStringList& args) const {
        QProcess p;
        start(p, args);
        return finished(p);
    }

    std::shared_ptr<FrameLog> log = std::make_shared<FrameLog>();
    std::unique_ptr<sim::Simulator> line;
    QString port;
};

TEST_F(MonitorCli, RunAndFreqStartTheMotorThatStatusThenShows) {
    startLine();
    const Outcome run = kvd(onLine({"run"}));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // run first reads 0x2501, then writes 1 to it.
    EXPECT_EQ(log->takeRuntime(), (std::vector<Frame>{withCrc({1, 0x03, 0x25, 0x01, 0, 1}),
                                                      withCrc({1, 0x06, 0x25, 0x01, 0, 1})}));
    const Outcome freq = kvd(onLine({"freq", "30"}));
    ASSERT_EQ(freq.status, 0) << freq.err.toStdString();
    // freq reads the two words at 0x000C, then writes 30.00 Hz times 100 = 3000 = 0x0BB8 to
    // 0x2502.
    EXPECT_EQ(log->takeRuntime(), (std::vector<Frame>{withCrc({1, 0x03, 0x00, 0x0C, 0, 2}),
                                                      withCrc({1, 0x06, 0x25, 0x02, 0x0B, 0xB8})}));

    const Outcome status = kvd(onLine({"status", "--count", "3", "--interval", "300"}));
    ASSERT_EQ(status.status, 0) << status.err.toStdString();
    const QStringList rows = status.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    // Each round is the Status page's read, then the Terminal page's.
    const auto frames = log->takeRuntime();
    // Three rounds of two reads each.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], withCrc({1, 0x03, 0x25, 0x20, 0, 8}));
    EXPECT_EQ(frames[1], withCrc({1, 0x03, 0x25, 0x22, 0, 1}));
    static const QRegularExpression out(QStringLiteral("out +(\\d+\\.\\d\\d) Hz"));
    double previous = -1;
    for (const QString& row : rows) {
        EXPECT_TRUE(row.startsWith(QStringLiteral("ready -     run  fwd  set  30.00 Hz")))
            << row.toStdString();
        const auto m = out.match(row);
        ASSERT_TRUE(m.hasMatch()) << row.toStdString();
        // Up the ramp, or at 30 Hz already on a slow machine.
        EXPECT_GE(m.captured(1).toDouble(), previous) << row.toStdString();
        previous = m.captured(1).toDouble();
    }
    EXPECT_GT(previous, 0.0);
    // A register inside the 0x2520 block that the Status page reads has moved off zero after the
    // ramp.
    EXPECT_NE(*station().readRegister(0x2524), 0);

    ASSERT_EQ(kvd(onLine({"stop"})).status, 0);
    // stop's last frame writes 0 to 0x2501.
    EXPECT_EQ(log->takeRuntime().back(), withCrc({1, 0x06, 0x25, 0x01, 0, 0}));
}

TEST_F(MonitorCli, StatusPrintsFaultAndTerminalsAsTextOrCsv) {
    startLine();
    station().trip(13);
    // 0x05 sets bits 0 and 2, which status prints as S1-S5 "10100", with S1 first.
    station().setInput(sim::Input::Terminals, 0x05);
    const Outcome plain = kvd(onLine({"status"}));
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral(" fault stop fwd ")));
    EXPECT_TRUE(plain.out.contains(QStringLiteral("fault oL1 (Motor overload)  S1-S5 10100 R1 0")))
        << plain.out.toStdString();

    // The header line plus two rows gives three lines.
    const Outcome csv = kvd(onLine({"status", "--format", "csv", "--count", "2", "-i", "50"}));
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    const QStringList rows = csv.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("time,station,ready,fault,run,direction,")));
    // After the timestamp and station 1 come the fault flag 1 and run 0, then trip 13 as oL1 with
    // its text, then S1 to S5 and R1 with one column each.
    static const QRegularExpression row(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z,1,\\d,1,0,fwd,.*,"
                       "13,oL1,Motor overload,1,0,1,0,0,0$"));
    EXPECT_TRUE(row.match(rows[1]).hasMatch()) << rows[1].toStdString();
    EXPECT_TRUE(row.match(rows[2]).hasMatch()) << rows[2].toStdString();
}

TEST_F(MonitorCli, AbnormalTripsResetClearsAndJogToggles) {
    startLine();
    ASSERT_EQ(kvd(onLine({"abnormal"})).status, 0);
    // abnormal makes the station report 14 at 0x2521; reset brings it back to 0.
    EXPECT_EQ(*station().readRegister(0x2521), 14);
    ASSERT_EQ(kvd(onLine({"reset"})).status, 0);
    EXPECT_EQ(*station().readRegister(0x2521), 0);
    // Discards the frames from abnormal and reset, so only jog's traffic is checked.
    log->take();

    // Presets 0x2501 to 0x0010 so the jog writes are checked against a known starting value.
    ASSERT_TRUE(station().setRegister(0x2501, 0x0010));
    ASSERT_EQ(kvd(onLine({"jog", "fwd"})).status, 0);
    ASSERT_EQ(kvd(onLine({"jog", "rev"})).status, 0);
    const auto frames = log->take();
    std::vector<Frame> writes;
    // Keeps only the function 0x06 writes; the reads around them are ignored.
    for (const Frame& f : frames)
        if (f[1] == 0x06)
            writes.push_back(f);
    EXPECT_EQ(writes, (std::vector<Frame>{withCrc({1, 0x06, 0x25, 0x01, 0, 0x00}),
                                          withCrc({1, 0x06, 0x25, 0x01, 0, 0x20})}));
}

TEST_F(MonitorCli, FrequencyOutsideTheLimitsSendsNothing) {
    startLine();
    // 5000 at 0x000C is 50.00 Hz and 0 is set at 0x000D, the range freq checks against.
    ASSERT_TRUE(station().setRegister(0x000C, 5000));
    ASSERT_TRUE(station().setRegister(0x000D, 0));
    // 50.01 is one step above the limit; 700 is far above it.
    for (const char* hz : {"50.01", "700"}) {
        const Outcome r = kvd(onLine({"freq", hz}));
        EXPECT_EQ(r.status, 1) << hz;
        EXPECT_TRUE(r.err.contains(text(ids::SetFrequencyBeyondLimits))) << hz;
        // Only the limit read goes out; no write follows a refused value.
        EXPECT_EQ(log->takeRuntime(), std::vector<Frame>{withCrc({1, 0x03, 0x00, 0x0C, 0, 2})});
    }
    // A value exactly at the limit is accepted and written as 5000.
    ASSERT_EQ(kvd(onLine({"freq", "50.00"})).status, 0);
    EXPECT_EQ(*station().readRegister(0x2502), 5000);
}

TEST_F(MonitorCli, CommandLineMistakesAreRefusedBeforeConnecting) {
    // The port does not exist and no simulator is started, so every case runs without a line.
    const QStringList line = {"--port", "/nonexistent/kvd-line", "--station", "1"};
    const QStringList cases[] = {
        {"status", "--format", "xml"},
        {"status", "--count", "-1"},
        {"status", "--interval", "0"},
        {"jog", "sideways"},
        {"jog"},
        {"freq"},
        {"freq", "1.2.3"},
        {"freq", ".5"},
        {"freq", "1200.5"},
        {"freq", "12.345"},
        {"run", "now"},
    };
    // Each case must exit with status 2.
    for (const QStringList& c : cases) {
        const Outcome r = kvd(c + line);
        EXPECT_EQ(r.status, 2) << c.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(MonitorCli, AStationThatFallsSilentEndsStatusWithTheMessage) {
    startLine();
    ASSERT_EQ(kvd(onLine({"status"})).status, 0);
    // A status run is one connect plus one round of two reads; for example, 7 logged frames give
    // perConnect 5.
    const auto perConnect = static_cast<int>(log->take().size()) - 2;
    // Answers the connection and one round, then nothing.
    station().setSilentAfter(perConnect + 2);
    QStringList args = onLine({"status", "--count", "3", "--interval", "10"});
    // Replaces the answer timeout's value with the silence timeout.
    args.replace(args.indexOf(QStringLiteral("--timeout")) + 1,
                 QString::number(kvdtest::kSilenceTimeout.count()));
    const Outcome r = kvd(args);
    EXPECT_EQ(r.status, 1);
    // Only the first round's row is printed before the station goes silent.
    EXPECT_EQ(r.out.count(u'\n'), 1);
    EXPECT_EQ(r.err.count(text(ids::TimeOut)), 1) << r.err.toStdString();
}

TEST_F(MonitorCli, CountZeroPollsUntilInterrupted) {
    startLine();
    QProcess p;
    start(p, onLine({"status", "--count", "0", "--interval", "20"}));
    ASSERT_TRUE(p.waitForStarted(60000));
    // A few rounds, then Ctrl-C.
    const auto giveUp = std::chrono::steady_clock::now() + 4 * kvdtest::kAnswerTimeout;
    // Waits for 12 logged frames, or at most four answer timeouts, so that some rounds have run
    // before the interrupt.
    while (log->size() < 12 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    const Outcome r = finished(p);
    // 130 is 128 plus SIGINT's number 2, the usual exit status after an interrupt.
    EXPECT_EQ(r.status, 130);
    // At least two rows, so polling went on past the first round.
    EXPECT_GE(r.out.count(u'\n'), 2);
}

} // namespace
