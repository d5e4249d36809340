// Connecting, the keep-alive and disconnecting, against the drive simulator on a real
// pseudo-terminal or loopback TCP.
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "link/ConnectionSettings.h"
#include "link/Connector.h"
#include "link/ModbusRtu.h"
#include "link/ModuleFile.h"
#include "link/PortList.h"
#include "link/StationList.h"
#include "resources/StringIds.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <pty.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kvd;
using kvdtest::ScriptedPrompter;
using Frame = std::vector<std::uint8_t>;

namespace {

// The requests the simulated line received, in order.
class FrameLog {
public:
    // Takes one trace line from the simulator. Only lines beginning "rx " are used: the rest is
    // read as whitespace-separated hex bytes, each narrowed to a byte. For example, "rx 01 03 25
    // 2f" becomes the frame {0x01, 0x03, 0x25, 0x2F}. The mutex lets add and take run on different
    // threads.
    void add(std::string_view line) {
        if (!line.starts_with("rx "))
            return;
        std::istringstream in{std::string(line.substr(3))};
        Frame f;
        unsigned b = 0;
        while (in >> std::hex >> b)
            f.push_back(static_cast<std::uint8_t>(b));
        std::lock_guard lock(mu_);
        frames_.push_back(f);
    }
    // Hands over the frames collected so far and empties the list, so each check sees only the
    // traffic since the previous take.
    std::vector<Frame> take() {
        std::lock_guard lock(mu_);
        return std::exchange(frames_, {});
    }

private:
    std::mutex mu_;
    std::vector<Frame> frames_;
};

// Builds the Modbus RTU request that reads one register from a station. Tests compare whole frames
// against these.
Frame read1(int station, std::uint16_t reg) {
    return rtu::readRequest(static_cast<std::uint8_t>(station), reg, 1);
}

// By default a drive has model 1205, version 1100 and family 0x0100. Giving one station another
// family, such as 0x0200, makes the connector ask about a mismatch.
sim::StationConfig drive(int address, int model = 1205, std::uint16_t version = 1100,
                         std::uint16_t family = 0x0100) {
    sim::StationConfig c;
    c.address = address;
    c.modelCode = model;
    c.version = version;
    c.family = family;
    return c;
}

// Returns an empty array when the file cannot be opened, so a file that was never written compares
// equal to an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window's side: status panes, the keep-alive timer, the wait cursor.
class RecordingHost : public ConnectionHost {
public:
    // Holds the last text shown in each of the five panes, indexed by pane number. The tests read
    // panes 1, 2 and 4.
    QString status[5];
    bool keepAlive = false;
    bool busy = false;
    int autoUpdateStops = 0;
    void showStatus(int pane, const QString& text) override { status[pane] = text; }
    void setKeepAlive(bool running) override { keepAlive = running; }
    void setBusy(bool on) override { busy = on; }
    void stopAutoUpdate() override { ++autoUpdateStops; }
    // Whether the state said online each time the host was told of a change.
    const AppState* watched = nullptr;
    QList<bool> onlineWhenTold;
    // Records whether the watched state said "connected" at the moment the host was told. This
    // lets a test check that the connector updates the state before it tells the host.
    void connectionChanged() override { onlineWhenTold.append(watched && watched->connected); }
};

// Notes whether a box came up under the wait cursor, and lets a test act inside a box.
class HookedPrompter : public ScriptedPrompter {
public:
    // Keeps a reference to the host so each box can see whether the wait cursor was on when it
    // appeared.
    explicit HookedPrompter(const RecordingHost& host) : host_(host) {}
    std::function<void()> inBox;
    bool boxWhileBusy = false;
    void message(int id, const QStringList& args, Icon icon) override {
        ScriptedPrompter::message(id, args, icon);
        box();
    }
    void messageText(const QString& text, Icon icon) override {
        ScriptedPrompter::messageText(text, icon);
        box();
    }
    // A question runs the hook before the scripted answer is taken. A message is recorded first
    // and hooked afterwards, so an inBox action already sees that message in the list.
    Answer ask(int id, Buttons buttons, const QStringList& args, Icon icon) override {
        box();
        return ScriptedPrompter::ask(id, buttons, args, icon);
    }

private:
    void box() {
        // The flag is OR-ed in, so a single box shown under the wait cursor keeps it true for the
        // rest of the test.
        boxWhileBusy |= host_.busy;
        if (inBox)
            inBox();
    }
    const RecordingHost& host_;
};

class ConnectTest : public ::testing::Test {
protected:
    // Loads the resources once per suite from the build's binary folder. The message texts the
    // tests compare come from these resources.
    static void SetUpTestSuite() { ASSERT_TRUE(ResourceLibrary::instance().load(KVD_BIN_DIR)); }

    void SetUp() override {
        // The connector writes its settings and module files into the program folder.
        state.programFolder = program.path() + "/";
        state.tempFolder = temp.path();
        host.watched = &state;
    }

    // A line of drives on a pseudo-terminal (or on loopback TCP).
    void startLine(std::vector<sim::StationConfig> stations, bool tcp = false) {
        sim::Options o;
        o.stations = std::move(stations);
        // The lambda holds its own copy of the shared pointer, so the log outlives the callback no
        // matter which member is destroyed first.
        o.trace = [log = log](std::string_view line) { log->add(line); };
        line = std::make_unique<sim::Simulator>(o);
        // Port 0 lets the system choose a free loopback port, which the tests read back through
        // tcpPort().
        if (tcp)
            ASSERT_TRUE(line->startTcp("127.0.0.1", 0));
        else
            ASSERT_TRUE(line->startPty());
    }

    ConnectRequest request(const QString& stations) const {
        ConnectRequest r;
        // With no line started, the port entry is left empty.
        r.portEntry = line ? QString::fromStdString(line->devicePath()) : QString();
        r.baudIndex = 1;
        r.dataBitsIndex = 1;
        r.parityIndex = 2;
        r.stopBitsIndex = 1;
        r.stationText = stations;
        return r;
    }

    // Sets the reply timeout on the state's link before connecting, so each test controls how long
    // a silent station is waited for.
    ConnectResult connect(const ConnectRequest& r) {
        state.ensureLink().setReplyTimeout(replyTimeout);
        return connector.connect(r);
    }

    QByteArray settingsFile() const { return readFile(program.filePath(kConnectionFile)); }
    QByteArray moduleFile() const { return readFile(program.filePath(kModuleFile)); }
    // False both when there is no link and when a link exists but is closed.
    bool linkOpen() const { return state.link && state.link->isOpen(); }

    QTemporaryDir program, temp;
    AppState state;
    RecordingHost host;
    HookedPrompter prompter{host};
    // A test whose stations must stay silent sets kSilenceTimeout.
    std::chrono::milliseconds replyTimeout = kvdtest::kAnswerTimeout;
    Connector connector{state, prompter, host};
    std::shared_ptr<FrameLog> log = std::make_shared<FrameLog>();
    std::unique_ptr<sim::Simulator> line;
};

} // namespace

// Station 2 has family 0x0200 while the others have 0x0100, so one Yes/No question is asked, and
// answering Yes lets the connection go on. The first station sets the drive model (402). The last
// station probed sets cachedRunSource (2, from its register 0x0002). Pane 1 shows the first
// station's version 1230 as "1.230".
TEST_F(ConnectTest, ConnectsEveryStationAfterTheFamilyCheckAndTheProbe) {
    startLine({drive(1, 402, 1230), drive(2, 403, 1240, 0x0200), drive(3, 1205, 1250)});
    line->station(1).setRegister(0x0002, 1);
    line->station(3).setRegister(0x0002, 2);
    prompter.plan({Answer::Yes}); // station 2 belongs to another drive family

    EXPECT_EQ(connect(request("1-3")), ConnectResult::Connected);

    ASSERT_EQ(prompter.questionIds(), std::vector<int>{ids::InverterTypeMismatch});
    EXPECT_EQ(prompter.questions[0].buttons, Buttons::YesNo);
    EXPECT_EQ(prompter.questions[0].icon, Icon::Information);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::LinkSuccessful});
    EXPECT_FALSE(prompter.boxWhileBusy);
    EXPECT_FALSE(host.busy);

    // The family of every station first, then 00-02, 13-00 and 13-01 of each, one word each.
    EXPECT_EQ(log->take(),
              (std::vector<Frame>{read1(1, 0x252F), read1(2, 0x252F), read1(3, 0x252F),
                                  read1(1, 0x0002), read1(1, 0x0D00), read1(1, 0x0D01),
                                  read1(2, 0x0002), read1(2, 0x0D00), read1(2, 0x0D01),
                                  read1(3, 0x0002), read1(3, 0x0D00), read1(3, 0x0D01)}));

    EXPECT_TRUE(state.connected);
    EXPECT_FALSE(state.viaModule);
    EXPECT_TRUE(linkOpen());
    EXPECT_EQ(state.stations, (QList<int>{1, 2, 3}));
    EXPECT_EQ(state.modelCodes, (QList<int>{402, 403, 1205}));
    EXPECT_EQ(state.versions, (QList<int>{1230, 1240, 1250}));
    EXPECT_EQ(state.driveModelCode, 402);
    EXPECT_EQ(state.cachedRunSource, 2); // the last station probed
    EXPECT_EQ(state.stationText, "1-3");
    EXPECT_TRUE(host.keepAlive);
    EXPECT_EQ(host.status[1], "1.230");
    EXPECT_EQ(host.status[2], "1-3");
    EXPECT_EQ(host.status[4], "Online");
    EXPECT_EQ(host.onlineWhenTold, QList<bool>{true});

    const QByteArray dev = line->devicePath().c_str();
    EXPECT_EQ(settingsFile(), dev + "\n1\n121\n1-3\n");
    EXPECT_EQ(moduleFile(), dev + "\n");
}

// Declining at station 2 stops the connection: station 3's family is never read, no register
// beyond the family is asked, and neither file is written.
TEST_F(ConnectTest, AnotherDriveFamilyDeclinedStopsBeforeTheProbe) {
    startLine({drive(1), drive(2, 1205, 1100, 0x0200), drive(3)});
    prompter.plan({Answer::No});

    EXPECT_EQ(connect(request("1-3")), ConnectResult::FamilyDeclined);

    EXPECT_EQ(log->take(), (std::vector<Frame>{read1(1, 0x252F), read1(2, 0x252F)}));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_FALSE(state.connected);
    EXPECT_FALSE(linkOpen());
    EXPECT_TRUE(state.stations.isEmpty());
    EXPECT_FALSE(host.keepAlive);
    EXPECT_FALSE(host.busy);
    EXPECT_TRUE(settingsFile().isEmpty());
    EXPECT_TRUE(moduleFile().isEmpty());
}

// setSilentAfter(n) lets a station answer n requests and then go quiet. Station 2 answers its
// family read and 00-02, and station 3 also answers 13-00. Every failed station is named in one
// text message, and the link is deleted, not just closed.
TEST_F(ConnectTest, StationsFailingTheModelReadAreListedAndNothingStaysOnline) {
    startLine({drive(1), drive(2), drive(3)});
    line->station(2).setSilentAfter(2); // family and 00-02 answered, 13-00 and 13-01 not
    line->station(3).setSilentAfter(3); // only 13-01 unanswered

    EXPECT_EQ(connect(request("1,2,3")), ConnectResult::StationsFailed);

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "The station num connect failure :2,3!");
    EXPECT_FALSE(prompter.boxWhileBusy);
    // Both model registers are asked even when the first gets no answer.
    EXPECT_EQ(line->station(2).requestCount(), 4u);
    EXPECT_EQ(line->station(3).requestCount(), 4u);
    EXPECT_FALSE(state.connected);
    EXPECT_EQ(state.link, nullptr);
    EXPECT_TRUE(state.stations.isEmpty());
    EXPECT_TRUE(state.modelCodes.isEmpty());
    EXPECT_TRUE(state.versions.isEmpty());
    EXPECT_FALSE(host.keepAlive);
    EXPECT_TRUE(settingsFile().isEmpty());
    EXPECT_TRUE(moduleFile().isEmpty());
}

// Each case breaks a different early exchange on station 2. framesToStation2 is how many requests
// reached it before the connector gave up: 1 for each fault in the family read, 2 when 00-02 goes
// unanswered, and 0 when station 2 is not on the list. Every case ends with the same
// communication-error message.
TEST_F(ConnectTest, FailedExchangesBeforeTheModelReadEndWithCommunicationError) {
    startLine({drive(1), drive(2)});
    const struct {
        const char* what;
        const char* stations;
        std::function<void()> stage;
        std::uint64_t framesToStation2;
    } cases[] = {
        {"family read unanswered", "1,2",
         [&] { line->station(2).setFault(sim::FaultMode::Silent); }, 1},
        {"family read with a bad CRC", "1,2",
         [&] { line->station(2).setFault(sim::FaultMode::BadCrc); }, 1},
        {"family read answered with another function", "1,2",
         [&] { line->station(2).setFault(sim::FaultMode::BadFunction); }, 1},
        {"family read refused with an exception", "1,2",
         [&] { line->station(2).setFault(sim::FaultMode::Exception); }, 1},
        {"00-02 unanswered", "1,2", [&] { line->station(2).setSilentAfter(1); }, 2},
        {"station not on the line", "1,7", [] {}, 0},
        // Not a number counts as station 0, the broadcast address: nothing goes out.
        {"no bus address", "abc", [] {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the faults and counters of both stations so one case does not leak into the next.
        for (int s : {1, 2}) {
            line->station(s).clearFaults();
            line->station(s).resetCounters();
        }
        c.stage();
        prompter.clear();
        // Throws away the frames from the previous case.
        log->take();

        EXPECT_EQ(connect(request(c.stations)), ConnectResult::CommFailed);
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::CommunicationError});
        EXPECT_FALSE(prompter.boxWhileBusy);
        EXPECT_EQ(line->station(2).requestCount(), c.framesToStation2);
        // No request may go to address 0, the broadcast address.
        EXPECT_EQ(line->station(1).broadcastCount(), 0u);
        EXPECT_FALSE(state.connected);
        EXPECT_FALSE(linkOpen());
        EXPECT_TRUE(state.stations.isEmpty());
        EXPECT_FALSE(host.keepAlive);
        EXPECT_TRUE(settingsFile().isEmpty());
    }
}

// Each bad text must be refused with its own message before any frame is sent. The baud index is
// changed to 3 so the test can show that the stored settings did not change.
TEST_F(ConnectTest, BadStationTextsAreRefusedBeforeTheLineIsTouched) {
    startLine({drive(1)});
    const struct {
        const char* text;
        int message;
    } cases[] = {
        {"", ids::StationEmpty},
        {"33", ids::StationAbove32},
        {"30-34", ids::StationAbove32},
        {"123456", ids::StationAbove32},
        {"1,2-123456", ids::StationAbove32},
        {"1-000005,9", ids::StationAbove32}, // a range end of six characters, not last
        {"5-3", ids::StationRangeOrder},
        {"40-35", ids::StationRangeOrder}, // the order is checked before the stations
        {"2,2", ids::StationRepeated},
        {"1-3,2", ids::StationRepeated},
    };
    // Starts with a non-empty station list so the test can show that a failed parse clears it.
    state.stations = {9}; // whatever an earlier parse left
    const ConnectionSettings before = state.settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        prompter.clear();
        ConnectRequest r = request(c.text);
        r.baudIndex = 3;
        EXPECT_NE(connect(r), ConnectResult::Connected);
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{c.message});
        EXPECT_TRUE(state.stations.isEmpty());
        EXPECT_EQ(state.settings, before); // the choices are stored only after a good parse
        EXPECT_FALSE(linkOpen());
    }
    EXPECT_TRUE(log->take().empty());
}

// Calls the parser directly, with no connector involved. A single number of five characters is
// still a station. A range end of six characters, as in "1-000005", is reported as above 32. In
// "1--5" the range end "-5" is below 1 and is reported as a range-order error. In "1," the empty
// piece is read as station 0.
TEST(StationListBounds, LengthRulesAndLowStationsAtTheirEdges) {
    const struct {
        const char* text;
        std::vector<int> stations;
        int error;
    } cases[] = {
        {"00005", {5}, 0},                         // five characters: still a station
        {"1-00005", {1, 2, 3, 4, 5}, 0},           // a range end of five characters
        {"01-005", {1, 2, 3, 4, 5}, 0},            // the six-character rule skips ranges
        {"1,", {1, 0}, 0},                         // an empty piece is station 0
        {"1--5", {}, kvd::ids::StationRangeOrder}, // "-5" is below 1
        {"1-000005", {}, kvd::ids::StationAbove32},
    };
    for (const auto& c : cases) {
        const auto r = parseStationList(c.text);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.stations, c.stations) << c.text;
    }
}

// In every case the port fails to open, the link is deleted and nothing is saved. portSelection
// stores the COM number minus one (COM97 gives 96, COM32 gives 31), -1 for a device path or TCPIP,
// and 0 for an empty entry. A 0 in the expected ids marks a message given as text; for a path,
// that text is the advice.
TEST_F(ConnectTest, APortThatDoesNotOpenIsReportedAndTheLinkDeleted) {
    // After the port message, what is wrong with the path in words the user can act on.
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("folder"));
    const QString plain = scratch.filePath(QStringLiteral("plain"));
    const QString fifo = scratch.filePath(QStringLiteral("fifo"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A FIFO is neither a folder nor a regular file, so it gets the general "not a serial port"
    // wording.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::string folderEntry = folder.toStdString(), plainEntry = plain.toStdString(),
                      fifoEntry = fifo.toStdString();

    const struct {
        std::string entry;
        int portSelection;
        std::vector<int> messages;
        QString advice; // the text of the message after the port message
    } cases[] = {
        {"COM97 : Nowhere", 96, {ids::CantOpenPort}, {}}, // names no device
        {"COM32 : Gone", 31, {ids::CantOpenPort, 0}, "/dev/ttyS31 does not exist."},
        {"/nonexistent/tty0", -1, {ids::CantOpenPort, 0}, "/nonexistent/tty0 does not exist."},
        {folderEntry, -1, {ids::CantOpenPort, 0}, folder + " is a folder, not a serial port."},
        {plainEntry, -1, {ids::CantOpenPort, 0}, plain + " is a regular file, not a serial port."},
        {fifoEntry, -1, {ids::CantOpenPort, 0}, fifo + " is not a serial port."},
        {"", 0, {ids::CantOpenPort}, {}},
        {"TCPIP", -1, {0, ids::CantOpenPort}, {}}, // no module: "no nx40!" first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        prompter.clear();
        ConnectRequest r = request("1");
        r.portEntry = QString::fromStdString(c.entry);
        EXPECT_EQ(connect(r), ConnectResult::PortFailed);
        EXPECT_EQ(prompter.messageIds(), c.messages);
        if (!c.advice.isEmpty()) {
            EXPECT_TRUE(prompter.messages.back().text.startsWith(c.advice))
                << prompter.messages.back().text.toStdString();
        }
        EXPECT_EQ(state.link, nullptr);
        EXPECT_FALSE(state.connected);
        EXPECT_TRUE(state.stations.isEmpty());
        EXPECT_EQ(state.settings.portSelection, c.portSelection);
        EXPECT_FALSE(prompter.boxWhileBusy);
        EXPECT_FALSE(host.busy);
    }
    // The prompter is cleared in each case, so the first message here belongs to the last case,
    // TCPIP with no module.
    EXPECT_EQ(prompter.messages.front().text, "no nx40!");
    EXPECT_TRUE(settingsFile().isEmpty());
}

// A device the user may not open names its group and how to join it. The test needs a
// device this user cannot open: as root it checks from a child that became nobody.
TEST(PortAccess, ADeviceWithoutRightsNamesItsGroupAndTheWayIn) {
    auto& resources = ResourceLibrary::instance();
    // The suite fixture may already have loaded the resources; they are loaded here only if it has
    // not.
    ASSERT_TRUE(resources.isLoaded() || resources.load(KVD_BIN_DIR));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[128] = {};
    ASSERT_EQ(::ttyname_r(slave, name, sizeof name), 0);
    ::fchmod(slave, 0600);
    const PortRights mine = portRights(QString::fromLocal8Bit(name));
    EXPECT_TRUE(mine.mayOpen);
    EXPECT_FALSE(mine.group.isEmpty());
    if (::geteuid() != 0) {
        ::close(slave);
        ::close(master);
        GTEST_SKIP() << "needs root to look at the device as another user";
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const QByteArray advice = portAccessAdvice(QString::fromLocal8Bit(name)).toUtf8();
        const PortRights rights = portRights(QString::fromLocal8Bit(name));
        // Sends the advice, a newline and the open verdict through the pipe. _exit ends the child
        // without running the parent's exit handlers.
        const QByteArray out = advice + '\n' + (rights.mayOpen ? "may" : "may not");
        (void)!::write(pipeFds[1], out.constData(), static_cast<std::size_t>(out.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray got;
    char buffer[512];
    ssize_t n;
    // Reads until end of file. That only comes once the child has exited, because the parent
    // closed its own write end before reading.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(slave);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The advice names the user the child ran as, and the group the parent saw for the device.
    const QString expected =
        QStringLiteral("You may not open %1: it belongs to group %2. Add yourself to the group "
                       "(sudo adduser nobody %2) and log in again.\nmay not")
            .arg(QString::fromLocal8Bit(name), mine.group);
    EXPECT_EQ(QString::fromUtf8(got), expected);
}

// The first case reaches the module through the host in the settings. The second leaves the host
// empty and uses the module from the list. Eight frames is two family reads plus three probe reads
// for each of the two stations. The settings file stores -1 as the port selection for TCPIP, and
// an empty module name is written as " ".
TEST_F(ConnectTest, TcpipReachesTheModuleAddressOfTheSettingsOrTheChosenModule) {
    startLine({drive(1, 402, 1230), drive(2)}, true);
    const std::string mac = "02-4b-56-44-00-01";
    const ModuleEntry found{mac, "127.0.0.1", "", "127.0.0.1", line->tcpPort()};
    const struct {
        const char* what;
        QString moduleHost;
        std::vector<ModuleEntry> modules;
        QByteArray file;
    } cases[] = {
        {"module address of the settings", "127.0.0.1", {}, "TCPIP\n\n"},
        {"module of the list",
         "",
         {found},
         QByteArray("TCPIP\n") + mac.c_str() + "\n1\n" + mac.c_str() + "\n \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state.settings.moduleHost = c.moduleHost;
        state.settings.modulePort = line->tcpPort();
        ConnectRequest r = request("1,2");
        r.portEntry = "TCPIP";
        r.modules = c.modules;
        prompter.clear();
        log->take();

        EXPECT_EQ(connect(r), ConnectResult::Connected);
        EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::LinkSuccessful});
        EXPECT_EQ(log->take().size(), 8u);
        EXPECT_TRUE(state.viaModule);
        EXPECT_EQ(state.modelCodes, (QList<int>{402, 1205}));
        EXPECT_EQ(moduleFile(), c.file);
        EXPECT_EQ(settingsFile(), "-1\n1\n121\n1,2\n");
        // Disconnecting between cases keeps the next connect from returning AlreadyConnected, and
        // it clears viaModule.
        connector.disconnect();
        EXPECT_FALSE(state.viaModule);
    }
}

// Each poll reads register 0x2501 once from every station. A station that does not answer is
// dropped, and its model and version go with it at the same position. With auto-update on station
// 1 switched on, dropping station 1 switches it off, and the host is told once. Dropping the last
// station takes the connection offline, clears panes 1 and 2, and shows "Unlink".
TEST_F(ConnectTest, KeepAliveDropsSilentStationsAndGoesOfflineWithTheLast) {
    startLine({drive(1, 402, 1230), drive(2, 403, 1240)});
    ASSERT_EQ(connect(request("1,2")), ConnectResult::Connected);
    log->take();
    prompter.clear();
    host.onlineWhenTold.clear();

    connector.poll();
    EXPECT_EQ(log->take(), (std::vector<Frame>{read1(1, 0x2501), read1(2, 0x2501)}));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(host.status[2], "1,2");
    EXPECT_TRUE(host.onlineWhenTold.isEmpty()); // nothing changed

    state.autoUpdateStation = 1;
    state.autoUpdateOn = true;
    line->station(1).setFault(sim::FaultMode::Silent);
    connector.poll();
    ASSERT_EQ(prompter.messageIds(), std::vector<int>{ids::StationDropped});
    EXPECT_EQ(prompter.messages[0].args, QStringList{"1"});
    EXPECT_TRUE(state.connected);
    EXPECT_FALSE(state.autoUpdateOn);
    EXPECT_EQ(state.stations, QList<int>{2});
    EXPECT_EQ(state.modelCodes, QList<int>{403}); // still in step with the stations
    EXPECT_EQ(state.versions, QList<int>{1240});
    EXPECT_EQ(host.status[2], "2");
    EXPECT_EQ(host.status[4], "Online");
    EXPECT_TRUE(host.keepAlive);
    EXPECT_EQ(host.onlineWhenTold, QList<bool>{true}); // a station and the update mode went

    prompter.clear();
    line->station(2).setFault(sim::FaultMode::Silent);
    // A short timeout keeps the poll, in which no station answers, from waiting out the normal
    // reply time.
    state.link->setReplyTimeout(kvdtest::kSilenceTimeout); // nobody answers any more
    connector.poll();
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::StationDropped});
    EXPECT_FALSE(state.connected);
    EXPECT_FALSE(linkOpen());
    EXPECT_TRUE(state.stations.isEmpty());
    EXPECT_FALSE(host.keepAlive);
    EXPECT_EQ(host.status[1], "");
    EXPECT_EQ(host.status[2], "");
    EXPECT_EQ(host.status[4], "Unlink");
    EXPECT_EQ(host.onlineWhenTold, (QList<bool>{true, false}));

    // A tick that arrives after the end sends nothing.
    log->take();
    connector.poll();
    EXPECT_TRUE(log->take().empty());
}

// Only whether an exchange succeeded decides whether a station is dropped. An answer with the
// wrong function code but the right length still counts as alive.
TEST_F(ConnectTest, KeepAliveLooksAtTheExchangeResultOnly) {
    startLine({drive(1), drive(2)});
    const struct {
        sim::FaultMode mode;
        bool dropped;
    } cases[] = {
        {sim::FaultMode::Silent, true},
        {sim::FaultMode::BadCrc, true},
        {sim::FaultMode::BadFunction, false}, // an answer of the right length is life
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        line->station(2).clearFaults();
        // Starts each case from a fresh connection. On the first pass there is nothing to
        // disconnect.
        connector.disconnect();
        ASSERT_EQ(connect(request("1,2")), ConnectResult::Connected);
        line->station(2).setFault(c.mode);
        connector.poll();
        EXPECT_EQ(state.stations, c.dropped ? QList<int>{1} : (QList<int>{1, 2}));
    }
}

// A poll that arrives while a box from a poll is still open must return without sending anything.
// Two boxes open, so the hook calls poll twice from inside them, yet station 3 still receives only
// the outer poll's single request.
TEST_F(ConnectTest, AKeepAliveTickInsideAMessageBoxDoesNotRunAgain) {
    startLine({drive(1), drive(2), drive(3)});
    ASSERT_EQ(connect(request("1-3")), ConnectResult::Connected);
    // Resets station 3's counters after connecting so its count covers only the poll.
    line->station(3).resetCounters();
    line->station(1).setFault(sim::FaultMode::Silent);
    line->station(2).setFault(sim::FaultMode::Silent);
    prompter.clear();
    prompter.inBox = [this] { connector.poll(); }; // the timer fires while the box is up

    connector.poll();

    EXPECT_EQ(prompter.messageIds(), (std::vector<int>{ids::StationDropped, ids::StationDropped}));
    EXPECT_EQ(line->station(3).requestCount(), 1u);
    EXPECT_EQ(state.stations, QList<int>{3});
}

// A second connect while online is refused without touching the line. Disconnecting stops
// auto-update once, and the host sees the state already offline when it is told.
TEST_F(ConnectTest, DisconnectClosesTheLinkAndAConnectionCanFollow) {
    startLine({drive(1)});
    ASSERT_EQ(connect(request("1")), ConnectResult::Connected);
    EXPECT_EQ(connector.connect(request("1")), ConnectResult::AlreadyConnected);
    state.autoUpdateOn = true;
    host.onlineWhenTold.clear();

    connector.disconnect();

    EXPECT_EQ(host.onlineWhenTold, QList<bool>{false});
    EXPECT_EQ(host.autoUpdateStops, 1);
    EXPECT_EQ(state.link, nullptr);
    EXPECT_FALSE(state.connected);
    EXPECT_FALSE(host.keepAlive);
    EXPECT_TRUE(state.stations.isEmpty());
    EXPECT_EQ(host.status[1], "");
    EXPECT_EQ(host.status[2], "");
    EXPECT_EQ(host.status[4], "Unlink");

    log->take();
    connector.poll();
    EXPECT_TRUE(log->take().empty());
    state.autoUpdateOn = false;
    EXPECT_EQ(connect(request("1")), ConnectResult::Connected);
}

// A ttySn device becomes COM n+1 (ttyS10 gives COM11). In this list ttyUSB1 becomes COM34 and
// ttyACM0 becomes COM65. An empty description is replaced by the device name, and trailing spaces
// are trimmed. After the COM entries come the other devices in path order, and TCPIP is always
// last.
TEST(PortList, ComPortsByNumberThenOtherDevicesThenTcpip) {
    const QStringList entries = portEntries({
        {"/dev/ttyUSB1", "FT232R USB UART "},
        {"/dev/ttyAMA0", "PL011"},
        {"/dev/ttyS10", "16550A"},
        {"/dev/ttyS1", ""},
        {"/dev/ttyACM0", "CDC"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1", "Adapter"},
    });
    EXPECT_EQ(entries,
              (QStringList{"COM2 : ttyS1", "COM11 : 16550A", "COM34 : FT232R USB UART",
                           "COM65 : CDC", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1 : Adapter",
                           "/dev/ttyAMA0 : PL011", "TCPIP"}));
    EXPECT_EQ(portOfEntry(entries[4]), "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1");

    // A selection of 10 finds COM11 at index 1. A selection of -1 looks for the typed device, even
    // when that device is listed under a COM name. A device that is not listed, or COM5 (selection
    // 4), gives -1.
    const struct {
        const char* what;
        int selection;
        QString device;
        int index;
    } cases[] = {
        {"COM number", 10, {}, 1},
        {"TCPIP", -1, {}, 6},
        {"typed device of a COM entry", -1, "/dev/ttyUSB1", 2},
        {"typed device elsewhere", -1, "/dev/ttyAMA0", 5},
        {"pseudo-terminal", -1, "/dev/pts/7", -1},
        {"port not present", 4, {}, -1},
    };
    for (const auto& c : cases) {
        ConnectionSettings s;
        s.portSelection = c.selection;
        s.portDevice = c.device;
        EXPECT_EQ(findPortEntry(entries, s), c.index) << c.what;
    }
}

TEST(ModuleFile, NamesTheModulesFoundAndIgnoresATinyFile) {
    QTemporaryDir program, temp;
    const std::vector<ModuleEntry> used = {{"00-20-4a-14-01-18", "10.0.0.5", "Pump", "", 0},
                                           {"00-20-4a-14-01-19", "10.0.0.6", "", "", 0}};
    // The program folder cannot be written: the temporary folder takes the file.
    const QString missing = program.filePath("gone");
    ASSERT_TRUE(writeModuleFile(missing, temp.path(), "TCPIP", "00-20-4a-14-01-18", used));
    EXPECT_EQ(readFile(QDir(temp.path()).filePath(kModuleFile)),
              "TCPIP\n00-20-4a-14-01-18\n2\n00-20-4a-14-01-18\nPump\n00-20-4a-14-01-19\n \n");

    const auto file = readModuleFile(missing, temp.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->portEntry, "TCPIP");
    EXPECT_EQ(file->lastMac, "00-20-4a-14-01-18");
    std::vector<ModuleEntry> found = {{"00-20-4a-14-01-19", "10.0.0.6", "", "", 0},
                                      {"00-20-4a-14-01-18", "10.0.0.9", "", "", 0},
                                      {"00-20-4a-14-01-20", "10.0.0.7", "", "", 0}};
    nameModules(found, *file);
    EXPECT_EQ(found[0].name, "");
    EXPECT_EQ(found[1].name, "Pump");
    EXPECT_EQ(found[2].name, "");

    // A three-byte file is not read. A count larger than the lines that follow yields only the
    // names present. A COM entry has no MAC line, so its second line is already the count.
    const struct {
        const char* what;
        QByteArray text;
        bool read;
        int names;
    } cases[] = {
        {"three bytes", "COM", false, 0},
        {"count beyond the lines", "TCPIP\nab\n99\nm1\nn1\nm2\n", true, 2},
        {"COM entry has no module line", "COM3 : USB\n1\nm1\nn1\n", true, 1},
    };
    for (const auto& c : cases) {
        QFile f(program.filePath(kModuleFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        const auto r = readModuleFile(program.path(), temp.path());
        EXPECT_EQ(r.has_value(), c.read) << c.what;
        if (r) {
            EXPECT_EQ(r->names.size(), c.names) << c.what;
        }
    }
}

// The text is a host with an optional port, and the port defaults to 502. An empty host, a port of
// 0, a port above 65535 or a port that is not a number are all refused, and a refused text leaves
// both outputs as they were.
TEST(ModuleAddress, HostAndPortFromTheSettingOrTheEnvironment) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:1502", true, "127.0.0.1", 1502},
        {"10.0.0.5", true, "10.0.0.5", 502},
        {":502", false, "", 0},
        {"10.0.0.5:0", false, "", 0},
        {"10.0.0.5:70000", false, "", 0},
        {"10.0.0.5:x", false, "", 0},
    };
    for (const auto& c : cases) {
        QString host = "old";
        int port = 1;
        EXPECT_EQ(parseModuleAddress(c.text, host, port), c.ok) << c.text;
        EXPECT_EQ(host, c.ok ? QString(c.host) : QString("old")) << c.text;
        EXPECT_EQ(port, c.ok ? c.port : 1) << c.text;
    }

    QTemporaryDir none;
    // The environment variable supplies the module address when the folder has no settings file.
    // It is unset straight away so later tests do not see it.
    qputenv("KVD_MODULE_ADDRESS", "127.0.0.1:1502");
    ConnectionSettings s;
    LoadConnectionSettings(s, none.path(), QString());
    qunsetenv("KVD_MODULE_ADDRESS");
    EXPECT_EQ(s.moduleHost, "127.0.0.1");
    EXPECT_EQ(s.modulePort, 1502);
}
