// A private session bus for one test: `dbus-run-session` with a scratch XDG_DATA_HOME into
// which `Kilnet -RegServer` wrote the activation file, a scratch inverter configuration, and
// client connections of the test's own.
#pragma once

#include "KilnetSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>

namespace kiltest {

inline void ensureCoreApp() {
    static int argc = 1;
    static char name[] = "kilnet-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs Kilnet with `args` in `env` and waits; the exit code, -1 when it did not end.
inline int runKilnet(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(KILNET_EXE), args);
    if (!p.waitForFinished(static_cast<int>(kvdtest::kAnswerTimeout.count()) * 2)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class SessionBus {
public:
    explicit SessionBus(const std::string& config) {
        ensureCoreApp();
        std::ofstream(dir_.path / "invif.ini") << config;
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_DATA_HOME", QString::fromStdString((dir_.path / "data").string()));
        env_.insert("KVD_INVIF_INI", QString::fromStdString((dir_.path / "invif.ini").string()));
        env_.remove("DBUS_SESSION_BUS_ADDRESS");
        if (runKilnet({"-RegServer"}, env_) != 0)
            throw std::runtime_error("Kilnet -RegServer failed");
        bus_.setProcessEnvironment(env_);
        // The bus's (and so the activated service's) standard error goes to a log file.
        bus_.setStandardErrorFile(QString::fromStdString(logPath()));
        bus_.start("dbus-run-session",
                   {"--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null"});
        if (!bus_.waitForStarted(5000))
            throw std::runtime_error("dbus-run-session did not start");
        const auto end = std::chrono::steady_clock::now() + 2 * kvdtest::kAnswerTimeout;
        while (!bus_.canReadLine() && std::chrono::steady_clock::now() < end)
            bus_.waitForReadyRead(100);
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        if (address_.isEmpty())
            throw std::runtime_error("no session bus address");
    }
    ~SessionBus() {
        const qint64 service = servicePid();
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        bus_.closeWriteChannel();
        if (!bus_.waitForFinished(10000)) {
            bus_.kill();
            bus_.waitForFinished();
        }
        // The service ends when its bus does; make sure of it.
        if (service > 0) {
            for (int i = 0; i < 50 && ::kill(static_cast<pid_t>(service), 0) == 0; ++i)
                QThread::msleep(100);
            if (::kill(static_cast<pid_t>(service), 0) == 0)
                ::kill(static_cast<pid_t>(service), SIGKILL);
        }
    }

    // A new client connection on the bus.
    QDBusConnection client() {
        const QString name = QString("kilnet-test-%1-%2").arg(++counter_).arg(quintptr(this));
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }
    void dropClient(QDBusConnection& c) {
        const QString name = c.name();
        c = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
        names_.removeAll(name);
    }

    bool serviceRunning() {
        if (!control_)
            control_.emplace(client());
        return control_->interface()->isServiceRegistered("org.kvdtools.Kilnet").value();
    }
    qint64 servicePid() {
        if (!serviceRunning())
            return 0;
        return control_->interface()->servicePid("org.kvdtools.Kilnet").value();
    }
    // Waits for the service to be (or no longer be) on the bus.
    bool waitService(bool running, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (serviceRunning() != running) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Waits for a process (the service, by the pid the bus gave) to end.
    static bool waitGone(qint64 pid, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    std::string log() const {
        std::ifstream in(logPath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    const QProcessEnvironment& environment() const { return env_; }
    std::filesystem::path dataHome() const { return dir_.path / "data"; }

private:
    std::string logPath() const { return (dir_.path / "bus.log").string(); }
    ScratchDir dir_;
    QProcessEnvironment env_;
    QProcess bus_;
    QString address_;
    QStringList names_;
    std::optional<QDBusConnection> control_;
    int counter_ = 0;
};

// One call of the service's interface; the reply's arguments, or nothing on a D-Bus error
// (`error` filled).
inline std::optional<QList<QVariant>> call(QDBusConnection& c, const QString& method,
                                           const QList<QVariant>& args, QString* error = nullptr,
                                           int timeoutMs = 30000) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.kvdtools.Kilnet", "/Kilnet",
                                                    "org.kvdtools.IInvCom", method);
    m.setArguments(args);
    const QDBusMessage r = c.call(m, QDBus::Block, timeoutMs);
    if (r.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = r.errorName() + ": " + r.errorMessage();
        return std::nullopt;
    }
    return r.arguments();
}

inline QVariant u(uint v) {
    return QVariant::fromValue(v);
}
inline QVariant y(int v) {
    return QVariant::fromValue(static_cast<uchar>(v));
}
inline QVariant n(int v) {
    return QVariant::fromValue(static_cast<short>(v));
}

// ParamRead(dwBaudRate, cAddr, zPara, '0', bParType, sRetry) -> (bstrData, pzResult).
inline std::pair<QString, int> paramRead(QDBusConnection& c, int addr, int zPara, int type) {
    const auto r = call(c, "ParamRead", {u(9600), y(addr), zPara, y('0'), y(type), n(3)});
    if (!r || r->size() != 2)
        return {"<no reply>", 0};
    return {(*r)[0].toString(), (*r)[1].toInt()};
}
inline int paramWrite(QDBusConnection& c, int addr, int zPara, const QString& value, int type) {
    const auto r = call(c, "ParamWrite", {u(9600), y(addr), zPara, y('0'), value, y(type), n(3)});
    return r && r->size() == 1 ? (*r)[0].toInt() : 0;
}

} // namespace kiltest
