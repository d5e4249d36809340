// kvd run as a program: probe, read, show, write, get and set against the drive simulator on
// a pseudo-terminal and on loopback TCP, and the exit statuses of what goes wrong.
#include "app/ProjectFile.h"
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "link/ModbusRtu.h"
#include "params/Catalogue.h"
#include "resources/StringIds.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using namespace kvd;

namespace {

// QProcess wants an application object.
class AppEnvironment : public ::testing::Environment {
public:
    // Builds the one QCoreApplication that the QProcess calls need. It then loads the message
    // resources from KVD_BIN_DIR so that text() formats the same strings kvd prints. A failed load
    // fails the environment, and with it every test.
    void SetUp() override {
        // These are static because QCoreApplication keeps references to argc and argv. They must
        // stay valid for as long as the application object lives, which here is until TearDown.
        static int argc = 1;
        static char name[] = "test_cli";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(ResourceLibrary::instance().load(QStringLiteral(KVD_BIN_DIR)));
    }
    // Destroys the application once, after the last test has run.
    void TearDown() override { app_.reset(); }

private:
    // Owned here rather than built during static initialisation, so it exists only between SetUp
    // and TearDown.
    std::unique_ptr<QCoreApplication> app_;
};
// Registering at namespace scope makes the call during static initialisation, before any test
// runs. gtest then owns the environment object and calls its SetUp before the first test. The
// pointer is kept only to give the call a place to happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Result of one kvd run. A status of -1 means the process did not finish within finished()'s wait,
// or ended other than by a normal exit. out stays empty when standard output was sent to a file.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// The program's message text, as kvd prints it.
QString text(int id, const QStringList& args = {}) {
    // Tests compare against this formatted text rather than literal strings, so a changed message
    // changes both kvd's output and the expectation. args fill the message's arguments, such as
    // the station number in StationNumFormat.
    return ResourceLibrary::instance().format(id, args);
}

// Blanks collapsed, so table rows compare without their padding.
QStringList lines(const QString& out) {
    // Empty lines are dropped. Each kept line is trimmed and its inner runs of blanks become one
    // space, so "1   0x0100  1205" compares as "1 0x0100 1205".
    QStringList result;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        result << line.simplified();
    return result;
}

// Looks up a parameter code in the catalogue. Throwing instead of returning null makes a mistyped
// code fail the running test rather than dereference nothing.
const ParamSpec& entry(std::string_view code) {
    const ParamSpec* s = findSpec(code);
    if (!s)
        throw std::runtime_error("no parameter " + std::string(code));
    return *s;
}

// A simulated station with the given address, model code and version. Every other StationConfig
// field keeps its default, which probe reports as family 0x0100. A version of 1100 is shown by kvd
// as 1.100.
sim::StationConfig drive(int address, int model = 1205, std::uint16_t version = 1100) {
    sim::StationConfig c;
    c.address = address;
    c.modelCode = model;
    c.version = version;
    return c;
}

// The requests the line received.
class FrameLog {
public:
    // Called with each trace line of the simulator. Only received requests, the lines starting
    // with "rx ", are kept. "rx 01 10 0a 00" becomes the bytes 0x01, 0x10, 0x0a and 0x00: the
    // station at index 0, the function at index 1.
    void add(std::string_view line) {
        // "rx 01 10 ...": station, function, ...
        if (!line.starts_with("rx "))
            return;
        std::istringstream in{std::string(line.substr(3))};
        std::vector<std::uint8_t> frame;
        unsigned byte = 0;
        // std::hex stays set on the stream, so every token is read as hex. Reading stops at the
        // first token that is not hex, and each value is narrowed to one byte.
        while (in >> std::hex >> byte)
            frame.push_back(static_cast<std::uint8_t>(byte));
        // Only the append is under the lock; the parsing above touches no shared state.
        std::lock_guard lock(mu_);
        frames_.push_back(std::move(frame));
    }
    // Number of requests with the given function code. Frames of fewer than two bytes have no
    // function byte and are never counted.
    int count(int function) {
        std::lock_guard lock(mu_);
        return static_cast<int>(std::count_if(frames_.begin(), frames_.end(), [&](const auto& f) {
            return f.size() > 1 && f[1] == function;
        }));
    }
    // Counts every received request, whatever its function.
    int size() {
        std::lock_guard lock(mu_);
        return static_cast<int>(frames_.size());
    }
    // 0x03 requests of `count` registers from `start`.
    int reads(int start, int count) {
        // Start and count are big-endian, in bytes 2-3 and 4-5. So "01 03 25 23 00 0b ..." counts
        // as a read of 11 registers from 0x2523. Frames of seven bytes or fewer are skipped.
        std::lock_guard lock(mu_);
        return static_cast<int>(std::count_if(frames_.begin(), frames_.end(), [&](const auto& f) {
            return f.size() > 6 && f[1] == 0x03 && (f[2] << 8 | f[3]) == start &&
                   (f[4] << 8 | f[5]) == count;
        }));
    }
    // Start register and count of each 0x10 request, in order.
    std::vector<std::pair<int, int>> writeBlocks() {
        // Kept in arrival order, so the list compares element by element with printedBlocks() of a
        // dry run.
        std::lock_guard lock(mu_);
        std::vector<std::pair<int, int>> blocks;
        for (const auto& f : frames_)
            if (f.size() > 6 && f[1] == 0x10)
                blocks.emplace_back(f[2] << 8 | f[3], f[4] << 8 | f[5]);
        return blocks;
    }
    // No request was cut short: every frame the line heard ends in its CRC.
    bool allWhole() {
        // A frame counts as whole only when rtu::checkReplyCrc returns 1 for all of its bytes.
        // With no frames logged, the result is true.
        std::lock_guard lock(mu_);
        return std::all_of(frames_.begin(), frames_.end(), [](const auto& f) {
            return rtu::checkReplyCrc(f.data(), f.size()) == 1;
        });
    }

private:
    // Guards frames_: the simulator's trace callback appends through add while the test thread
    // polls the counts, as lineHeard does while kvd runs.
    std::mutex mu_;
    std::vector<std::vector<std::uint8_t>> frames_;
};

// The blocks a dry run printed: "00  0x0001   7  00-01..00-07  ...".
std::vector<std::pair<int, int>> printedBlocks(const QString& out) {
    // Matches one row per block: two non-blank characters for the group, two spaces, the start
    // register as 0x plus four lowercase hex digits, then the count. "00  0x0001   7
    // 00-01..00-07" yields (1, 7). MultilineOption lets ^ match at every line start. The pattern
    // needs the raw double spaces, so it takes output that has not been through lines().
    static const QRegularExpression row(QStringLiteral("^\\S\\S  0x([0-9a-f]{4}) +(\\d+)  "),
                                        QRegularExpression::MultilineOption);
    std::vector<std::pair<int, int>> blocks;
    for (auto it = row.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        // Base 16 for the start register, base 10 for the count.
        blocks.emplace_back(m.captured(1).toInt(nullptr, 16), m.captured(2).toInt());
    }
    return blocks;
}

enum class Line { Pty, Tcp };

// Each test gets its own temporary directory, which is also kvd's working directory. Relative file
// names in arguments land there and vanish with the test.
class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Replaces any running simulator with one holding the given stations, and sets port to the
    // text kvd's --port takes. The trace callback holds its own copy of the log pointer, so it
    // keeps logging into the FrameLog that was current when it started, even if the fixture's log
    // is later swapped.
    void startLine(std::vector<sim::StationConfig> stations, Line kind = Line::Pty) {
        sim::Options o;
        o.stations = std::move(stations);
        o.trace = [log = log](std::string_view line) { log->add(line); };
        line = std::make_unique<sim::Simulator>(o);
        // Port 0 lets the system pick a free port; tcpPort() reports the one chosen.
        if (kind == Line::Tcp) {
            ASSERT_TRUE(line->startTcp("127.0.0.1", 0));
            port = QStringLiteral("tcp:127.0.0.1:%1").arg(line->tcpPort());
        } else {
            ASSERT_TRUE(line->startPty());
            port = QString::fromStdString(line->devicePath());
        }
    }

    // Runs kvd. A command on a line waits for its drives as long as a busy machine needs,
    // unless the test gives its own --timeout. Standard output goes to `outFile` when given.
    Outcome kvd(QStringList args, const QString& outFile = {}) const {
        // Blocks until kvd ends or finished() gives up.
        QProcess p;
        if (!outFile.isEmpty())
            p.setStandardOutputFile(outFile);
        start(p, std::move(args));
        return finished(p);
    }

    void start(QProcess& p, QStringList args) const {
        // Only the exact arguments -p and --port mark a command on a line. Commands without one
        // get no --timeout added.
        const bool onLine =
            args.contains(QStringLiteral("-p")) || args.contains(QStringLiteral("--port"));
        if (onLine && !args.contains(QStringLiteral("--timeout")) &&
            !args.contains(QStringLiteral("-t")))
            args << QStringLiteral("--timeout") << QString::number(kvdtest::kAnswerTimeout.count());
        // Relative paths in args resolve against the test's temporary directory.
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed so that a KVD_MODULE_ADDRESS set where the tests run does not reach kvd; the
        // rest of the environment passes through unchanged.
        env.remove(QStringLiteral("KVD_MODULE_ADDRESS"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KVD_EXE), args);
    }

    // Waits up to 60 s. If kvd has not ended by then, the default Outcome comes back with status
    // -1 and no output. Being static, it can also collect a process started by start() elsewhere,
    // as the interrupt test does.
    static Outcome finished(QProcess& p) {
        Outcome r;
        if (!p.waitForFinished(60000))
            return r;
        // A process ended by a signal it did not handle counts as -1, not as an exit code.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Waits (boundedly) until the line has heard `frames` requests of `function` (0: any).
    bool lineHeard(int frames, int function = 0) const {
        // Gives up after twice kAnswerTimeout, so a request that never comes fails the test
        // instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + 2 * kvdtest::kAnswerTimeout;
        // With function 0 every request counts; otherwise only requests with that function code
        // count. The log is polled every 5 ms.
        while ((function ? log->count(function) : log->size()) < frames) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Reads the register straight from the simulated station, bypassing kvd. A register the
    // station does not answer reads as 0xFFFF.
    std::uint16_t reg(int station, std::string_view code) {
        return line->station(station).readRegister(entry(code).reg).value_or(0xFFFF);
    }
    // Stages a drive value before a command runs, and fails the test if the station refuses the
    // register.
    void setReg(int station, std::string_view code, std::uint16_t value) {
        ASSERT_TRUE(line->station(station).setRegister(entry(code).reg, value));
    }

    // Changes edit values of a project file in place.
    void editProject(const QString& file,
                     const std::vector<std::pair<std::string_view, std::string>>& values) {
        // Reads the whole project and parses it. It overwrites the named entries with the given
        // texts, such as "45.6", then serialises the project and writes it back. Groups and
        // indexes come from the catalogue, and .at throws if the project lacks one.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        auto data = project::readProject(std::string_view(bytes.constData(), bytes.size()));
        ASSERT_TRUE(data);
        for (const auto& [code, value] : values)
            data->groups.at(entry(code).group).at(entry(code).index) = value;
        const auto out = project::writeProject(*data);
        ASSERT_TRUE(out);
        // Truncate, so a shorter serialisation leaves none of the old bytes at the end.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(out->data(), static_cast<qint64>(out->size()));
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    // Shared with the simulator's trace callback, which keeps its own copy. Replacing this pointer
    // only redirects simulators started afterwards.
    std::shared_ptr<FrameLog> log = std::make_shared<FrameLog>();
    // Null until startLine is called; resetting it stops the simulated line.
    std::unique_ptr<sim::Simulator> line;
    // Set by startLine. In the case tables, an argument that is exactly "PORT" is swapped for this
    // value.
    QString port;
};

// The main paths, over both kinds of line.
class CliOnLine : public Cli, public ::testing::WithParamInterface<Line> {};

TEST_P(CliOnLine, ProbeListsFamilyModelAndVersionOfEachStation) {
    // Three stations with different models and versions. Once lines() has collapsed the padding,
    // the table must match exactly, with versions shown as 1.100, 1.000 and 1.234.
    startLine({drive(1, 1205, 1100), drive(2, 203, 1000), drive(5, 401, 1234)}, GetParam());
    const Outcome r = kvd({"probe", "--port", port, "--stations", "1,2,5"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out),
              (QStringList{"station family model name version", "1 0x0100 1205 KVD230S-03F 1.100",
                           "2 0x0100 203 KVD230S-13F 1.000", "5 0x0100 401 KVD-401-H 1.234"}));
    // Status messages go to standard error and the table to standard output.
    EXPECT_TRUE(r.err.contains(text(ids::LinkSuccessful)));
}

TEST_P(CliOnLine, ReadsAStationIntoANewProjectThatShowPrints) {
    startLine({drive(1, 203)}, GetParam());
    // Register 123, in a field with one decimal place, shows as 12.3. 0x0D is binary 1101, shown
    // with five digits as 01101.
    setReg(1, "01-03", 123);  // 12.3
    setReg(1, "03-09", 0x0D); // 01101
    // -o takes a relative name, resolved in the temporary directory.
    const Outcome read = kvd({"read", "--port", port, "--station", "1", "-o", "line.qf7"});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_TRUE(read.err.contains(text(ids::ReadCompleted)));

    // A new project takes the drive's own model.
    const Outcome show = kvd({"show", "line.qf7"});
    ASSERT_EQ(show.status, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.startsWith(text(ids::PaneModel) + " KVD230S-13F\n"));
    EXPECT_TRUE(show.out.contains(QRegularExpression("\n01-03 +\\S+ +12\\.3 ")));
    EXPECT_TRUE(show.out.contains(QRegularExpression("\n03-09 +\\S+ +01101 ")));

    // An absolute path this time, and group 01 only, as CSV.
    const Outcome csv = kvd({"show", path("line.qf7"), "--group", "01", "--format", "csv"});
    ASSERT_EQ(csv.status, 0);
    const QStringList rows = csv.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1 + 12); // header and the twelve items of group 01
    EXPECT_EQ(rows[0],
              QStringList({text(ids::ColumnCode), text(ids::ColumnFactory), text(ids::ColumnEdit),
                           text(ids::ColumnRead), text(ids::ColumnDescription)})
                  .join(u','));
    // rows[4] must be 01-03, the fourth item after the header, and 12.3 in it must be followed by
    // an empty field.
    EXPECT_TRUE(rows[4].startsWith("01-03,")) << rows[4].toStdString();
    EXPECT_TRUE(rows[4].contains(",12.3,,")) << rows[4].toStdString();
}

// Station 1's values are read into p.qf7 and three of them are edited. Only stations 2 and 3 are
// written, so station 1 must keep its old 01-03.
TEST_P(CliOnLine, WritesAChangedProjectToTwoStationsAndReadsItBack) {
    startLine({drive(1), drive(2), drive(3)}, GetParam());
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "p.qf7"}).status, 0);
    // 45.6 is stored as 456 (one decimal), binary 10011 as 19, and 48.50 as 4850 (two decimals).
    // These are the register values checked below.
    editProject(path("p.qf7"), {{"01-03", "45.6"}, {"03-09", "10011"}, {"F_06", "48.50"}});
    const std::uint16_t before = reg(1, "01-03");

    const Outcome w = kvd({"write", "p.qf7", "--port", port, "--stations", "2,3"});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();
    // Once per station, in its summary line.
    EXPECT_EQ(w.err.count(text(ids::WriteSuccessful)), 2) << w.err.toStdString();
    for (int station : {2, 3}) {
        EXPECT_EQ(reg(station, "01-03"), 456);
        EXPECT_EQ(reg(station, "03-09"), 19);
        EXPECT_EQ(reg(station, "F_06"), 4850);
        EXPECT_TRUE(w.err.contains(text(ids::StationNumFormat, {QString::number(station)}) + ": " +
                                   text(ids::WriteSuccessful)));
    }
    EXPECT_EQ(reg(1, "01-03"), before);

    // Each code is read back through kvd get from station 3. "f_06" in lower case must find F_06
    // as well.
    const struct {
        const char* code;
        const char* value;
    } back[] = {{"01-03", "45.6"}, {"03-09", "10011"}, {"f_06", "48.50"}};
    for (const auto& b : back) {
        // -q keeps standard error empty, so standard output holds only the value and its newline.
        const Outcome get = kvd({"get", "-q", "--port", port, "--station", "3", b.code});
        EXPECT_EQ(get.status, 0) << b.code << get.err.toStdString();
        EXPECT_EQ(get.out, QString(b.value) + "\n") << b.code;
        EXPECT_TRUE(get.err.isEmpty()) << get.err.toStdString(); // --quiet
    }
}

// The name generator gives the instances readable suffixes, Pty and Tcp, instead of indexes.
INSTANTIATE_TEST_SUITE_P(PtyAndTcp, CliOnLine, ::testing::Values(Line::Pty, Line::Tcp),
                         [](const auto& info) { return info.param == Line::Pty ? "Pty" : "Tcp"; });

// The connection asks before it takes a drive of another family; the question is answered
// from the command line.
TEST_F(Cli, ADriveOfAnotherFamilyIsTakenOnlyWithYes) {
    // Station 2 reports family 0x0200 while station 1 keeps the default.
    sim::StationConfig other = drive(2);
    other.family = 0x0200;
    startLine({drive(1), other});
    const Outcome no = kvd({"probe", "-p", port, "-s", "1,2"});
    // Without --yes the whole probe fails with status 1 and prints no table, not even station 1's
    // row.
    EXPECT_EQ(no.status, 1);
    EXPECT_TRUE(no.err.contains(text(ids::InverterTypeMismatch))) << no.err.toStdString();
    EXPECT_TRUE(no.out.isEmpty());

    const Outcome yes = kvd({"probe", "-p", port, "-s", "1,2", "--yes"});
    ASSERT_EQ(yes.status, 0) << yes.err.toStdString();
    // Row 0 is the header and row 1 is station 1, so value(2) is station 2, now listed with its
    // own family.
    EXPECT_EQ(lines(yes.out).value(2), "2 0x0200 1205 KVD230S-03F 1.100");
}

TEST_F(Cli, ReadIntoAnExistingProjectKeepsItsModel) {
    startLine({drive(1, 1205)});
    setReg(1, "01-03", 77);
    // The first read names a model other than the drive's own 1205, plus a region, so the
    // project's model can be told apart from the drive's.
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "a.qf7", "--model", "KVD-401-H", "--region",
                   "60"})
                  .status,
              0);
    // --into reads the drive into the existing file instead of creating a new one with -o.
    const Outcome into = kvd({"read", "-p", port, "-s", "1", "--into", "a.qf7"});
    ASSERT_EQ(into.status, 0) << into.err.toStdString();
    const Outcome show = kvd({"show", "a.qf7", "-g", "1", "--format", "csv"});
    // 77 in the one-decimal 01-03 is 7.7, found in the third CSV field. "-g 1" names group 01
    // without its leading zero.
    EXPECT_TRUE(show.out.contains(QRegularExpression("\n01-03,[^,]*,7\\.7,")));
    // The model named at creation survives the second read.
    EXPECT_TRUE(kvd({"show", "a.qf7"}).out.startsWith(text(ids::PaneModel) + " KVD-401-H\n"));
}

// set goes through the row write of the group pages: its checks refuse before anything is
// written, and a value that passes lands in the drive's register.
TEST_F(Cli, SetChecksAsTheRowWriteDoes) {
    // stage, when set, prepares the drive. word is the expected register afterwards; when it is
    // empty, the register must keep its value from before. In "equal partner", register 0x0006 is
    // 00-06's, as the dry-run rows place 00-02 at 0x0002.
    const struct {
        const char* name;
        std::function<void(sim::StationControl)> stage;
        const char* code;
        QString value;
        int status;
        QString message;
        std::optional<std::uint16_t> word; // the register afterwards, when written
    } cases[] = {
        {"written", {}, "01-03", "5.5", 0, text(ids::WriteSuccessful), 55},
        {"list value", {}, "00-04", "2", 0, text(ids::WriteSuccessful), 2},
        {"locked drive", [](sim::StationControl s) { s.setPassword(1234); }, "01-03", "5.5", 1,
         text(ids::StationHasPassword, {"1"}), std::nullopt},
        {"beyond range", {}, "01-03", "200", 1, text(ids::BeyondRange), std::nullopt},
        {"read-only", {}, "00-08", "1", 1, text(ids::ParameterReadOnly), std::nullopt},
        {"equal partner", [](sim::StationControl s) { s.setRegister(0x0006, 3); }, "00-05", "3", 1,
         text(ids::Params0005And0006Same), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new line for each case, so a password or register staged in one case never carries
        // into the next. The line.reset() at the end of the loop closes it.
        startLine({drive(1)});
        if (c.stage)
            c.stage(line->station(1));
        const std::uint16_t before = reg(1, c.code);
        const Outcome r = kvd({"set", "--port", port, "--station", "1", c.code, c.value});
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // A refused set must leave the register as it was. One that passes must hold the scaled
        // value, such as 5.5 as 55.
        EXPECT_EQ(reg(1, c.code), c.word.value_or(before));
        line.reset();
    }
}

TEST_F(Cli, WriteGoesOnPastAFailedStationAndSaysWhichFailed) {
    startLine({drive(1), drive(2), drive(3)});
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "p.qf7"}).status, 0);
    editProject(path("p.qf7"), {{"01-03", "45.6"}});
    // Station 2 is locked before the write of stations 1 to 3.
    line->station(2).setPassword(99);

    // "1-3" is a range of stations.
    const Outcome w = kvd({"write", "p.qf7", "-p", port, "-s", "1-3"});
    EXPECT_EQ(w.status, 1);
    EXPECT_TRUE(w.err.contains(text(ids::StationHasPassword, {"2"})));
    // Stations both before and after the locked one are written, so one failed station does not
    // stop the rest.
    EXPECT_EQ(reg(1, "01-03"), 456);
    EXPECT_EQ(reg(3, "01-03"), 456);
    const QString station2 = text(ids::StationNumFormat, {"2"}) + ": ";
    // The summary line names station 2 as failed, while the whole command ends with status 1.
    EXPECT_TRUE(w.err.contains(station2 + text(ids::WriteFailure)));
    EXPECT_TRUE(
        w.err.contains(text(ids::StationNumFormat, {"3"}) + ": " + text(ids::WriteSuccessful)));
}

TEST_F(Cli, DryRunPrintsTheBlocksAndWritesNothing) {
    // A version 1.000 drive, so parameters that need version 1.1 are left out of its blocks.
    startLine({drive(1, 1205, 1000)});
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "p.qf7"}).status, 0);
    editProject(path("p.qf7"), {{"10-00", "1"}, {"10-01", "2"}});
    setReg(1, "00-02", 1); // 00-01 is not writable while the run source is not the keypad

    // Writes are function 0x10 (several registers) or 0x06 (one register). The dry run must add
    // none of either.
    const int writesBefore = log->count(0x10) + log->count(0x06);
    const Outcome onLine = kvd({"write", "p.qf7", "-p", port, "-s", "1", "--dry-run"});
    ASSERT_EQ(onLine.status, 0) << onLine.err.toStdString();
    EXPECT_EQ(log->count(0x10) + log->count(0x06), writesBefore);
    const QStringList rows = lines(onLine.out);
    EXPECT_EQ(rows.value(0), text(ids::StationNumFormat, {"1"}));
    // Group 00 starts at 0x0002 with six registers, 00-02 to 00-07, because 00-01 is left out. No
    // block may start at 0x0001.
    EXPECT_EQ(rows.filter(QRegularExpression("^00 0x0002 6 00-02..00-07 ")).size(), 1);
    EXPECT_TRUE(rows.filter(QRegularExpression("^00 0x0001 ")).isEmpty());
    // Group 10 is one block of 23 registers from 0x0a00, and its first values are the edited 1 and
    // 2.
    EXPECT_EQ(rows.filter(QRegularExpression("^10 0x0a00 23 10-00..10-22 1 2 ")).size(), 1);
    // The block at 0x0204 (02-04) is absent because the drive reports version 1.0.
    EXPECT_TRUE(rows.filter(QRegularExpression("^02 0x0204 ")).isEmpty()); // version 1.0

    // Without a line: a drive with the keypad as run source and every parameter.
    const Outcome offline = kvd({"write", "p.qf7", "--dry-run"});
    // Without --port the dry run has no drive to ask, so it plans for the keypad as run source and
    // for every parameter.
    ASSERT_EQ(offline.status, 0);
    const QStringList all = lines(offline.out);
    // With the keypad as run source, group 00 starts at 0x0001 with seven registers. 02-04 is
    // printed as a block of one, marked as from version 1.1.
    EXPECT_EQ(all.filter(QRegularExpression("^00 0x0001 7 ")).size(), 1);
    EXPECT_EQ(
        all.filter(QRegularExpression("^02 0x0204 1 02-04 \\d+ \\(from version 1\\.1\\)$")).size(),
        1);

    // The rules between parameters are checked on the project's values.
    editProject(path("p.qf7"), {{"00-05", "2"}, {"00-06", "2"}});
    // 00-05 equal to 00-06 fails the dry run with status 1, even without a line.
    const Outcome rule = kvd({"write", "p.qf7", "--dry-run"});
    EXPECT_EQ(rule.status, 1);
    EXPECT_TRUE(rule.err.contains(text(ids::Params0005And0006Same)));
    // When a rule fails, no block row is printed at all.
    EXPECT_TRUE(printedBlocks(rule.out).empty()) << rule.out.toStdString(); // as the write
}

// The dry run on a line goes through the write's checks and rules and prints the very blocks
// the write then sends, up to where the write stops.
TEST_F(Cli, DryRunShowsExactlyWhatTheWriteSends) {
    // Each case edits the project, stages the drive, or both. A dry run and then a real write run
    // against the same state. message must appear in both runs' standard error when the write
    // stops. In the 02-00 case, 0x0201 is 02-01's register; in the digit-string case, 01201 holds
    // a 2.
    const struct {
        const char* name;
        std::vector<std::pair<std::string_view, std::string>> edits;
        std::function<void(sim::StationControl)> stage;
        QString message; // where the write stops; empty when it goes through
    } cases[] = {
        {"every group", {{"01-03", "45.6"}}, {}, {}},
        {"00-05 equal to 00-06",
         {{"00-05", "2"}, {"00-06", "2"}},
         {},
         text(ids::Params0005And0006Same)},
        {"10-00 equal to 10-01",
         {{"10-00", "1"}, {"10-01", "1"}},
         {},
         text(ids::Params1000And1001Same)},
        {"02-00 not below the drive's 02-01",
         {},
         [](sim::StationControl s) { s.setRegister(0x0201, 1); },
         text(ids::Param0200Above0201)},
        {"digit string outside its base", {{"03-09", "01201"}}, {}, text(ids::BeyondRange)},
        {"run source not the keypad",
         {},
         [](sim::StationControl s) { s.setRegister(0x0002, 1); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old simulator goes first, then the log is replaced. The new simulator's trace
        // therefore captures the new log, and writeBlocks covers this case only.
        line.reset();
        log = std::make_shared<FrameLog>();
        startLine({drive(1, 1205, 1000)});
        ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "p.qf7"}).status, 0);
        // An empty edit list still rewrites the file, through a parse and serialise round trip.
        editProject(path("p.qf7"), c.edits);
        if (c.stage)
            c.stage(line->station(1));

        // The dry run comes first, on the same drive state the real write meets.
        const Outcome dry = kvd({"write", "p.qf7", "-p", port, "-s", "1", "--dry-run"});
        // The dry run has sent no 0x10 request.
        EXPECT_TRUE(log->writeBlocks().empty());
        const Outcome real = kvd({"write", "p.qf7", "-p", port, "-s", "1"});
        // The blocks the dry run printed must be exactly the start and count of every 0x10 request
        // the real write sent, in order. This holds also when a check stops the write part way.
        EXPECT_EQ(printedBlocks(dry.out), log->writeBlocks()) << dry.out.toStdString();
        EXPECT_EQ(dry.status, c.message.isEmpty() ? 0 : 1) << dry.err.toStdString();
        // The write ends with the same status as its dry run.
        EXPECT_EQ(real.status, dry.status) << real.err.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(dry.err.contains(c.message)) << dry.err.toStdString();
            EXPECT_TRUE(real.err.contains(c.message)) << real.err.toStdString();
        }
    }
}

// Ctrl-C or SIGTERM in the middle of a command: the exchange in flight is finished, so the
// next command, started at once, meets no late reply and gets the drive's own values.
TEST_F(Cli, AnInterruptedCommandLeavesTheLineCleanForTheNext) {
    // Each case gives the command, the signal to send, the request function to wait for, the
    // expected exit status, and patterns that must each match one line of standard error.
    const struct {
        const char* name;
        QStringList args;
        int signal;
        int function; // sent once the command is under way
        // 130 and 143 are 128 plus the signal numbers of SIGINT (2) and SIGTERM (15).
        int status;
        QStringList summary; // lines of standard error
    } cases[] = {
        {"read", {"read", "-p", "PORT", "-s", "1", "-o", "new.qf7"}, SIGINT, 0x03, 130, {}},
        {"write",
         {"write", "p.qf7", "-p", "PORT", "-s", "1,2"},
         SIGTERM,
         0x10,
         143,
         {"^" + text(ids::StationNumFormat, {"1"}) + ": " +
              QRegularExpression::escape(text(ids::WriteFailure)) +
              " \\(interrupted: (written 00( to \\d\\d)?, )?(in part \\S\\S, )?not written \\S\\S( "
              "to F_)?\\)$",
          "^" + text(ids::StationNumFormat, {"2"}) + ": " +
              QRegularExpression::escape(text(ids::WriteFailure)) +
              " \\(interrupted: nothing written\\)$"}},
    };
    // Both cases share one simulator, so the probe after each interrupt meets whatever state the
    // interrupted command left on the line.
    startLine({drive(1), drive(2)});
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "p.qf7"}).status, 0);
    editProject(path("p.qf7"), {{"01-03", "45.6"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Slows station 1's answers, so the signal lands while an exchange with it is in flight.
        line->station(1).setDelay(300); // the station the command is busy with
        const std::uint16_t before = reg(2, "01-03");
        QStringList args = c.args;
        // Only an argument that is exactly "PORT" becomes the port; "PORT" inside a longer
        // argument stays as it is.
        args.replaceInStrings(QRegularExpression("^PORT$"), port);
        QProcess interrupted;
        // Started without waiting, so the test can signal it while it runs.
        start(interrupted, args);
        // Waits for one more request of the case's function than the log held when the wait began.
        // That shows the command is under way on the line.
        ASSERT_TRUE(lineHeard(log->count(c.function) + 1, c.function));
        // The signal goes straight to kvd's process id.
        ASSERT_EQ(::kill(static_cast<pid_t>(interrupted.processId()), c.signal), 0);

        // Started at once. A request left unanswered or cut short by the interrupted command could
        // bring a late reply into this probe and spoil its table.
        const Outcome next = kvd({"probe", "-p", port, "-s", "1,2"});
        EXPECT_EQ(next.status, 0) << next.err.toStdString();
        EXPECT_EQ(lines(next.out).join(u'\n').toStdString(), "station family model name version\n"
                                                             "1 0x0100 1205 KVD230S-03F 1.100\n"
                                                             "2 0x0100 1205 KVD230S-03F 1.100");

        // Only now is the interrupted process collected, with its status and standard error.
        const Outcome r = finished(interrupted);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // An interrupted read leaves no new project file behind.
        EXPECT_FALSE(QFile::exists(path("new.qf7")));
        // Station 2 comes after the busy station 1, so the interrupted write never changed it.
        EXPECT_EQ(reg(2, "01-03"), before);
        for (const QString& expected : c.summary)
            EXPECT_EQ(r.err.split(u'\n').filter(QRegularExpression(expected)).size(), 1)
                << expected.toStdString() << "\n"
                << r.err.toStdString();
        EXPECT_TRUE(log->allWhole()); // no request was cut short
    }
}

// A project that cannot be saved where -o points is found before the line is touched.
TEST_F(Cli, ReadRefusesAnOutputItCannotSaveBeforeConnecting) {
    // A path under a missing folder, an existing folder and a FIFO: none of them can take a saved
    // project.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char* name;
        QString output;
        QString reason;
    } cases[] = {
        {"missing folder", "no/such/p.qf7", "the folder " + path("no/such") + " does not exist"},
        {"a folder", "folder", "folder is a folder"},
        {"a FIFO", "fifo.qf7", "fifo.qf7 is not a regular file"},
    };
    // mkfifo with mode 0600 makes fifo.qf7 a named pipe, which exists but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.qf7")).constData(), 0600), 0);
    startLine({drive(1)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = kvd({"read", "-p", port, "-s", "1", "-o", c.output});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.startsWith(text(ids::SaveFailure) + "\n")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        // The log is never reset between cases, so zero after each one means no case sent a single
        // request.
        EXPECT_EQ(log->size(), 0);
    }
}

// One option spelled either way where it can only mean one thing, negative values, and
// values that are no number (refused before the line is touched).
TEST_F(Cli, CommandLineSpellings) {
    // reachesLine says whether the line hears any request during the command, judged by the log
    // growing.
    const struct {
        const char* name;
        QStringList args; // "PORT" stands for the line
        int status;
        QString message; // in standard error
        bool reachesLine;
    } cases[] = {
        {"read with --stations",
         {"read", "-p", "PORT", "--stations", "1", "-o", "a.qf7"},
         0,
         text(ids::ReadCompleted),
         true},
        {"get with --stations", {"get", "-p", "PORT", "--stations", "1", "01-03"}, 0, "", true},
        {"probe with --station",
         {"probe", "-p", "PORT", "--station", "1"},
         0,
         text(ids::LinkSuccessful),
         true},
        {"both, the same",
         {"probe", "-p", "PORT", "--station", "1", "--stations", "1"},
         0,
         "",
         true},
        {"both, not the same",
         {"probe", "-p", "PORT", "--station", "1", "--stations", "2"},
         2,
         "--station and --stations",
         false},
        {"two stations to get",
         {"get", "-p", "PORT", "--stations", "1,2", "01-03"},
         2,
         "one station",
         false},
        {"line format", {"probe", "-p", "PORT", "-s", "1", "--line-format", "8N2"}, 0, "", true},
        {"line format, old name",
         {"probe", "-p", "PORT", "-s", "1", "--format", "8n2"},
         0,
         "",
         true},
        {"line format for show",
         {"show", "a.qf7", "--line-format", "8N2"},
         2,
         "--line-format",
         false},
        {"negative value",
         {"set", "-p", "PORT", "-s", "1", "01-03", "-5"},
         1,
         text(ids::BeyondRange),
         true},
        {"letters",
         {"set", "-p", "PORT", "-s", "1", "01-03", "abc"},
         2,
         text(ids::BeyondRange),
         false},
        {"number and letters",
         {"set", "-p", "PORT", "-s", "1", "01-03", "50abc"},
         2,
         text(ids::BeyondRange),
         false},
        {"exponent",
         {"set", "-p", "PORT", "-s", "1", "01-03", "1e1"},
         2,
         text(ids::BeyondRange),
         false},
        {"decimal comma",
         {"set", "-p", "PORT", "-s", "1", "01-03", "50,5"},
         2,
         text(ids::BeyondRange),
         false},
        {"empty", {"set", "-p", "PORT", "-s", "1", "01-03", ""}, 2, text(ids::BeyondRange), false},
    };
    startLine({drive(1), drive(2)});
    const std::uint16_t before = reg(1, "01-03");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests heard so far, used to tell whether this case added any.
        const int heard = log->size();
        QStringList args = c.args;
        args.replaceInStrings(QRegularExpression("^PORT$"), port);
        const Outcome r = kvd(args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Refusals with status 2 must come before any request. "-5" is taken as a value, not an
        // option: it reaches the line and is refused by the range check with status 1.
        EXPECT_EQ(log->size() > heard, c.reachesLine);
    }
    // After all the cases, 01-03 still holds its first value.
    EXPECT_EQ(reg(1, "01-03"), before); // no value above was one to set
}

// What a script reads must arrive: a failed write to standard output fails the command.
TEST_F(Cli, ALostStandardOutputFailsTheCommand) {
    startLine({drive(1)});
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "p.qf7"}).status, 0);
    for (const QStringList& args :
         {QStringList{"show", "p.qf7"}, QStringList{"probe", "-p", port, "-s", "1"},
          QStringList{"--help"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // /dev/full accepts the open but fails every write with "No space left on device", so each
        // command's standard output is lost.
        const Outcome r = kvd(args, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("standard output: No space left on device"))
            << r.err.toStdString();
    }
}

// What goes wrong, and the exit status it gives: 1 when the line, a drive or a file failed,
// 2 when the command line is wrong.
TEST_F(Cli, FailuresEndWithTheirMessageAndStatus) {
    // A file that is not a project, a FIFO and a folder, used as bad inputs by the cases below.
    QFile bad(path("bad.qf7"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a project");
    bad.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.qf7")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));

    // After the program's message, a line of detail names what failed underneath.
    const struct {
        // The fields after message have defaults, so cases that check no file and no detail can
        // leave them out.
        const char* name;
        std::function<void(sim::Simulator&)> stage;
        QStringList args; // "PORT" stands for the line
        int status;
        QString message;
        // When set, this file must not exist after the command.
        const char* fileNotWritten = nullptr;
        // When set, the line right after message in standard error must contain this text, with
        // PORT replaced by the line's port.
        QString detail = {}; // "PORT" stands for the line
    } cases[] = {
        {"silent station",
         [](sim::Simulator& s) { s.station(2).setFault(sim::FaultMode::Silent); },
         {"probe", "-p", "PORT", "-s", "1,2"},
         1,
         text(ids::CommunicationError),
         nullptr,
         "kvd probe: station 2 on PORT: no reply within 5000 ms"},
        {"station not on the line",
         {},
         {"probe", "-p", "PORT", "-s", "1,9"},
         1,
         text(ids::CommunicationError),
         nullptr,
         "kvd probe: station 9 on PORT: no reply within"},
        {"station falls silent while read",
         [](sim::Simulator& s) { s.station(1).setSilentAfter(10); },
         {"read", "-p", "PORT", "-s", "1", "-o", "out.qf7"},
         1,
         text(ids::TimeOut),
         "out.qf7",
         "kvd read: station 1 on PORT: no reply within"},
        {"station answering with an exception",
         [](sim::Simulator& s) { s.station(2).setFault(sim::FaultMode::Exception); },
         {"get", "-p", "PORT", "-s", "2", "01-03"},
         1,
         text(ids::CommunicationError),
         nullptr,
         "kvd get: station 2 on PORT: the drive answered with exception 4"},
        {"write to a silent station writes none",
         [](sim::Simulator& s) { s.station(2).setFault(sim::FaultMode::Silent); },
         {"write", "good.qf7", "-p", "PORT", "-s", "1,2"},
         1,
         text(ids::CommunicationError)},
        {"port that does not open",
         {},
         {"probe", "-p", "/nonexistent/tty", "-s", "1"},
         1,
         text(ids::CantOpenPort),
         nullptr,
         "kvd probe: /nonexistent/tty: No such file or directory"},
        {"folder as the port",
         {},
         {"probe", "-p", "folder", "-s", "1"},
         1,
         text(ids::CantOpenPort),
         nullptr,
         "folder: Is a directory"},
        {"regular file as the port",
         {},
         {"probe", "-p", "good.qf7", "-s", "1"},
         1,
         text(ids::CantOpenPort),
         nullptr,
         "good.qf7: not a serial port (a regular file)"},
        {"COM number beyond int",
         {},
         {"probe", "-p", "COM-99999999999", "-s", "1"},
         1,
         text(ids::CantOpenPort)},
        {"missing file",
         {},
         {"show", "missing.qf7"},
         1,
         text(ids::ProjectCannotOpen, {"missing.qf7"})},
        {"bad file", {}, {"show", "bad.qf7"}, 1, text(ids::ProjectNotAProject, {"bad.qf7"})},
        {"FIFO given as the file",
         {},
         {"show", "fifo.qf7"},
         1,
         text(ids::ProjectCannotOpen, {"fifo.qf7"})},
        {"bad file to write",
         {},
         {"write", "bad.qf7", "-p", "PORT", "-s", "1"},
         1,
         text(ids::ProjectNotAProject, {"bad.qf7"})},
        {"range backwards",
         {},
         {"probe", "-p", "PORT", "-s", "5-3"},
         2,
         text(ids::StationRangeOrder)},
        {"station repeated",
         {},
         {"write", "good.qf7", "-p", "PORT", "-s", "1,1"},
         2,
         text(ids::StationRepeated)},
        {"station above 32",
         {},
         {"probe", "-p", "PORT", "-s", "30-34"},
         2,
         text(ids::StationAbove32)},
        {"no station", {}, {"probe", "-p", "PORT", "-s", ""}, 2, text(ids::StationEmpty)},
        {"station that is no number", {}, {"get", "-p", "PORT", "-s", "x", "01-03"}, 2, "1 to 32"},
        {"two stations to read",
         {},
         {"read", "-p", "PORT", "-s", "1,2", "-o", "o.qf7"},
         2,
         "one station"},
        {"no output", {}, {"read", "-p", "PORT", "-s", "1"}, 2, "-o FILE"},
        {"unknown model",
         {},
         {"read", "-p", "PORT", "-s", "1", "-o", "o.qf7", "-m", "X"},
         2,
         "--model X"},
        {"no port", {}, {"probe", "-s", "1"}, 2, "--port is required"},
        {"bad line format",
         {},
         {"probe", "-p", "PORT", "-s", "1", "--format", "9X3"},
         2,
         "--format 9X3"},
        {"unknown parameter", {}, {"get", "-p", "PORT", "-s", "1", "99-99"}, 2, "99-99"},
        {"unknown option", {}, {"show", "good.qf7", "--frobnicate"}, 2, "--frobnicate"},
        {"unknown command", {}, {"frobnicate"}, 2, "frobnicate"},
    };

    startLine({drive(1), drive(2)});
    // good.qf7 is read once from a working drive and reused as a valid project by the cases.
    ASSERT_EQ(kvd({"read", "-p", port, "-s", "1", "-o", "good.qf7"}).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator for each case, so a faulted station never carries into the next. The
        // log is not reset, so the write-count check below covers all the cases together.
        line.reset();
        startLine({drive(1), drive(2)});
        if (c.stage)
            c.stage(*line);
        QStringList args = c.args;
        args.replaceInStrings(QRegularExpression("^PORT$"), port);
        const Outcome r = kvd(args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        if (!c.detail.isEmpty()) {
            // The detail follows the message on a line of its own.
            const QStringList errLines = r.err.split(u'\n');
            // indexOf matches whole lines, so message must be a full line of standard error for
            // the detail to be found.
            const auto at = errLines.indexOf(c.message);
            ASSERT_GE(at, 0) << r.err.toStdString();
            EXPECT_TRUE(errLines.value(at + 1).contains(QString(c.detail).replace("PORT", port)))
                << r.err.toStdString();
        }
        // No case may send a write request. That covers the write to stations 1,2 with station 2
        // silent, where not even station 1 may be written.
        EXPECT_EQ(log->count(0x10) + log->count(0x06), 0);
        if (c.fileNotWritten) {
            EXPECT_FALSE(QFile::exists(path(c.fileNotWritten)));
        }
    }
}

TEST_F(Cli, HelpAndPorts) {
    const Outcome ports = kvd({"ports"});
    EXPECT_EQ(ports.status, 0);
    EXPECT_TRUE(ports.out.startsWith("port  ")) << ports.out.toStdString();
    // The ports table ends with the TCPIP row and a final newline.
    EXPECT_TRUE(ports.out.contains(QRegularExpression("\nTCPIP +- +- +- +Ethernet module\n$")))
        << ports.out.toStdString();
    // Each command's own help goes to standard output with status 0.
    for (const char* command :
         {"ports", "probe", "read", "write", "show", "get", "set", "compare", "export", "import"}) {
        const Outcome help = kvd({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: kvd ") + command)) << command;
    }
    EXPECT_EQ(kvd({"--help"}).status, 0);
    // No command at all is a usage error, status 2.
    EXPECT_EQ(kvd({}).status, 2);
}

// compare, export and import on a project read from a drive: what a script that sends a
// parameter set away and takes it back does.
TEST_F(Cli, ExportImportAndCompareAProject) {
    startLine({drive(1)});
    ASSERT_EQ(kvd({"read", "--port", port, "--station", "1", "-o", "p.qf7"}).status, 0);
    // The edit value of 00-11 now differs from what the drive sent.
    editProject(path("p.qf7"), {{"00-11", "42.50"}});

    // Without --port, compare works on the project alone. The row shows 50.00 and then the edited
    // 42.50, and the count goes to standard error.
    const Outcome offline = kvd({"compare", "p.qf7"});
    EXPECT_EQ(offline.status, 0);
    EXPECT_TRUE(lines(offline.out).contains("00-11 50.00 42.50 Keypad frequency reference"))
        << offline.out.toStdString();
    EXPECT_TRUE(offline.err.contains("1 difference")) << offline.err.toStdString();

    // The same project is exported once as CSV and once as an xlsx workbook.
    ASSERT_EQ(kvd({"export", "p.qf7", "-o", "p.csv"}).status, 0);
    ASSERT_EQ(kvd({"export", "p.qf7", "-o", "p.xlsx"}).status, 0);
    // The edit value is put back to 50.00, so only the import can bring 42.50 back.
    editProject(path("p.qf7"), {{"00-11", "50.00"}});
    for (const char* file : {"p.csv", "p.xlsx"}) {
        // Imports into a new file, q.qf7, leaving p.qf7 as it is.
        const Outcome imported = kvd({"import", "p.qf7", file, "-o", "q.qf7"});
        EXPECT_EQ(imported.status, 0) << file << imported.err.toStdString();
        EXPECT_TRUE(imported.err.contains(text(ids::ImportSuccess))) << file;
        // Against the drive (mode 2): the imported edit value is the one difference.
        const Outcome diff =
            kvd({"compare", "q.qf7", "--port", port, "--station", "1", "-o", "d.txt"});
        EXPECT_EQ(diff.status, 0) << file << diff.err.toStdString();
        QFile saved(path("d.txt"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        // The saved list uses CRLF line ends and tabs: code and description, then the imported
        // 42.50, then the drive's 50.00.
        EXPECT_TRUE(bytes.contains("\r\n00-11 Keypad frequency reference\t42.50\t50.00\r\n"))
            << file << bytes.toStdString();
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Removed, so the next file's import writes a new q.qf7 rather than finding the old one.
        QFile::remove(path("q.qf7"));
    }
}

TEST_F(Cli, ExchangeCommandsRefuseWhatTheyCannotDo) {
    startLine({drive(1)});
    ASSERT_EQ(kvd({"read", "--port", port, "--station", "1", "-o", "p.qf7"}).status, 0);
    ASSERT_EQ(kvd({"export", "p.qf7", "-o", "p.csv"}).status, 0);
    QFile csv(path("p.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    QByteArray bad = csv.readAll();
    csv.close();
    // replace changes every line that ends in ",50.00"; the check below expects 00-11's line among
    // those refused.
    bad.replace(",50.00\r\n", ",999.00\r\n"); // beyond the range of 00-11
    QFile badFile(path("bad.csv"));
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write(bad);
    badFile.close();

    struct Case {
        QStringList args;
        int status;
        const char* fileNotWritten;
    };
    // Status 2 is for a command line kvd cannot carry out, 1 for files it cannot read or accept.
    // fileNotWritten names an output that must not appear.
    const std::vector<Case> cases{
        {{"compare", "p.qf7", "--mode", "1"}, 2, nullptr},
        {{"compare", "p.qf7", "--mode", "3"}, 2, nullptr},
        {{"compare", "p.qf7", "--station", "1"}, 2, nullptr},
        {{"export", "p.qf7", "-o", "p.txt"}, 2, "p.txt"},
        {{"export", "p.qf7"}, 2, nullptr},
        {{"import", "p.qf7", "p.txt"}, 2, nullptr},
        {{"import", "p.qf7", "bad.csv", "-o", "r.qf7"}, 1, "r.qf7"},
        {{"import", "p.qf7", "absent.csv", "-o", "r.qf7"}, 1, "r.qf7"},
        {{"export", "absent.qf7", "-o", "a.csv"}, 1, "a.csv"},
    };
    for (const auto& c : cases) {
        const Outcome r = kvd(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << r.err.toStdString();
        if (c.fileNotWritten) {
            EXPECT_FALSE(QFile::exists(path(c.fileNotWritten))) << c.fileNotWritten;
        }
    }
    // The refused line is named; the project file keeps its values.
    const Outcome refused = kvd({"import", "p.qf7", "bad.csv"});
    // Without -o the import targets p.qf7 itself, and the refusal names the CSV line it rejects.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("00-11 Keypad frequency reference,999.00"))
        << refused.err.toStdString();
    // p.qf7 was never edited here, so zero differences shows the refused import left it unchanged.
    EXPECT_EQ(kvd({"compare", "p.qf7"}).err.trimmed(), QStringLiteral("0 differences"));
}

} // namespace

// kvd record samples as the graph window does (one read of 0x2523..0x252D a record) and
// writes the window's export file; kvd plot draws such a file without a display.
TEST_F(Cli, RecordThenPlot) {
    startLine({drive(1)});
    // The AVI input is set to 455, which the record shows as 45.5.
    line->station(1).setInput(sim::Input::Avi, 455);
    const QString csv = path("run.csv");
    // A channel given as name:min:max sets its own scale; Output Frequency keeps its default. The
    // recording lasts one second.
    const Outcome r = kvd({"record", "--port", port, "--station", "1", "--channels",
                           "AVI Input:0:100,Output Frequency", "--seconds", "1", "-o", csv});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Rows are split on CRLF.
    const QStringList rows = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(rows.size(), 4);
    // Header row: an empty first cell, the two channels, then the two unused channels as No
    // display.
    EXPECT_EQ(rows[0], ",AVI Input,Output Frequency,No display,No display");
    // Rows 1 and 2 hold the scales: AVI Input from 0 to 100 as asked, the others from 0.00 to
    // 10.00.
    EXPECT_EQ(rows[1], "Min,0,0.00,0.00,0.00");
    EXPECT_EQ(rows[2], "Max,100,10.00,10.00,10.00");
    // Each record holds a number, AVI at 45.5, the other three channels at zero, and a time of day
    // in hundredths of a second.
    static const QRegularExpression record(
        QStringLiteral("^\\d+,45\\.5,0\\.00,0\\.0,0\\.0,\\d{1,2}:\\d\\d:\\d\\d\\.\\d\\d$"));
    for (qsizetype k = 3; k < rows.size(); ++k)
        EXPECT_TRUE(record.match(rows[k]).hasMatch()) << rows[k].toStdString();
    // 0x2523 to 0x252D is 11 registers (0x252D - 0x2523 + 1). The block must be read exactly once
    // per record row.
    EXPECT_EQ(rows.size() - 3, log->reads(0x2523, 11)) << "one read of the block a record";

    const QString png = path("run.png");
    // plot draws into a 400x300 PNG without a display.
    const Outcome plot = kvd({"plot", csv, "-o", png, "--size", "400x300"});
    ASSERT_EQ(plot.status, 0) << plot.err.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(400, 300));

    struct Case {
        QStringList args;
        int status;
    };
    // Status 2 for an unknown channel, a minimum above the maximum, zero seconds, a .txt input and
    // a size too small. Status 1 for a missing CSV and a missing output folder.
    const Case cases[] = {
        {{"record", "--port", port, "--station", "1", "--channels", "Torque", "--seconds", "1"}, 2},
        {{"record", "--port", port, "--station", "1", "--channels", "DC Voltage:5:1", "--seconds",
          "1"},
         2},
        {{"record", "--port", port, "--station", "1", "--channels", "DC Voltage", "--seconds", "0"},
         2},
        {{"plot", path("missing.csv"), "-o", png}, 1},
        {{"plot", path("notes.txt"), "-o", png}, 2},
        {{"plot", csv, "-o", png, "--size", "12x9"}, 2},
        {{"plot", csv, "-o", path("no/folder/run.png")}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvd(c.args).status, c.status) << c.args.join(u' ').toStdString();
}

namespace {

class CliPassword : public Cli {
protected:
    // Runs kvd password with its passwords fed through standard input.
    Outcome password(const QString& verb, const QByteArray& input) {
        QProcess p;
        start(p, {"password", verb, "--port", port, "--station", "1"});
        p.write(input);
        // Closing the write channel gives kvd end of file, so input that runs short shows up as a
        // missing password.
        p.closeWriteChannel();
        return finished(p);
    }
    // True only when station 1's register 0x0D07 reads 2; an unanswered read never equals 2.
    bool locked() { return line->station(1).readRegister(0x0D07) == 2; }
    // Password writes are single-register 0x06 requests.
    int passwordWrites() { return log->count(0x06); }
};

} // namespace

// Set, change and remove in turn on one drive, with the passwords on standard input; what
// each step prints, its status, and what the drive holds afterwards.
TEST_F(CliPassword, SetChangeRemoveFromStandardInput) {
    // The steps run in order on one drive, each starting from the state the step before left.
    startLine({drive(1)});
    struct Step {
        const char* verb;
        const char* input;
        int status;
        QString message; // a line of standard error; empty for none expected
        bool lockedAfter;
        int writes; // 0x06 requests the drive heard in this step
    };
    // Bad typed input (not decimal, out of range, repeat differs, line missing) ends with status 2
    // before any write. A password the drive does or does not hold ends with 1.
    const Step steps[] = {
        {"remove", "1\n", 1, text(ids::StationHasNoPassword), false, 0},
        {"set", "12a\n12a\n", 2, text(ids::PasswordNotDecimal), false, 0},
        {"set", "70000\n70000\n", 2, text(ids::BeyondRange), false, 0},
        {"set", "1234\n1235\n", 2, text(ids::RepeatPasswordDiffers), false, 0},
        {"set", "1234\n", 2, "a password is missing on standard input", false, 0},
        {"change", "1\n2\n2\n", 1, "has no password; use 'kvd password set'", false, 0},
        {"set", "1234\n1234\n", 0, {}, true, 2},
        {"set", "1\n1\n", 1, "has a password; use 'kvd password change'", true, 0},
        {"change", "4321\n77\n77\n", 1, text(ids::DisablePasswordError), true, 1},
        {"change", "1234\n77\n77\n", 0, {}, true, 3},
        {"remove", "1234\n", 1, text(ids::DisablePasswordError), true, 1},
        {"remove", "77\n", 0, {}, false, 1},
    };
    int writesBefore = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.verb) + " " + s.input);
        const Outcome r = password(QString::fromLatin1(s.verb), QByteArray(s.input));
        EXPECT_EQ(r.status, s.status) << r.err.toStdString();
        if (!s.message.isEmpty()) {
            EXPECT_TRUE(r.err.contains(s.message)) << r.err.toStdString();
        }
        EXPECT_EQ(locked(), s.lockedAfter);
        // writesBefore is the running total from earlier steps, so each step checks only its own
        // 0x06 requests.
        EXPECT_EQ(passwordWrites() - writesBefore, s.writes);
        writesBefore = passwordWrites();
    }
    // The password never comes from the command line.
    const Outcome r = kvd({"password", "set", "1234", "--port", port, "--station", "1"});
    // A password given as an argument is a usage error.
    EXPECT_EQ(r.status, 2);
}

// The simulator's module: found on loopback, given a new address, found there, and the drive
// behind it reached through it.
TEST_F(Cli, ModulesSetIpAndTheDriveBehind) {
    // The stations are left at their defaults, and one still answers probe as station 1 through
    // the TCP port.
    sim::Options o;
    o.mac = {0x00, 0x20, 0x4A, 0x14, 0x01, 0x18};
    o.trace = [log = log](std::string_view l) { log->add(l); };
    sim::Simulator module(o);
    ASSERT_TRUE(module.startTcp("127.0.0.1", 0));
    // Both servers use port 0; kvd finds the module through the UDP port.
    ASSERT_TRUE(module.startUdp("127.0.0.1", 0));
    const QString search = QStringLiteral("127.0.0.1:%1").arg(module.udpPort());
    const QString wait = QString::number(kvdtest::kAnswerTimeout.count());

    // --wait lets the search take as long as a command on a line would wait for an answer.
    Outcome r = kvd({"modules", "--search-address", search, "--wait", wait});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The MAC is printed in lower case with dashes, followed by the module's address.
    EXPECT_EQ(lines(r.out), QStringList{"00-20-4a-14-01-18 127.0.0.1"});

    // Texts that are no MAC, no address or too long a name: nothing is sent.
    const QString longName(27, u'x');
    // A MAC of five groups, an address containing 256, and a 27-character name. Each is refused
    // with status 2, and the module keeps its address.
    for (const QStringList& bad : {QStringList{"00-20-4a-14-01", "127.0.0.41"},
                                   QStringList{"00-20-4a-14-01-18", "127.0.0.256"},
                                   QStringList{"00-20-4a-14-01-18", "127.0.0.41", "--name",
                                               longName}}) {
        r = kvd(QStringList{"set-ip"} + bad + QStringList{"--search-address", search});
        EXPECT_EQ(r.status, 2) << bad.join(' ').toStdString();
        EXPECT_EQ(module.moduleAddress(), "127.0.0.1");
    }

    // An upper-case MAC is accepted; the reply prints it in lower case.
    r = kvd({"set-ip", "00-20-4A-14-01-18", "127.0.0.41", "--search-address", search, "--wait",
             wait});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.out), QStringList{"00-20-4a-14-01-18 127.0.0.41"});
    r = kvd({"modules", "--search-address", search, "--wait", wait});
    EXPECT_EQ(lines(r.out), QStringList{"00-20-4a-14-01-18 127.0.0.41"});

    // The drive is probed through the module's TCP port at its new address.
    r = kvd({"probe", "--port", QStringLiteral("tcp:127.0.0.41:%1").arg(module.tcpPort()),
             "--stations", "1"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();

    // Nobody at the search address: no module, status 1.
    module.stop();
    // Once the module stops, nothing answers. A wait of 200 keeps the test short, and finding no
    // module gives status 1 with empty output.
    r = kvd({"modules", "--search-address", search, "--wait", "200"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
}
