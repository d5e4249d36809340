/*
 * Keeps one slot per drive address, each with its own lock, TCP socket, loading lease and last
 * error code, and turns parameter reads and writes into request and reply frames. readParam,
 * writeParam and readErrorRegister find the slot by subtracting kAddressCodeOffset from the
 * record's address code and lock it. They then call exchange, which opens the socket on first use
 * through connect, sends the frame and reads a six-byte header and its data. openConnections and
 * closeConnections count users: the first open clears every slot and the last close closes every
 * socket. The lease has a mutex of its own.
 */
#include "ConnectionTable.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kilnet {

namespace {

// Both requests and replies start with six bytes: flags, the count of bytes after byte 1, zero,
// the parameter set digit and the parameter number, low byte first.
constexpr std::size_t kHeader = 6;
constexpr std::uint8_t kWriteFlag = 0x80;
// Set in byte 0 of a reply that reports an error; its first two data bytes then hold the code.
constexpr std::uint8_t kErrorFlag = 0x40;
constexpr std::uint16_t kErrorRegister = 11;

using Steady = std::chrono::steady_clock;

// Clamped at zero because poll would wait without end on a negative time-out.
int remainingMs(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until the socket is readable; false on time-out or error.
bool waitReadable(int fd, int timeoutMs) {
    // The deadline is fixed once, so a retry after EINTR waits only for the time left.
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// Receives up to `size` bytes, stopping at the deadline or when the peer closes. Returns the
// count received; a thread never waits past the reply time-out.
std::size_t receiveExactly(int fd, std::uint8_t* buf, std::size_t size, int timeoutMs) {
    // Every poll waits only until the same deadline, so the whole receive stays within timeoutMs.
    // Receiving 4 and then 2 bytes of a 6-byte header returns 6; a peer that closes after 4
    // returns 4.
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break;
        const ssize_t n = ::recv(fd, buf + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. Returns false on the first error or zero-byte send.
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The profile section that holds RW_TIMEOUT, ADAPTER and, with ".INVERTERLIST" added, the address
// list.
std::string sectionName() {
    return invif::invGetInvSectionFromClsId(invif::invGetCLSIDStr(kKilnetClassId));
}

} // namespace

// Milliseconds cut to 32 bits wrap after about 49.7 days. The unsigned subtraction in
// takeLoadingLease still gives the right age across the wrap.
std::uint32_t systemTick() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch())
            .count());
}

ConnectionTable::ConnectionTable(TickSource tick) : tick_(std::move(tick)) {}

ConnectionTable::~ConnectionTable() {
    clear();
}

void ConnectionTable::clear() {
    // Under each slot's lock, so a slot is never zeroed under a running exchange, and its
    // socket is closed rather than forgotten.
    for (DriveSlot& s : slots_) {
        std::lock_guard lock(s.lock);
        closeSocket(s);
        s.loading = 0;
        s.loadingTime = 0;
        s.errorCode = 0;
    }
}

// The socket is set to -1 even when already closed, so the next exchange reconnects. Callers hold
// the slot's lock.
void ConnectionTable::closeSocket(DriveSlot& s) {
    if (s.socket >= 0) {
        ::shutdown(s.socket, SHUT_RD);
        ::close(s.socket);
    }
    s.socket = -1;
}

// Rereads the profile on each connect, so edited settings take effect on the next one. RW_TIMEOUT
// is clamped to 0..600000 ms: -5 gives 0 and 700000 gives 600000. The address comes from the list
// section under the decimal station number. The adapter is only logged. exchange passes isRead as
// `log`.
int ConnectionTable::connect(DriveSlot& s, int address, bool log, int& timeoutMs) {
    const std::string ini = invif::invGetInvIni();
    const std::string section = sectionName();
    const long timeout = invif::invGetProfileWord(section, "RW_TIMEOUT", kDefaultRwTimeout, ini);
    timeoutMs = timeout < 0 ? 0 : timeout > 600000 ? 600000 : static_cast<int>(timeout);
    const std::string listSection = section + ".INVERTERLIST";
    const std::string ip = invif::invGetProfileStr(listSection, std::to_string(address), "", ini);
    const std::string adapter = invif::invGetProfileStr(section, "ADAPTER", "", ini);
    if (log)
        debugLog("find adapter '%s' dest '%s' section '%s'", adapter.c_str(), ip.c_str(),
                 listSection.c_str());
    if (log)
        debugLog("create socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    // An entry that is not a dotted IPv4 address cannot be connected to; nothing is tried.
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1)
        return result::NoConnection;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result::NoConnection;
    if (log)
        debugLog("invTcpConnect");
    // The slot keeps whatever invTcpConnect returns; -1 counts as no connection.
    s.socket = invif::invTcpConnect(fd, addr, timeoutMs);
    if (s.socket == -1)
        return result::NoConnection;
    return result::Success;
}

// One exchange with its retry rule. Read: a time-out or a short header reconnects and
// resends once; a failed send ends it. Write: the send result is not looked at, a time-out
// reconnects and resends once, a short header ends it.
int ConnectionTable::exchange(DriveSlot& s, int address, const std::vector<std::uint8_t>& request,
                              bool isRead, std::vector<std::uint8_t>& data, std::uint8_t& flags) {
    // Replaced before use, either by connect or by the profile reread below.
    int timeoutMs = static_cast<int>(kDefaultRwTimeout);
    // At most two passes: each `continue` needs attempt 0.
    for (int attempt = 0;; ++attempt) {
        if (s.socket < 0) {
            const int rc = connect(s, address, isRead, timeoutMs);
            if (rc != result::Success)
                return rc;
        } else {
            // No connect runs on an open socket, so the time-out is read here instead.
            const std::string ini = invif::invGetInvIni();
            const long t =
                invif::invGetProfileWord(sectionName(), "RW_TIMEOUT", kDefaultRwTimeout, ini);
            timeoutMs = t < 0 ? 0 : t > 600000 ? 600000 : static_cast<int>(t);
        }
        if (isRead)
            debugLog("start read");
        // For writes the result is ignored. A failed write send then usually ends at waitReadable.
        const bool sent = sendAll(s.socket, request);
        if (isRead && !sent) {
            debugLog("send failed %ld", static_cast<long>(errno));
            closeSocket(s);
            return result::CommFailure;
        }
        if (isRead)
            debugLog("start select");
        // A time-out closes the socket, and on the first pass the loop reconnects and resends, for
        // reads and writes alike.
        if (!waitReadable(s.socket, timeoutMs)) {
            debugLog("select failed %ld", static_cast<long>(errno));
            closeSocket(s);
            if (attempt == 0)
                continue;
            return result::CommFailure;
        }
        std::uint8_t header[kHeader] = {};
        const std::size_t got = receiveExactly(s.socket, header, kHeader, timeoutMs);
        if (got < kHeader) {
            debugLog("recv failed %ld", static_cast<long>(got));
            closeSocket(s);
            if (isRead && attempt == 0)
                continue;
            return result::CommFailure;
        }
        // Byte 1 counts the bytes after it, the four header bytes included; less than four
        // cannot be a reply.
        if (header[1] < 4) {
            closeSocket(s);
            return result::CommFailure;
        }
        // Data length is the count minus the four header bytes after byte 1: a count of 6 gives 2
        // data bytes, a count of 4 gives none.
        const std::size_t n = header[1] - 4u;
        data.assign(n, 0);
        if (n > 0 && receiveExactly(s.socket, data.data(), n, timeoutMs) < n) {
            closeSocket(s);
            return result::CommFailure;
        }
        flags = header[0];
        if (flags & kErrorFlag) {
            // Little-endian from the first two data bytes, with missing bytes read as zero. Data
            // 0x05 0x01 gives 0x0105 (261). The socket stays open after an error reply.
            std::uint8_t b[2] = {};
            for (std::size_t i = 0; i < 2 && i < n; ++i)
                b[i] = data[i];
            s.errorCode = static_cast<std::int16_t>(b[0] | b[1] << 8);
            return result::CommFailure;
        }
        return result::Success;
    }
}

// The caller holds the slot's lock. errorCode is cleared first so an earlier code is not reported
// for this read. Set '3' and number 0x0123 give the request 00 04 00 03 23 01.
int ConnectionTable::readLocked(DriveSlot& s, int address, ParamRecord& r) {
    s.errorCode = 0;
    const std::uint16_t number = parameterNumber(r);
    if (number == 991 || number == 994)
        s.loadingTime = tick_(); // keeps a loading lease alive
    const std::vector<std::uint8_t> request{0x00,
                                            0x04,
                                            0x00,
                                            static_cast<std::uint8_t>(r.paramSet - '0'),
                                            static_cast<std::uint8_t>(number & 0xFF),
                                            static_cast<std::uint8_t>(number >> 8)};
    std::vector<std::uint8_t> data;
    std::uint8_t flags = 0;
    const int rc = exchange(s, address, request, true, data, flags);
    if (rc != result::Success)
        return rc;
    const std::string text = readValue(data.data(), data.size(), r.valueType);
    // Zeroed first so a shorter text leaves no tail of the previous value.
    std::fill(std::begin(r.value), std::end(r.value), 0);
    std::copy(text.begin(), text.end(), r.value);
    return result::Success;
}

// A null record or an address code below the offset gives NoRecord before any slot is touched.
int ConnectionTable::readParam(ParamRecord* r) {
    if (r == nullptr || r->addressCode < kAddressCodeOffset)
        return result::NoRecord;
    const int address = r->addressCode - kAddressCodeOffset;
    DriveSlot& s = slots_[static_cast<std::size_t>(address)];
    std::lock_guard lock(s.lock);
    return readLocked(s, address, *r);
}

// The frame is built before the lock is taken. A reset record sends a fixed frame for parameter
// 0x0FFF with value 1 when its text starts with "FFFF", else 0. Any other record sends 4 plus its
// data length in byte 1: two data bytes give 6.
int ConnectionTable::writeParam(const ParamRecord* r) {
    if (r == nullptr || r->addressCode < kAddressCodeOffset)
        return result::NoRecord;
    const int address = r->addressCode - kAddressCodeOffset;
    std::vector<std::uint8_t> request;
    if (r->isReset()) {
        const bool flag = r->valueText().rfind("FFFF", 0) == 0;
        request = {0x80, 0x06, 0x00, 0x00, 0xFF, 0x0F, static_cast<std::uint8_t>(flag ? 1 : 0),
                   0x00};
    } else {
        const std::vector<std::uint8_t> data = writeData(*r);
        // A text type without text has nothing to write; it is refused rather than sent as a
        // frame without data.
        if (data.empty())
            return result::InvalidRecord;
        const std::uint16_t number = parameterNumber(*r);
        request = {kWriteFlag,
                   static_cast<std::uint8_t>(4 + data.size()),
                   0x00,
                   static_cast<std::uint8_t>(r->paramSet - '0'),
                   static_cast<std::uint8_t>(number & 0xFF),
                   static_cast<std::uint8_t>(number >> 8)};
        request.insert(request.end(), data.begin(), data.end());
    }
    DriveSlot& s = slots_[static_cast<std::size_t>(address)];
    std::lock_guard lock(s.lock);
    s.errorCode = 0;
    std::vector<std::uint8_t> reply;
    std::uint8_t flags = 0;
    return exchange(s, address, request, false, reply, flags);
}

// Accepts address codes from the offset to 255. *place gets the code stored before this call. The
// slot's code is then replaced by parameter 0x011 of set '0', read as the hex digits that lead its
// first eight characters: "00A3xy" gives 0xA3, and no digits give 0. On a failed read the code is
// whatever readLocked and exchange left.
int ConnectionTable::readErrorRegister(int addressCode, std::int16_t* place) {
    if (place == nullptr)
        return result::NoErrorPlace;
    if (addressCode < kAddressCodeOffset || addressCode > 255)
        return result::NoRecord;
    const int address = addressCode - kAddressCodeOffset;
    DriveSlot& s = slots_[static_cast<std::size_t>(address)];
    std::lock_guard lock(s.lock);
    const std::int32_t previous = s.errorCode;
    *place = static_cast<std::int16_t>(previous);
    ParamRecord r;
    buildRecord(r, address, 0x011, '0', {}, 3);
    const int rc = readLocked(s, address, r);
    if (rc == result::Success) {
        const std::string text = r.valueText().substr(0, 8);
        std::size_t n = 0;
        while (n < text.size() && std::isxdigit(static_cast<unsigned char>(text[n])))
            ++n;
        const unsigned long v = n ? std::stoul(text.substr(0, n), nullptr, 16) : 0;
        s.errorCode = static_cast<std::int16_t>(v & 0xFFFF);
    }
    // The address code is logged as a character.
    debugLog("xReadErrorRegister(%c, %d)", static_cast<char>(addressCode), previous);
    return rc;
}

// Returns 1 when the lease is released or granted, and 0 for a bad address or a lease still held.
// A lease counts as held until kLeaseMs pass since loadingTime, which reads of 991 or 994 refresh.
int ConnectionTable::takeLoadingLease(int address, bool on) {
    if (address < 0 || address >= kSlotCount)
        return 0;
    DriveSlot& s = slots_[static_cast<std::size_t>(address)];
    // Not under the slot's lock: a lease must answer while a long exchange runs.
    std::lock_guard lock(leaseMutex_);
    if (!on) {
        s.loading = 0;
        return 1;
    }
    const std::uint32_t now = tick_();
    if (s.loading && now - s.loadingTime < kLeaseMs)
        return 0;
    s.loading = 1;
    s.loadingTime = now;
    return 1;
}

// Always succeeds. Only the open that raises the count from zero clears the slots; later ones only
// count.
int ConnectionTable::openConnections(const std::string& portName) {
    {
        std::lock_guard lock(portMutex_);
        portName_ = "\\\\.\\" + portName;
    }
    if (openCount_.fetch_add(1) == 0) {
        debugLog("OpenConnection");
        clear();
    }
    return result::Success;
}

// The compare-and-swap never takes the count below zero, and on failure it reloads n. n is the
// value before the decrement, so n == 1 marks the last close. Leases and error codes stay until
// the next first open clears them.
void ConnectionTable::closeConnections() {
    int n = openCount_.load();
    while (n > 0 && !openCount_.compare_exchange_weak(n, n - 1)) {
    }
    if (n == 1) {
        for (DriveSlot& s : slots_) {
            std::lock_guard lock(s.lock);
            closeSocket(s);
        }
        debugLog("CloseConnection ");
    }
}

// The fDebug switch is read on every call. vsnprintf cuts a line to 1023 characters.
void ConnectionTable::debugLog(const char* format, ...) {
    if (invif::invGetProfileWord("TORVEN", "fDebug", 0, invif::invGetInvIni()) == 0)
        return;
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    invif::dprintf("%s", line);
}

// at() throws std::out_of_range for an address outside the slots instead of reading past them.
std::int32_t ConnectionTable::slotErrorCode(int address) {
    DriveSlot& s = slots_.at(static_cast<std::size_t>(address));
    std::lock_guard lock(s.lock);
    return s.errorCode;
}

// True while the slot holds a socket; this does not ask whether the drive still answers.
bool ConnectionTable::slotConnected(int address) {
    DriveSlot& s = slots_.at(static_cast<std::size_t>(address));
    std::lock_guard lock(s.lock);
    return s.socket >= 0;
}

} // namespace kilnet
