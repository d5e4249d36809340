/*
 * Keeps one CKilnet per client name in a mutex-guarded map and forwards the interface's calls to
 * the connection table. objectFor creates a client's object on its first call, and release and
 * dropIdle erase objects; whichever of those two empties the map emits lastHoldReleased. Several
 * calls stamp the object's lastActivity through touch with the injected clock, and dropIdle
 * compares that stamp against kIdleMs. Signals and log lines are issued only after the lock is
 * released.
 */
#include "KilnetHost.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace kilnet {

// Counts from the steady clock's own epoch, so the values mean something only as differences,
// which is how dropIdle uses them.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

KilnetHost::KilnetHost(ConnectionTable& table, MsClock clock, QObject* parent)
    : QObject(parent), table_(table), clock_(std::move(clock)) {}

KilnetHost::~KilnetHost() = default;

// operator[] inserts an empty pointer for an unknown client, and the null check below fills it; a
// later call with the same name gets the same object back. The shared_ptr copied out under the
// lock keeps the object alive for the caller even if release or dropIdle erases the map entry
// meanwhile.
std::shared_ptr<CKilnet> KilnetHost::objectFor(const QString& client, bool* created) {
    std::shared_ptr<CKilnet> o;
    bool isNew = false;
    {
        std::lock_guard lock(mu_);
        auto& slot = objects_[client];
        if (!slot) {
            // A new object counts as active from now, so it gets a full kIdleMs before dropIdle
            // may remove it.
            slot = std::make_shared<CKilnet>(clock_());
            isNew = true;
        }
        o = slot;
    }
    if (created)
        *created = isNew;
    // Emitting outside the lock lets a directly connected slot call holds or hasObject without
    // deadlocking on the non-recursive std::mutex.
    if (isNew) {
        invif::dprintf("Initialize CKilnet");
        emit objectCreated(client);
    }
    return o;
}

void KilnetHost::release(const QString& client) {
    bool last = false;
    {
        std::lock_guard lock(mu_);
        // An unknown name returns without logging or signalling, so releasing the same client
        // twice does nothing the second time.
        if (objects_.erase(client) == 0)
            return;
        // Only the removal that empties the map reports the last hold; with two clients, the first
        // release leaves one entry and emits nothing.
        last = objects_.empty();
    }
    invif::dprintf("Release CKilnet");
    if (last)
        emit lastHoldReleased();
}

void KilnetHost::dropIdle() {
    // now is read once, before locking, so every object is judged against the same instant. An
    // object stamped at 5,000 is dropped at a tick where now is 15,001 (idle 10,001 > 10,000) but
    // kept at 15,000, because the test is strictly greater.
    const std::int64_t now = clock_();
    int dropped = 0;
    bool last = false;
    {
        std::lock_guard lock(mu_);
        for (auto it = objects_.begin(); it != objects_.end();) {
            if (now - it->second->lastActivity.load() > kIdleMs) {
                it = objects_.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        // The dropped > 0 condition stops a tick on an already empty map from emitting
        // lastHoldReleased again.
        last = dropped > 0 && objects_.empty();
    }
    for (int i = 0; i < dropped; ++i)
        invif::dprintf("Release CKilnet");
    if (last)
        emit lastHoldReleased();
}

int KilnetHost::holds() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(objects_.size());
}

bool KilnetHost::hasObject(const QString& client) const {
    std::lock_guard lock(mu_);
    return objects_.count(client) != 0;
}

// Neither opening nor closing touches the object, so these calls alone do not keep a client from
// counting as idle.
int KilnetHost::OpenConnection(CKilnet&, const std::string& commPort) {
    return table_.openConnections(commPort);
}

void KilnetHost::CloseConnection(CKilnet&) {
    table_.closeConnections();
}

int KilnetHost::ParamWrite(CKilnet& o, std::uint32_t, std::uint8_t cAddr, std::int32_t zPara,
                           std::uint8_t cParaSet, const std::string& bstrData,
                           std::uint8_t bParType, std::int16_t sRetry) {
    touch(o);
    // The shifted code and the unsigned parameter number feed only the log lines; the record
    // itself is built from the raw cAddr and zPara.
    const int code = cAddr + kAddressCodeOffset;
    const auto para = static_cast<unsigned>(zPara);
    ParamRecord r;
    int rc = buildRecord(r, cAddr, zPara, cParaSet, bstrData, bParType);
    // When buildRecord fails, the write is skipped, and its code is returned and logged the same
    // way as a failed write.
    if (rc == result::Success)
        rc = table_.writeParam(&r);
    if (rc == result::Success)
        table_.debugLog("ParamWrite(%d, %.3X, %c, '%s') succeed", code, para,
                        static_cast<char>(cParaSet), bstrData.c_str());
    else
        table_.debugLog("ParamWrite(%d, %.3X, %c, %d, '%s') failed > '%ld'", code, para,
                        static_cast<char>(cParaSet), sRetry, bstrData.c_str(),
                        static_cast<long>(rc));
    return rc;
}

int KilnetHost::ParamRead(CKilnet& o, std::uint32_t, std::uint8_t cAddr, std::int32_t zPara,
                          std::uint8_t cParaSet, std::string& bstrData, std::uint8_t bParType,
                          std::int16_t sRetry) {
    const int code = cAddr + kAddressCodeOffset;
    const auto para = static_cast<unsigned>(zPara);
    ParamRecord r;
    int rc = buildRecord(r, cAddr, zPara, cParaSet, {}, bParType);
    // The object is stamped before the exchange, so the call counts as activity whether or not the
    // read succeeds.
    touch(o);
    if (rc == result::Success)
        rc = table_.readParam(&r);
    // bstrData is assigned only on this branch, which is what leaves it untouched when the read
    // fails.
    if (rc == result::Success) {
        bstrData = r.valueText();
        table_.debugLog("ParamRead(%d, %.3X, %c) > '%s'", code, para, static_cast<char>(cParaSet),
                        bstrData.c_str());
    } else {
        table_.debugLog("ParamRead(%d, %.3X, %c, %d) failed > '%ld'", code, para,
                        static_cast<char>(cParaSet), sRetry, static_cast<long>(rc));
    }
    return rc;
}

int KilnetHost::ReadError(CKilnet& o, std::uint32_t, std::uint8_t cAddr, std::int16_t& psError) {
    touch(o);
    // The error register is addressed with the offset applied, whereas Loading below passes cAddr
    // without it.
    return table_.readErrorRegister(cAddr + kAddressCodeOffset, &psError);
}

void KilnetHost::SetReceiveBytesTimeout(CKilnet&, std::int32_t newval) {
    table_.setReceiveBytesTimeout(newval);
}

// The requested rate is discarded; the call only counts as activity and returns 1.
int KilnetHost::SetBaudrate(CKilnet& o, std::int32_t) {
    touch(o);
    return 1;
}

int KilnetHost::Loading(CKilnet& o, std::uint8_t cAddr, std::int16_t fLoading) {
    touch(o);
    // Any non-zero fLoading is passed on as true.
    return table_.takeLoadingLease(cAddr, fLoading != 0);
}

} // namespace kilnet
