// kvd-bench-kilnet [SECONDS]: Kilnet exchanges per second against the simulator's drives on
// loopback, through the core and through the D-Bus service on a private session bus, for one
// drive and for eight drives with eight clients; and the round trip of one ParamRead next to
// one raw TCP request/reply to the same drive.
#include "Simulator.h"
#include "core/ConnectionTable.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono;
namespace sim = kvd::sim;

namespace {

constexpr int kDrives = 8;

double secsOf(steady_clock::duration d) {
    return duration<double>(d).count();
}

// Runs `work(i)` on `threads` threads for `secs`; returns exchanges per second (all threads).
double rate(int threads, double secs, const std::function<bool(int)>& work, int* failed) {
    // The counters are shared by every worker thread. Only successful exchanges go into the rate.
    // The divisor is the time up to after all joins, so an exchange still in flight when stop is
    // set counts and also lengthens the time.
    std::atomic<long> done{0}, bad{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> ts;
    const auto start = steady_clock::now();
    for (int i = 0; i < threads; ++i)
        ts.emplace_back([&, i] {
            // Workers test stop only between calls, so each one finishes the exchange it is in
            // before exiting.
            while (!stop) {
                if (work(i))
                    ++done;
                else
                    ++bad;
            }
        });
    std::this_thread::sleep_for(duration<double>(secs));
    stop = true;
    for (auto& t : ts)
        t.join();
    *failed = static_cast<int>(bad);
    return static_cast<double>(done) / secsOf(steady_clock::now() - start);
}

// Sorts its own copy and takes the upper middle for an even count: for the 500 round trips that is
// index 250.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Seconds per figure; a non-numeric argument gives 0 through atof.
    const double secs = argc > 1 ? std::atof(argv[1]) : 2.0;
    QCoreApplication app(argc, argv);

    // Seeded from the process id so that runs at the same time are likely to pick different
    // loopback networks. The second octet falls in 20..219 and the third in 0..249, and host(1) is
    // that prefix followed by 11.
    std::mt19937 rng(static_cast<unsigned>(getpid()));
    const std::string base =
        "127." + std::to_string(20 + rng() % 200) + "." + std::to_string(rng() % 250) + ".";
    const auto host = [&](int i) { return base + std::to_string(10 + i); };

    sim::Options o;
    // Stations get addresses 1 to 8, matching the ini's inverter list and the station numbers the
    // readers send (i + 1).
    for (int i = 1; i <= kDrives; ++i) {
        sim::StationConfig c;
        c.address = i;
        o.stations.push_back(c);
    }
    sim::Simulator simulator(o);
    std::string error;
    // Without the simulator's Kilnet listener there is nothing to measure, so the bench stops with
    // its error.
    if (!simulator.startKilnet(host(1), sim::kKilnetPort, false, &error)) {
        std::fprintf(stderr, "kvd-bench-kilnet: %s\n", error.c_str());
        return 1;
    }

    // mkdtemp fills in the XXXXXX in place, which is why the template is a writable std::string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kilnet-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(tmpl.data());
    {
        // The stream is scoped so the ini is flushed and closed before KVD_INVIF_INI points the
        // core, and later the service, at it.
        std::ofstream ini(dir / "invif.ini");
        ini << "[KVD]\nRW_TIMEOUT=5000\n[KVD.INVERTERLIST]\n";
        for (int i = 1; i <= kDrives; ++i)
            ini << i << "=" << host(i) << "\n";
        ini << "[KLXCOM]\nbEnableTimeout=0\n";
    }
    ::setenv("KVD_INVIF_INI", (dir / "invif.ini").c_str(), 1);

    std::printf("Kilnet against the simulator's drives on loopback, %.1f s per figure\n\n", secs);
    int failed = 0;

    // The core directly.
    kilnet::ConnectionTable table;
    // Thread i always reads station i + 1, so with eight threads each thread has its own drive.
    const auto coreRead = [&](int i) {
        kilnet::ParamRecord r;
        kilnet::buildRecord(r, i + 1, 0x014, '0', {}, 1);
        return table.readParam(&r) == kilnet::result::Success;
    };
    const auto setDelay = [&](int ms) {
        for (int i = 1; i <= kDrives; ++i)
            simulator.station(i).setKilnetDelay(ms);
    };
    // Drives that answer at once show the cost of the exchange itself (on two cores the
    // client threads and the simulator share the CPU); drives that take 5 ms, like real
    // ones, show whether the per-drive locks let the eight run side by side.
    const auto measure = [&](const char* what, const char* many,
                             const std::function<bool(int)>& work) {
        // Each delay gets one thread, then eight. At 5 ms one thread manages at most about 200/s,
        // so a ratio near 8 means the drives were served side by side.
        for (int delay : {0, 5}) {
            setDelay(delay);
            const double one = rate(1, secs, work, &failed);
            const double eight = rate(kDrives, secs, work, &failed);
            std::printf("%-8s drive answers after %d ms:  1 drive %7.0f/s   8 drives, 8 %s "
                        "%7.0f/s   ratio x%.2f%s\n",
                        what, delay, one, many, eight, eight / one, failed ? "  FAILURES" : "");
        }
        // Resets to immediate answers so later figures are not slowed.
        setDelay(0);
    };
    measure("core", "threads", coreRead);

    // The service on a private bus, started by the bus from the file RegServer wrote.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // RegServer writes its service file under this data directory, where the private bus started
    // with the same environment finds it. Dropping the session address keeps both off the user's
    // own bus.
    env.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess reg;
    reg.setProcessEnvironment(env);
    reg.start(KILNET_EXE, {"-RegServer"});
    reg.waitForFinished();
    QProcess bus;
    bus.setProcessEnvironment(env);
    bus.setStandardErrorFile(QProcess::nullDevice());
    // The shell prints the private bus address and then blocks in cat on stdin, so the bus lives
    // until the write channel is closed below.
    bus.start("dbus-run-session",
              {"--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"});
    bus.waitForStarted();
    // Waits up to 10 s per read for the address line.
    while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    std::vector<QDBusConnection> clients;
    for (int i = 0; i < kDrives; ++i)
        clients.push_back(QDBusConnection::connectToBus(address, QString("bench-%1").arg(i)));
    const auto busRead = [&](int i) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.kvdtools.Kilnet", "/Kilnet",
                                                        "org.kvdtools.IInvCom", "ParamRead");
        // Success here means a reply message whose second argument is -100.
        m << 0u << QVariant::fromValue(static_cast<uchar>(i + 1)) << 0x014
          << QVariant::fromValue(static_cast<uchar>('0')) << QVariant::fromValue(uchar{1})
          << QVariant::fromValue(short{0});
        const QDBusMessage r = clients[static_cast<std::size_t>(i)].call(m, QDBus::Block, 30000);
        return r.type() == QDBusMessage::ReplyMessage && r.arguments().value(1).toInt() == -100;
    };
    // The first call also has the bus start the service. If it fails, the service figures and the
    // round trip are skipped, but the cleanup below still runs.
    if (!busRead(0)) {
        std::fprintf(stderr, "kvd-bench-kilnet: the service did not answer on %s\n",
                     qPrintable(address));
    } else {
        measure("service", "clients", busRead);

        // One ParamRead against one raw request/reply to the same drive.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(sim::kKilnetPort);
        inet_pton(AF_INET, host(1).c_str(), &a.sin_addr);
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::vector<double> raw, call;
        for (int k = 0; k < 500; ++k) {
            // The same 6-byte request every time; the reply is read until 8 bytes arrive or recv
            // reports an error or a close.
            const unsigned char req[6] = {0x00, 0x04, 0x00, 0x00, 0x0E, 0x00};
            unsigned char rep[8];
            auto t = steady_clock::now();
            (void)!::send(fd, req, sizeof req, 0);
            std::size_t got = 0;
            while (got < sizeof rep) {
                const ssize_t n = ::recv(fd, rep + got, sizeof rep - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            // In microseconds. Each round times one raw exchange and then one ParamRead to drive
            // 1, so both see the same conditions.
            raw.push_back(secsOf(steady_clock::now() - t) * 1e6);
            t = steady_clock::now();
            busRead(0);
            call.push_back(secsOf(steady_clock::now() - t) * 1e6);
        }
        ::close(fd);
        std::printf("\nround trip, median of 500:  raw TCP %6.0f us   ParamRead over D-Bus %6.0f us"
                    "  (x%.1f)\n",
                    median(raw), median(call), median(call) / median(raw));
    }

    // The named connections are released before the bus goes away.
    for (int i = 0; i < kDrives; ++i)
        QDBusConnection::disconnectFromBus(QString("bench-%1").arg(i));
    // Closing stdin ends cat, so dbus-run-session exits; it is killed if that takes longer than 10
    // s.
    bus.closeWriteChannel();
    if (!bus.waitForFinished(10000))
        bus.kill();
    // Removes the ini and the registered service file along with the directory.
    std::filesystem::remove_all(dir);
    return 0;
}
