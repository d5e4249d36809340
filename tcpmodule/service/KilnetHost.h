// The server's objects: one CKilnet per client with its time of last activity, the map of
// live objects, the idle rule, and the thirteen methods of the interface on top of the
// connection table. No D-Bus here: the bus adaptor unpacks calls and hands them over.
#pragma once

#include "core/ConnectionTable.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kilnet {

inline constexpr std::int64_t kIdleMs = 10000; // an object idle longer is dropped
inline constexpr int kIdleTickMs = 2000;       // how often that is looked at
inline constexpr int kShutdownQuietMs = 1000;  // the server ends this long after the last hold

// Milliseconds of a monotonic clock.
using MsClock = std::function<std::int64_t()>;
std::int64_t steadyMs();

class CKilnet {
public:
    explicit CKilnet(std::int64_t now) : lastActivity(now) {}
    std::atomic<std::int64_t> lastActivity;
};

class KilnetHost : public QObject {
    Q_OBJECT
public:
    explicit KilnetHost(ConnectionTable& table, MsClock clock = steadyMs,
                        QObject* parent = nullptr);
    ~KilnetHost() override;

    // The object of `client`, created (and holding the server) on its first call.
    std::shared_ptr<CKilnet> objectFor(const QString& client, bool* created = nullptr);
    // The client left: its object lets go of the server.
    void release(const QString& client);
    // The idle timer's tick: objects idle for more than 10,000 ms let go of the server.
    void dropIdle();
    int holds() const;
    bool hasObject(const QString& client) const;

    // The interface's methods, in its order. Results as the connection table's codes.
    int OpenConnection(CKilnet& o, const std::string& commPort);
    void CloseConnection(CKilnet& o);
    int ParamWrite(CKilnet& o, std::uint32_t dwBaudRate, std::uint8_t cAddr, std::int32_t zPara,
                   std::uint8_t cParaSet, const std::string& bstrData, std::uint8_t bParType,
                   std::int16_t sRetry);
    // bstrData is left alone when the read fails.
    int ParamRead(CKilnet& o, std::uint32_t dwBaudRate, std::uint8_t cAddr, std::int32_t zPara,
                  std::uint8_t cParaSet, std::string& bstrData, std::uint8_t bParType,
                  std::int16_t sRetry);
    int ReadError(CKilnet& o, std::uint32_t dwBaudRate, std::uint8_t cAddr, std::int16_t& psError);
    int Connect(CKilnet& o) {
        (void)o;
        return 0;
    } // no dialling
    void DisConnect(CKilnet&) {}
    void StartScope(CKilnet&) {}
    void StopScope(CKilnet&) {}
    void SetReceiveBytesTimeout(CKilnet& o, std::int32_t newval);
    void LifeSign(CKilnet& o) { touch(o); }
    int SetBaudrate(CKilnet& o, std::int32_t newval);
    int Loading(CKilnet& o, std::uint8_t cAddr, std::int16_t fLoading);

    ConnectionTable& table() { return table_; }

signals:
    // The number of holds dropped to 0.
    void lastHoldReleased();
    void objectCreated(const QString& client);

private:
    void touch(CKilnet& o) { o.lastActivity = clock_(); }
    ConnectionTable& table_;
    MsClock clock_;
    mutable std::mutex mu_;
    std::map<QString, std::shared_ptr<CKilnet>> objects_;
};

} // namespace kilnet
