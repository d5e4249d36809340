/*
 * Tests processHandOver, which reads the hand-over file in the temp folder and acts on the mode
 * given in its first line. Mode 0 and unknown modes do nothing, mode 1 opens the project path that
 * follows, and mode 2 connects through the port and station text that follow. The tests check that
 * the file is deleted in every case they run. The recording prompter and host capture message ids,
 * opened paths, status pane texts, and whether the state was already online when the host heard of
 * a connection change. commandLineFile is tested for cutting a trailing "/dde" from the first
 * argument.
 */
#include "app/HandOver.h"
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "link/ConnectionSettings.h"
#include "resources/StringIds.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kvd;

namespace {

// Records what an operation says and answers as planned.
class RecordingPrompter : public Prompter {
public:
    // Message ids in order; a free-text message is recorded as -1.
    QList<int> messages;
    void message(int id, const QStringList&, Icon) override { messages.append(id); }
    void messageText(const QString&, Icon) override { messages.append(-1); }
    // Every question is answered Yes, so no case stops on a refusal.
    Answer ask(int id, Buttons, const QStringList&, Icon) override {
        messages.append(id);
        return Answer::Yes;
    }
};

// The main window's side of the hand-over.
class RecordingHost : public StartupHost {
public:
    QStringList opened;
    int newProjects = 0;
    // One text per status pane, indexed 0 to 4 as showStatus is called.
    QString status[5];
    bool openResult = true;
    bool openProject(const QString& path) override {
        opened.append(path);
        return openResult;
    }
    void newOnlineProject() override { ++newProjects; }
    void showStatus(int pane, const QString& text) override { status[pane] = text; }
    // Whether the state said online each time the host was told of a change.
    const AppState* watched = nullptr;
    QList<bool> onlineWhenTold;
    // With no watched state, every change is recorded as offline.
    void connectionChanged() override { onlineWhenTold.append(watched && watched->connected); }
};

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ResourceLibrary::instance().load(KVD_BIN_DIR));
        // The program folder is a fresh temporary one, so the connection settings written on
        // connect land there and are read back from there.
        state.programFolder = program.path() + "/";
        state.tempFolder = temp.path();
        // The host keeps this pointer through every later reassignment of state, because the
        // object it points to stays the same.
        host.watched = &state;
    }
    void writeHandOver(const QByteArray& text) {
        QFile f(QDir(temp.path()).filePath(kHandOverFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    bool handOverExists() const { return QFile::exists(QDir(temp.path()).filePath(kHandOverFile)); }
    // The folder passed here is where writeHandOver puts the file.
    HandOverResult run() { return processHandOver(state, prompter, host, state.tempFolder); }

    QTemporaryDir program, temp;
    AppState state;
    RecordingPrompter prompter;
    RecordingHost host;
};

// Every station built here reports model code 402 and version 1230, the values the connect test
// expects in the state and in the status panes.
sim::Options line(std::initializer_list<int> stations) {
    sim::Options o;
    for (int s : stations) {
        sim::StationConfig c;
        c.address = s;
        c.modelCode = 402;
        c.version = 1230;
        o.stations.push_back(c);
    }
    return o;
}

} // namespace

// The first of the listed stations, 3, is probed and connected, while the whole text "3,5" is kept
// for the dialog. The version 1230 appears in pane 1 as "1.230".
TEST_F(HandOverTest, ConnectsTheFirstStationAndKeepsTheStationText) {
    sim::Simulator drive(line({3, 5}));
    ASSERT_TRUE(drive.startPty());
    drive.station(3).setRegister(0x0002, 2); // run command source: communication
    writeHandOver(QByteArray("2\n") + drive.devicePath().c_str() + "\n9600\n802\n3,5\n1\n");

    EXPECT_EQ(run(), HandOverResult::Connected);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.stations, QList<int>{3});
    EXPECT_EQ(state.modelCodes, QList<int>{402});
    EXPECT_EQ(state.versions, QList<int>{1230});
    EXPECT_EQ(state.driveModelCode, 402);
    EXPECT_EQ(state.cachedRunSource, 2);
    EXPECT_EQ(state.frequencyRegion, 1);
    EXPECT_EQ(state.modelName, "KVD-402-H");
    EXPECT_EQ(host.newProjects, 1);
    EXPECT_EQ(host.status[1], "1.230");
    EXPECT_EQ(host.status[2], "3");
    EXPECT_EQ(host.status[3], "KVD-402-H");
    EXPECT_EQ(host.status[4], "Online");
    EXPECT_EQ(host.onlineWhenTold, QList<bool>{true}); // told after going online, once
    EXPECT_EQ(drive.station(5).requestCount(), 0u);    // only the leading station is probed
    EXPECT_FALSE(handOverExists());

    // The settings file keeps the whole station text for the connection dialog.
    ConnectionSettings saved;
    LoadConnectionSettings(saved, state.programFolder, QString());
    EXPECT_EQ(saved.stationText, "3,5");
    EXPECT_EQ(saved.portText().toStdString(), drive.devicePath());
    // Indices are saved, not values: 9600 baud comes back as baud index 1.
    EXPECT_EQ(saved.baudIndex, 1);
    EXPECT_EQ(saved.dataBitsIndex, 1);
    EXPECT_EQ(saved.parityIndex, 2);
    EXPECT_EQ(saved.stopBitsIndex, 1);
}

TEST_F(HandOverTest, FailuresLeaveTheProgramOffline) {
    sim::Simulator drive(line({1}));
    ASSERT_TRUE(drive.startPty());
    const QByteArray dev = drive.devicePath().c_str();
    // Each case gives a hand-over file, a fault to stage on the drive, the result, and the single
    // message expected.
    const struct {
        const char* what;
        QByteArray file;
        std::function<void()> stage;
        HandOverResult result;
        int message;
        // Only where every exchange meets a silent drive is the time-out short.
        std::chrono::milliseconds timeout = kvdtest::kSilenceTimeout;
    } cases[] = {
        {"port does not open", "2\nCOM97\n19200\n802\n1\n0\n", [] {}, HandOverResult::PortFailed,
         ids::CantOpenPort},
        {"COM number beyond int", "2\nCOM-99999999999\n19200\n802\n1\n0\n", [] {},
         HandOverResult::PortFailed, ids::CantOpenPort},
        {"station silent", "2\n" + dev + "\n19200\n802\n1\n0\n",
         [&] { drive.station(1).setFault(sim::FaultMode::Silent); }, HandOverResult::ProbeFailed,
         ids::CommunicationError},
        {"model read refused", "2\n" + dev + "\n19200\n802\n1\n0\n",
         [&] { drive.station(1).setSilentAfter(1); }, HandOverResult::ProbeFailed,
         ids::CommunicationError, kvdtest::kAnswerTimeout},
        {"bad CRC", "2\n" + dev + "\n19200\n802\n1\n0\n",
         [&] { drive.station(1).setFault(sim::FaultMode::BadCrc); }, HandOverResult::ProbeFailed,
         ids::CommunicationError, kvdtest::kAnswerTimeout},
        {"station not on the bus", "2\n" + dev + "\n19200\n802\n7\n0\n", [] {},
         HandOverResult::ProbeFailed, ids::CommunicationError},
        {"no bus address", "2\n" + dev + "\n19200\n802\nabc\n0\n", [] {},
         HandOverResult::ProbeFailed, ids::CommunicationError},
    };
    // Each case starts from a drive with its faults cleared, a new state with a fresh link at the
    // case's time-out, and empty records.
    for (const auto& c : cases) {
        drive.station(1).clearFaults();
        c.stage();
        state = AppState{};
        state.programFolder = program.path() + "/";
        state.tempFolder = temp.path();
        state.ensureLink().setReplyTimeout(c.timeout);
        prompter.messages.clear();
        host.newProjects = 0;
        host.onlineWhenTold.clear();
        writeHandOver(c.file);
        EXPECT_EQ(run(), c.result) << c.what;
        EXPECT_EQ(prompter.messages, QList<int>{c.message}) << c.what;
        EXPECT_FALSE(state.connected) << c.what;
        // A failure leaves no link behind, even though one was made through ensureLink before the
        // run.
        EXPECT_EQ(state.link, nullptr) << c.what;
        EXPECT_EQ(host.newProjects, 0) << c.what;
        EXPECT_TRUE(host.onlineWhenTold.isEmpty()) << c.what;
        EXPECT_FALSE(handOverExists()) << c.what;
    }
}

TEST_F(HandOverTest, OtherModesAndDamagedFiles) {
    // Mode 1 needs a path line, and CR LF line ends are accepted. Mode 2 with a missing or
    // 200000-character port line fails at the port. Empty, binary and unknown-mode files do
    // nothing.
    const struct {
        const char* what;
        QByteArray file;
        HandOverResult result;
        QStringList opened;
    } cases[] = {
        {"mode 0", "0\n/p/x.qf7\n", HandOverResult::Nothing, {}},
        {"mode 1 opens", "1\n/p/x.qf7\n", HandOverResult::Opened, {"/p/x.qf7"}},
        {"mode 1 without a path", "1\n", HandOverResult::Nothing, {}},
        {"mode 1 with CR LF", "1\r\n/p/y.qf7\r\n", HandOverResult::Opened, {"/p/y.qf7"}},
        {"unknown mode", "7\n", HandOverResult::Nothing, {}},
        {"empty", "", HandOverResult::Nothing, {}},
        {"binary", QByteArray("\x00\xff\x02\n\x01", 5), HandOverResult::Nothing, {}},
        {"mode 2 with nothing else", "2\n", HandOverResult::PortFailed, {}},
        {"huge line", "2\n" + QByteArray(200000, 'C') + "\n", HandOverResult::PortFailed, {}},
    };
    for (const auto& c : cases) {
        state = AppState{};
        state.programFolder = program.path() + "/";
        state.tempFolder = temp.path();
        host.opened.clear();
        writeHandOver(c.file);
        EXPECT_EQ(run(), c.result) << c.what;
        EXPECT_EQ(host.opened, c.opened) << c.what;
        EXPECT_FALSE(handOverExists()) << c.what;
    }
    // The last run deleted the file, so a further run finds none.
    EXPECT_EQ(run(), HandOverResult::NoFile);
}

// The host's failed open produces no message from processHandOver, since the document reports it
// itself.
TEST_F(HandOverTest, OpenThatFailsIsReportedByTheDocumentNotTwice) {
    host.openResult = false;
    writeHandOver("1\n/nowhere/missing.qf7\n");
    EXPECT_EQ(run(), HandOverResult::OpenFailed);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_FALSE(handOverExists());
}

// The first argument after the program name is taken, with a trailing "/dde" cut off. "/dde" alone
// or no argument at all gives an empty path.
TEST(CommandLine, CutsTheShellSuffix) {
    EXPECT_EQ(commandLineFile({"KVD-Manager", "/p/pump.qf7/dde"}), "/p/pump.qf7");
    EXPECT_EQ(commandLineFile({"KVD-Manager", "/p/pump.qf7"}), "/p/pump.qf7");
    EXPECT_EQ(commandLineFile({"KVD-Manager", "/dde"}), "");
    EXPECT_EQ(commandLineFile({"KVD-Manager"}), "");
}
