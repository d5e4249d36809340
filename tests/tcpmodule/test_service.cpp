// The service on a private session bus, started by the bus on the first call, against the
// simulator's drives and raw drives of the test.
#include "Drive.h"
#include "ServiceSupport.h"
#include "Simulator.h"

#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

using namespace kiltest;
namespace sim = kvd::sim;

namespace {

// The suite's answer time-out as a plain count, used as the configured read/write time-out.
const int kRwTimeout = static_cast<int>(kvdtest::kAnswerTimeout.count());

// Simulator with two stations, and a bus whose configuration lists drives 1 and 2 plus any extra
// text; the constructor throws if the simulator's listener cannot start, so a test never runs
// without its drive.
struct SimOnBus {
    sim::Simulator simulator{options()};
    SessionBus bus;
    explicit SimOnBus(const std::string& extraConfig = {})
        : bus(configText(kRwTimeout, {{1, driveHost(1)}, {2, driveHost(2)}}) + extraConfig) {
        std::string error;
        if (!simulator.startKilnet(driveHost(1), sim::kKilnetPort, false, &error))
            throw std::runtime_error(error);
    }
    static sim::Options options() {
        sim::Options o;
        // Two stations with the default settings; only the second gets address 2.
        o.stations = {sim::StationConfig{}, sim::StationConfig{}};
        o.stations[1].address = 2;
        return o;
    }
};

} // namespace

// The bus address points to a socket that does not exist, so any run that is not a switch fails
// with exit code 1. Cases run in order, so each expected file state follows from the runs before
// it.
TEST(KilnetService, RegServerSwitches) {
    ScratchDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir.path.string()));
    env.insert("KVD_INVIF_INI", QString::fromStdString((dir.path / "none.ini").string()));
    // Not a switch: the server starts normally, finds no bus and ends with a failure.
    env.insert("DBUS_SESSION_BUS_ADDRESS",
               "unix:path=" + QString::fromStdString((dir.path / "no-bus").string()));
    // Registration writes this service file under XDG_DATA_HOME; unregistering removes it.
    const auto file = dir.path / "dbus-1/services/org.kvdtools.Kilnet.service";
    const struct {
        QStringList args;
        int exitCode;
        bool fileAfter;
    } cases[] = {
        {{"-RegServer"}, 0, true},       {{"/unregserver"}, 0, false},
        {{"/REGSERVER"}, 0, true},       {{"-UnRegServer"}, 0, false},
        {{"-x", "-regServer"}, 0, true}, {{"-unregserver"}, 0, false},
        {{"RegServer"}, 1, false},       {{"-RegServer", "now"}, 1, false},
        {{"-RegServerX"}, 1, false},     {{"-unregserver"}, 0, false}, // absent: still fine
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runKilnet(c.args, env), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(std::filesystem::exists(file), c.fileAfter) << c.args.join(' ').toStdString();
    }
    // The loop ends unregistered; register once more to check the file's content, whose Exec line
    // must be the canonical path of the executable.
    ASSERT_EQ(runKilnet({"-RegServer"}, env), 0);
    std::ifstream in(file);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const std::string exe = std::filesystem::canonical(KILNET_EXE).string();
    EXPECT_EQ(text, "[D-BUS Service]\nName=org.kvdtools.Kilnet\nExec=" + exe + "\n");
}

// The service is not running until the first call, which the bus uses to start it.
TEST(KilnetService, MethodsAgainstTheSimulatedDrive) {
    SimOnBus s;
    EXPECT_FALSE(s.bus.serviceRunning());
    QDBusConnection c = s.bus.client();
    ASSERT_TRUE(c.isConnected());

    // The first call starts the service.
    auto [value, rc] = paramRead(c, 1, 0x014, 1);
    // A good read returns -100 as its result code; "0064" is the value 100 as four hex digits.
    EXPECT_EQ(rc, -100);
    EXPECT_EQ(value, "0064");
    EXPECT_TRUE(s.bus.serviceRunning());
    // "C8" is 200 in hex, and the simulated station's AccelTime register must then hold 200.
    EXPECT_EQ(paramWrite(c, 1, 0x014, "C8", 1), -100);
    EXPECT_EQ(s.simulator.station(1).readRegister(sim::reg::AccelTime), 200);
    EXPECT_EQ(paramRead(c, 2, 0x014, 3), std::make_pair(QString("0064"), -100));

    // Failures come as result codes; bstrData stays empty.
    const struct {
        const char* what;
        int addr;
        int zPara;
        std::pair<QString, int> result;
    } reads[] = {
        {"no such parameter", 1, 0x999, {"", -99}},
        {"not in the drive list", 7, 0x014, {"", -117}},
        {"address above 191", 200, 0x014, {"", -103}},
    };
    // Each failure has its own code: -99 for an unknown parameter, -117 for an address not in the
    // drive list, -103 for an address above 191.
    for (const auto& r : reads)
        EXPECT_EQ(paramRead(c, r.addr, r.zPara, 1), r.result) << r.what;
    // After the read of an unknown parameter, drive 1's stored error is IllegalAddress.
    auto err = call(c, "ReadError", {u(0), y(1)});
    ASSERT_TRUE(err);
    EXPECT_EQ((*err)[0].value<short>(), sim::IllegalAddress);
    EXPECT_EQ((*err)[1].toInt(), -100);

    // A value text of 101 characters is refused before any traffic.
    s.simulator.station(2).resetKilnetCounts();
    EXPECT_EQ(paramWrite(c, 2, 0x014, QString(101, 'A'), 4), -109);
    EXPECT_EQ(s.simulator.station(2).kilnetCounts().requests, 0u);

    // Calls run in order and the outputs depend on it: the same Loading call gives 1 and then 0.
    const struct {
        const char* method;
        QList<QVariant> args;
        QList<QVariant> out;
    } others[] = {
        {"OpenConnection", {"COM1"}, {-100}},
        {"Connect", {"", "", "", "", ""}, {0}},
        {"SetBaudrate", {19200}, {1}},
        {"Loading", {y(1), n(1)}, {1}},
        {"Loading", {y(1), n(1)}, {0}},
        {"Loading", {y(1), n(0)}, {1}},
        {"SetReceiveBytesTimeout", {700}, {}},
        {"LifeSign", {}, {}},
        {"DisConnect", {}, {}},
        {"StartScope", {}, {}},
        {"StopScope", {}, {}},
        {"CloseConnection", {}, {}},
    };
    for (const auto& o : others) {
        QString error;
        const auto r = call(c, o.method, o.args, &error);
        ASSERT_TRUE(r) << o.method << " " << error.toStdString();
        EXPECT_EQ(*r, o.out) << o.method;
    }

    QString error;
    // A call with the wrong argument types is refused by the bus layer with an InvalidArgs error
    // instead of a result code.
    EXPECT_FALSE(call(c, "ParamRead", {1, 2, 3}, &error));
    EXPECT_TRUE(error.contains("InvalidArgs")) << error.toStdString();
}

// LifeSign first makes the service run, so the introspection call reaches it.
TEST(KilnetService, IntrospectionListsTheMethodsInOrder) {
    SimOnBus s;
    QDBusConnection c = s.bus.client();
    ASSERT_TRUE(call(c, "LifeSign", {}));
    QDBusMessage m = QDBusMessage::createMethodCall(
        "org.kvdtools.Kilnet", "/Kilnet", "org.freedesktop.DBus.Introspectable", "Introspect");
    const QDBusMessage r = c.call(m, QDBus::Block, 30000);
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage);
    const QString xml = r.arguments().value(0).toString();
    qsizetype at = xml.indexOf("org.kvdtools.IInvCom");
    ASSERT_GE(at, 0);
    for (const char* method : {"OpenConnection", "CloseConnection", "ParamWrite", "ParamRead",
                               "ReadError", "Connect", "DisConnect", "StartScope", "StopScope",
                               "SetReceiveBytesTimeout", "LifeSign", "SetBaudrate", "Loading"}) {
        // Each search starts at the previous match, so the methods must appear in this order after
        // the interface name.
        const qsizetype next = xml.indexOf(QString("<method name=\"%1\"").arg(method), at);
        EXPECT_GT(next, at) << method;
        // max keeps at from moving back when a method is absent (next is -1), so one missing
        // method fails only its own check.
        at = std::max(at, next);
    }
    EXPECT_TRUE(xml.contains(R"(<arg name="bstrData" type="s" direction="out"/>)"));
}

// Each reply carries the request's bytes 4 and 5, which hold the parameter number: 0x101 reads
// back as 101, "0065", and 0x202 as 202, "00CA".
TEST(KilnetService, TwoClientsTwoDrivesInParallelOneDriveInStep) {
    // Each read is answered with its own parameter number, so a reply taken by the wrong
    // exchange shows. Drive 1 answers its first request only once drive 2 has one.
    std::atomic<bool> drive2Asked{false};
    std::atomic<int> answered1{0};
    std::mutex m;
    std::condition_variable cv;
    RawDrive d1(
        driveHost(1),
        [&](const Bytes& req) -> std::optional<RawDrive::Answer> {
            // Only drive 1's first request waits for drive 2 to be asked, for at most twice the
            // answer time-out; the configured time-out is four times it, so the wait cannot make
            // the read fail.
            if (answered1.fetch_add(1) == 0) {
                std::unique_lock lock(m);
                cv.wait_for(lock, 2 * kvdtest::kAnswerTimeout, [&] { return drive2Asked.load(); });
            }
            return RawDrive::Answer{reply(req, 0x00, {req[4], req[5]}), false, 1ms};
        },
        17221);
    RawDrive d2(
        driveHost(2),
        [&](const Bytes& req) -> std::optional<RawDrive::Answer> {
            {
                std::lock_guard lock(m);
                drive2Asked = true;
            }
            cv.notify_all();
            return RawDrive::Answer{reply(req, 0x00, {req[4], req[5]})};
        },
        17221);
    SessionBus bus(configText(4 * kRwTimeout, {{1, driveHost(1)}, {2, driveHost(2)}}));
    QDBusConnection a = bus.client();
    QDBusConnection b = bus.client();
    ASSERT_TRUE(call(a, "LifeSign", {})); // the service runs before the timing matters

    std::pair<QString, int> ra, rb;
    std::thread ta([&] { ra = paramRead(a, 1, 0x101, 1); });
    // b's read starts only once drive 1 holds a's request, so both exchanges are open at once.
    ASSERT_TRUE(d1.waitRequests(1));
    rb = paramRead(b, 2, 0x202, 1);
    ta.join();
    EXPECT_EQ(rb, std::make_pair(QString("00CA"), -100));
    EXPECT_EQ(ra, std::make_pair(QString("0065"), -100));
    EXPECT_TRUE(drive2Asked) << "drive 2 was asked while drive 1 still owed its answer";

    // Two clients on one drive: every value must be the one asked for.
    std::atomic<int> wrong{0};
    const auto reader = [&](QDBusConnection& c, int first) {
        for (int i = 0; i < 20; ++i) {
            // Parameters 0x110 to 0x117 read back as 110 to 117, e.g. 0x113 gives 113, "0071".
            const int para = first + i % 8; // 0x110.. as decimal digits
            char expect[8];
            std::snprintf(expect, sizeof expect, "%04X", 100 + 10 + (para & 0xF));
            if (paramRead(c, 1, para, 1) != std::make_pair(QString(expect), -100))
                ++wrong;
        }
    };
    std::thread t1(reader, std::ref(a), 0x110);
    std::thread t2(reader, std::ref(b), 0x110);
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
}

// After one read the client stays silent; the log must show the object released before the service
// stops.
TEST(KilnetService, IdleClientLosesItsObjectAndTheServiceEnds) {
    SimOnBus s;
    QDBusConnection c = s.bus.client();
    EXPECT_EQ(paramRead(c, 1, 0x014, 1).second, -100);
    const qint64 pid = s.bus.servicePid();
    ASSERT_GT(pid, 0);
    // The client stays connected and silent: after 10 s its object goes at a timer tick,
    // and the server ends about a second later.
    EXPECT_TRUE(s.bus.waitService(false, 40s));
    EXPECT_TRUE(SessionBus::waitGone(pid, 10s));
    const std::string log = s.bus.log();
    const auto release = log.find("Release CKilnet");
    const auto stop = log.find("Stop Kilnet");
    EXPECT_NE(release, std::string::npos) << log;
    EXPECT_NE(stop, std::string::npos) << log;
    EXPECT_LT(release, stop) << log;
    EXPECT_TRUE(c.isConnected()) << "the client never left";

    // The next call starts it again.
    EXPECT_EQ(paramRead(c, 1, 0x014, 1).second, -100);
}

// bEnableTimeout=0 under [KLXCOM] turns off the idle drop, so only the client leaving ends the
// service.
TEST(KilnetService, WithoutTheIdleTimeoutTheServiceStaysUntilTheClientLeaves) {
    SimOnBus s("[KLXCOM]\nbEnableTimeout=0\n");
    QDBusConnection c = s.bus.client();
    EXPECT_EQ(paramRead(c, 1, 0x014, 1).second, -100);
    const qint64 pid = s.bus.servicePid();
    // Well past the idle time and a few ticks.
    std::this_thread::sleep_for(15s);
    EXPECT_TRUE(s.bus.serviceRunning());
    EXPECT_EQ(s.bus.servicePid(), pid);
    EXPECT_EQ(s.bus.log().find("Release CKilnet"), std::string::npos);

    // Dropping the client's connection must release its object and then end the service.
    s.bus.dropClient(c);
    EXPECT_TRUE(s.bus.waitService(false, 20s));
    EXPECT_TRUE(SessionBus::waitGone(pid, 10s));
    EXPECT_NE(s.bus.log().find("Stop Kilnet"), std::string::npos);
    EXPECT_NE(s.bus.log().find("Release CKilnet"), std::string::npos);
}
