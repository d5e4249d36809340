/*
 * Serves the drive module's methods as a D-Bus virtual object. handleMessage matches each call on
 * the object path by name and exact in-signature, looks up or creates the calling client's object
 * in the host, and dispatches to the host method. Parameter reads, parameter writes and error
 * reads run on a thread pool and answer with a delayed reply from the worker; other methods answer
 * on the calling thread. A service watcher releases a client's objects when its bus name goes
 * away, and finish or the destructor waits for queued exchanges, which refer to this object and
 * the host.
 */
#include "DBusService.h"

#include "Registration.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QVariant>

namespace kilnet {

namespace {

// Method, in-argument signature. The out arguments follow from the method.
struct MethodSpec {
    const char* name;
    // Compared verbatim with the call's signature; an empty string means no in arguments.
    const char* in;
};

// A member not listed here is not handled by this object. Each in-signature must match the
// introspection XML below, argument for argument.
const MethodSpec kMethods[] = {
    {"OpenConnection", "s"},   {"CloseConnection", ""},
    {"ParamWrite", "uyiysyn"}, {"ParamRead", "uyiyyn"},
    {"ReadError", "uy"},       {"Connect", "sssss"},
    {"DisConnect", ""},        {"StartScope", ""},
    {"StopScope", ""},         {"SetReceiveBytesTimeout", "i"},
    {"LifeSign", ""},          {"SetBaudrate", "i"},
    {"Loading", "yn"},
};

// Exchanges hold a drive for up to twice its reply time-out; calls for many drives at once
// each need a thread.
constexpr int kMaxCallThreads = 64;

std::string ansi(const QVariant& v) {
    return v.toString().toUtf8().toStdString();
}

} // namespace

DBusService::DBusService(KilnetHost& host, QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), host_(host), connection_(std::move(connection)) {
    // Caps concurrent exchanges; further calls wait in the pool's queue.
    pool_.setMaxThreadCount(kMaxCallThreads);
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(connection_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& c) {
        // Unique bus names are never reused, so the watch is dropped before the host releases that
        // client's objects.
        watcher_->removeWatchedService(c);
        host_.release(c);
    });
}

DBusService::~DBusService() {
    // Queued workers capture this and the host; waiting keeps them from running after destruction.
    pool_.waitForDone();
}

bool DBusService::start(QString* error) {
    if (!connection_.isConnected()) {
        *error = "no session bus: " + connection_.lastError().message();
        return false;
    }
    // The object is registered before the name is taken, so a call that finds the name also finds
    // the path. If the name is refused, the object is unregistered again.
    if (!connection_.registerVirtualObject(kObjectPath, this)) {
        *error = "cannot register the object " + QString(kObjectPath);
        return false;
    }
    if (!connection_.registerService(kBusName)) {
        *error = "cannot take the bus name " + QString(kBusName) + ": " +
                 connection_.lastError().message();
        connection_.unregisterObject(kObjectPath);
        return false;
    }
    return true;
}

void DBusService::finish() {
    connection_.unregisterService(kBusName);
    connection_.unregisterObject(kObjectPath);
    // Giving up the name first stops new callers; waiting lets exchanges already queued send their
    // replies.
    pool_.waitForDone();
}

QString DBusService::interfaceXml() {
    // The order of the out arguments here must match the order in which handleMessage appends
    // reply values, such as data before result for ParamRead.
    return QStringLiteral(R"(  <interface name="org.kvdtools.IInvCom">
    <method name="OpenConnection">
      <arg name="bstrCommPort" type="s" direction="in"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
    <method name="CloseConnection"/>
    <method name="ParamWrite">
      <arg name="dwBaudRate" type="u" direction="in"/>
      <arg name="cAddr" type="y" direction="in"/>
      <arg name="zPara" type="i" direction="in"/>
      <arg name="cParaSet" type="y" direction="in"/>
      <arg name="bstrData" type="s" direction="in"/>
      <arg name="bParType" type="y" direction="in"/>
      <arg name="sRetry" type="n" direction="in"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
    <method name="ParamRead">
      <arg name="dwBaudRate" type="u" direction="in"/>
      <arg name="cAddr" type="y" direction="in"/>
      <arg name="zPara" type="i" direction="in"/>
      <arg name="cParaSet" type="y" direction="in"/>
      <arg name="bParType" type="y" direction="in"/>
      <arg name="sRetry" type="n" direction="in"/>
      <arg name="bstrData" type="s" direction="out"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
    <method name="ReadError">
      <arg name="dwBaudRate" type="u" direction="in"/>
      <arg name="cAddr" type="y" direction="in"/>
      <arg name="psError" type="n" direction="out"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
    <method name="Connect">
      <arg name="bstrDialStr" type="s" direction="in"/>
      <arg name="bstrTitle" type="s" direction="in"/>
      <arg name="bstrMessage" type="s" direction="in"/>
      <arg name="bstrAbort" type="s" direction="in"/>
      <arg name="bstrModem" type="s" direction="in"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
    <method name="DisConnect"/>
    <method name="StartScope"/>
    <method name="StopScope"/>
    <method name="SetReceiveBytesTimeout">
      <arg name="newval" type="i" direction="in"/>
    </method>
    <method name="LifeSign"/>
    <method name="SetBaudrate">
      <arg name="newval" type="i" direction="in"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
    <method name="Loading">
      <arg name="cAddr" type="y" direction="in"/>
      <arg name="fLoading" type="n" direction="in"/>
      <arg name="pzResult" type="i" direction="out"/>
    </method>
  </interface>
)");
}

QString DBusService::introspect(const QString& path) const {
    return path == kObjectPath ? interfaceXml() : QString();
}

void DBusService::watch(const QString& client) {
    // On the watcher's thread; a client gone before the watch began is released at once.
    QMetaObject::invokeMethod(this, [this, client] {
        watcher_->addWatchedService(client);
        if (!connection_.interface()->isServiceRegistered(client).value()) {
            watcher_->removeWatchedService(client);
            host_.release(client);
        }
    });
}

bool DBusService::handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) {
    // Returning false leaves other paths and non-call messages unhandled by this object.
    if (msg.type() != QDBusMessage::MethodCallMessage || msg.path() != kObjectPath)
        return false;
    // A call without an interface name is accepted as addressed to this interface.
    if (!msg.interface().isEmpty() && msg.interface() != kInterface)
        return false;
    const QString member = msg.member();
    const MethodSpec* method = nullptr;
    for (const MethodSpec& m : kMethods)
        if (member == m.name)
            method = &m;
    if (method == nullptr)
        return false;
    // A wrong signature gets an InvalidArgs error such as "ParamRead takes (uyiyyn), not (uyiyy)".
    // The call counts as handled, and no host object is created for it.
    if (msg.signature() != method->in) {
        connection.send(msg.createErrorReply(
            QDBusError::InvalidArgs,
            QString("%1 takes (%2), not (%3)").arg(member, method->in, msg.signature())));
        return true;
    }

    // The sender's bus name keys the client's object in the host. A newly created object gets a
    // watch, so it is released when the client leaves.
    const QString client = msg.service();
    bool created = false;
    std::shared_ptr<CKilnet> object = host_.objectFor(client, &created);
    if (created)
        watch(client);
    const QList<QVariant> a = msg.arguments();
    // The shared pointer keeps the object alive for this call even if the client is released
    // meanwhile.
    CKilnet& o = *object;

    // Exchanges with drives run on the pool and answer from there.
    if (member == "ParamWrite" || member == "ParamRead" || member == "ReadError") {
        // The worker sends the reply later, so this thread is not held for the duration of the
        // exchange.
        msg.setDelayedReply(true);
        QDBusConnection conn = connection;
        // Message, arguments, object and connection are captured by value. Argument indexes follow
        // each method's in-signature; for example, ParamRead's a[4] is the value type.
        pool_.start([this, msg, a, object, member, conn]() mutable {
            CKilnet& ob = *object;
            QList<QVariant> out;
            if (member == "ParamWrite") {
                out << host_.ParamWrite(ob, a[0].toUInt(), static_cast<std::uint8_t>(a[1].toUInt()),
                                        a[2].toInt(), static_cast<std::uint8_t>(a[3].toUInt()),
                                        ansi(a[4]), static_cast<std::uint8_t>(a[5].toUInt()),
                                        static_cast<std::int16_t>(a[6].toInt()));
            } else if (member == "ParamRead") {
                std::string data;
                const int rc =
                    host_.ParamRead(ob, a[0].toUInt(), static_cast<std::uint8_t>(a[1].toUInt()),
                                    a[2].toInt(), static_cast<std::uint8_t>(a[3].toUInt()), data,
                                    static_cast<std::uint8_t>(a[4].toUInt()),
                                    static_cast<std::int16_t>(a[5].toInt()));
                out << QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size())) << rc;
            } else {
                std::int16_t error = 0;
                const int rc = host_.ReadError(ob, a[0].toUInt(),
                                               static_cast<std::uint8_t>(a[1].toUInt()), error);
                // The error is sent as a D-Bus 'n', a 16-bit value, hence the short.
                out << QVariant::fromValue(static_cast<short>(error)) << rc;
            }
            conn.send(msg.createReply(out));
        });
        return true;
    }

    QList<QVariant> out;
    if (member == "OpenConnection")
        out << host_.OpenConnection(o, ansi(a[0]));
    else if (member == "CloseConnection")
        host_.CloseConnection(o);
    else if (member == "Connect")
        out << host_.Connect(o);
    else if (member == "DisConnect")
        host_.DisConnect(o);
    else if (member == "StartScope")
        host_.StartScope(o);
    else if (member == "StopScope")
        host_.StopScope(o);
    else if (member == "SetReceiveBytesTimeout")
        host_.SetReceiveBytesTimeout(o, a[0].toInt());
    else if (member == "LifeSign")
        host_.LifeSign(o);
    else if (member == "SetBaudrate")
        out << host_.SetBaudrate(o, a[0].toInt());
    else if (member == "Loading")
        out << host_.Loading(o, static_cast<std::uint8_t>(a[0].toUInt()),
                             static_cast<std::int16_t>(a[1].toInt()));
    // Methods without out arguments still get an empty reply, so callers waiting for one are
    // released.
    connection.send(msg.createReply(out));
    return true;
}

} // namespace kilnet
