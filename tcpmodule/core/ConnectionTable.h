// The module's communication core: one slot per drive address with its connection, error
// code, loading lease and lock, and the read, write, error-register and reset exchanges over
// TCP. Exchanges with one drive never interleave; different drives run in parallel.
#pragma once

#include "Invif.h"
#include "ParamRecord.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kilnet {

// Identifies the module's class; its text is looked up in the configuration's "CLSID"
// section to find the drive type's section.
inline constexpr invif::ClassId kKilnetClassId{
    0x3A9D5E21, 0xC74B, 0x4FD6, {0x9B, 0x13, 0xE2, 0x5F, 0x8C, 0x0D, 0x47, 0xA9}};

inline constexpr int kSlotCount = 256;
inline constexpr std::uint32_t kLeaseMs = 10001;
inline constexpr long kDefaultRwTimeout = 2000;

// Milliseconds since some fixed point, wrapping at 32 bits.
using TickSource = std::function<std::uint32_t()>;
std::uint32_t systemTick();

struct DriveSlot {
    std::atomic<std::int32_t> loading{0};
    std::atomic<std::uint32_t> loadingTime{0}; // also refreshed by reads under the lock
    int socket = -1;                           // -1: none
    std::int32_t errorCode = 0;
    std::mutex lock;
};

class ConnectionTable {
public:
    explicit ConnectionTable(TickSource tick = systemTick);
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // Closes every socket and zeroes all slots.
    void clear();

    // Result codes as in `result`. Reads fill the record's value text on success.
    int readParam(ParamRecord* record);
    int writeParam(const ParamRecord* record);
    // Hands back the slot's error code in *place, then reads parameter 11 as type 3 and keeps
    // its value as the slot's next error code.
    int readErrorRegister(int addressCode, std::int16_t* place);
    // 1 taken or released, 0 when another holder's lease is still running.
    int takeLoadingLease(int address, bool on);

    int openConnections(const std::string& portName);
    void closeConnections();
    int openCount() const { return openCount_.load(); }

    void setReceiveBytesTimeout(long ms) { receiveBytesTimeout_ = ms; }
    long receiveBytesTimeout() const { return receiveBytesTimeout_; }

    // Formats and writes a line through dprintf when fDebug of section "TORVEN" is not 0.
    void debugLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // For checks: the error code held in a slot, whether it has a connection.
    std::int32_t slotErrorCode(int address);
    bool slotConnected(int address);

    // The port drives listen on (17221); tests may point it elsewhere.
    void setDrivePort(int port) { port_ = port; }

private:
    struct Exchange;
    int readLocked(DriveSlot& slot, int address, ParamRecord& record);
    int exchange(DriveSlot& slot, int address, const std::vector<std::uint8_t>& request,
                 bool isRead, std::vector<std::uint8_t>& replyData, std::uint8_t& flags);
    int connect(DriveSlot& slot, int address, bool log, int& timeoutMs);
    void closeSocket(DriveSlot& slot);

    TickSource tick_;
    std::array<DriveSlot, kSlotCount> slots_;
    std::atomic<int> openCount_{0};
    std::atomic<long> receiveBytesTimeout_{500};
    std::string portName_;
    std::mutex portMutex_;
    std::mutex leaseMutex_;
    int port_ = kDrivePort;
};

} // namespace kilnet
