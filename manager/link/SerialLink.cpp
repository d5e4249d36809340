/*
 * Wraps one Transport behind a mutex. InitComm opens a serial or TCP transport. CommandSend runs
 * exchange under the lock, then passes its note to the failure callback outside the lock. A
 * timed-out exchange leaves a Recovery behind, which the next exchange, Write, or a stopped Close
 * uses to drain a late reply first. Module search and address assignment copy their settings under
 * the lock and call the ModuleSearch functions.
 */
#include "link/SerialLink.h"

#include "link/ModbusRtu.h"
#include "link/PortNames.h"

#include <cstdio>
#include <thread>

namespace kvd {

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() {
    Close();
}

// The old transport is dropped before the new one opens, so a failed open leaves the link closed.
// The note is copied out and reported only after the lock is released.
int SerialLink::InitComm(const std::string& port, int baud, int dataBits, int parity,
                         float stopBits, int /*inQueue*/, int /*outQueue*/) {
    std::string note;
    {
        std::lock_guard lock(mutex_);
        transport_.reset();
        recovery_.reset();
        port_.clear();
        std::unique_ptr<Transport> t;
        if (port == "TCPIP") {
            t = openTcpTransport(tcpHost_, tcpPort_,
                                 std::chrono::milliseconds(kTcpConnectTimeoutMs), &lastError_);
            if (!t) {
                // The transport names the host only; the port matters as much.
                const std::size_t colon = lastError_.find(": ");
                lastError_ =
                    "tcp " + tcpHost_ + ":" + std::to_string(tcpPort_) + ": " +
                    (colon == std::string::npos ? lastError_ : lastError_.substr(colon + 2));
            }
        } else {
            const std::string device = portDevice(port);
            if (device.empty()) {
                lastError_ = port + ": not a serial port";
            } else {
                // The program passes 0 none, 1 odd, 2 even.
                SerialParams p{baud, dataBits, parity, stopBits >= 1.5f ? 2 : 1};
                t = openSerialTransport(device, p, &lastError_,
                                        2 * replyTimeout_ + std::chrono::seconds(1));
                // Errors for a COM name keep the name, for example "COM33 (<error about
                // /dev/ttyUSB0>)".
                if (!t && device != port)
                    lastError_ = port + " (" + lastError_ + ")";
            }
        }
        if (t) {
            // A reply meant for an earlier program must not pass for one of ours.
            t->purge();
            transport_ = std::move(t);
            port_ = port;
            lastError_.clear();
            return 1;
        }
        note = lastError_;
    }
    report(note);
    return 0;
}

// Byte 0 of the request is the station address; the result is the prefix of every exchange note.
std::string SerialLink::where(const std::uint8_t* request) const {
    const std::string port =
        port_ == "TCPIP" ? "tcp " + tcpHost_ + ":" + std::to_string(tcpPort_) : port_;
    return "station " + std::to_string(request[0]) + " on " + port + ": ";
}

void SerialLink::report(const std::string& note) const {
    if (!note.empty() && note_)
        note_(note);
}

// The recovery is used once. Each receive wakes at the earlier of `until` and the last byte plus
// kQuietGap. For example, with `until` at T+1000 and a byte at T+200, the wait ends at T+250. A
// negative count means the line is gone and ends the wait.
void SerialLink::recoverFromTimeout() {
    if (!recovery_ || !transport_)
        return;
    const Recovery r = *recovery_;
    recovery_.reset();
    std::optional<Clock::time_point> lastByte = r.lastByte;
    std::uint8_t sink[256];
    for (;;) {
        const auto now = Clock::now();
        if (now >= r.until || (lastByte && now >= *lastByte + kQuietGap))
            break;
        const auto wakeAt = lastByte ? std::min(r.until, *lastByte + kQuietGap) : r.until;
        const long n = transport_->receive(sink, sizeof sink, wakeAt);
        if (n < 0)
            break;
        if (n > 0)
            lastByte = Clock::now();
    }
    transport_->purge();
}

int SerialLink::exchange(const std::uint8_t* request, int requestLength, std::uint8_t* reply,
                         int replyLength, std::string& note) {
    // Reset first, so a refused or invalid exchange reports 0 bytes received.
    received_ = 0;
    if (!transport_ || !transport_->isOpen() || request == nullptr || reply == nullptr ||
        requestLength <= 0 || replyLength <= 0)
        return LinkCommError;
    // Nothing is sent; the refused flag tells the stopping program that traffic was held back.
    if (stop_ && stop_->requested.load() != 0) {
        stop_->refused.store(true);
        return LinkCommError;
    }

    recoverFromTimeout();
    // The reply's own wire time counts on top of the time-out, so a 30-register read at
    // 4800 baud is not cut short.
    const auto wire =
        std::chrono::duration<double>(transport_->byteTime() * (requestLength + replyLength));
    const auto deadline =
        Clock::now() + replyTimeout_ + std::chrono::ceil<std::chrono::milliseconds>(wire);

    transport_->purge(); // a late answer to an earlier exchange must not pass for this one
    if (!transport_->send(request, static_cast<std::size_t>(requestLength), deadline)) {
        note = where(request) + "the request could not be sent";
        return LinkCommError;
    }

    int got = 0;
    std::optional<Clock::time_point> lastByte;
    while (got < replyLength) {
        const long n =
            transport_->receive(reply + got, static_cast<std::size_t>(replyLength - got), deadline);
        if (n < 0) {
            received_ = got;
            note = where(request) + "the line is gone (device removed or connection closed)";
            return LinkCommError;
        }
        // Zero bytes means the deadline passed with nothing more; this becomes a time-out below,
        // unless the reply is already complete.
        if (n == 0)
            break;
        got += static_cast<int>(n);
        lastByte = Clock::now();
        // A drive's exception answer is shorter than any expected reply; hand it up at once
        // so the caller's function-byte check reports it instead of waiting for the time-out.
        if (got >= static_cast<int>(rtu::exceptionReplyLength()) && (reply[1] & 0x80) &&
            rtu::isExceptionReply(reply, rtu::exceptionReplyLength())) {
            // Only the exception frame's length counts as received, even if the read brought more
            // bytes. LinkOk lets the caller see the exception through the function byte.
            received_ = static_cast<int>(rtu::exceptionReplyLength());
            note = where(request) + "the drive answered with exception " + std::to_string(reply[2]);
            return LinkOk;
        }
    }
    received_ = got;
    if (got < replyLength) {
        // Late bytes may still come until the deadline plus one more reply time-out. lastByte
        // stays empty when nothing arrived.
        recovery_ = Recovery{deadline + replyTimeout_, lastByte};
        note = where(request) +
               (got == 0
                    ? "no reply"
                    : std::to_string(got) + " of " + std::to_string(replyLength) + " reply bytes") +
               " within " + std::to_string(replyTimeout_.count()) + " ms";
        return LinkTimeout;
    }
    // The CRC covers the whole expected reply length.
    if (!rtu::checkReplyCrc(reply, static_cast<std::size_t>(replyLength))) {
        note = where(request) + "the reply fails its CRC check";
        return LinkCrcError;
    }
    // A function mismatch only produces a note; the result stays LinkOk, and the caller checks the
    // function byte.
    if (reply[1] != request[1]) {
        char text[64];
        std::snprintf(text, sizeof text, "a reply of function 0x%02x to function 0x%02x", reply[1],
                      request[1]);
        note = where(request) + text;
    }
    return LinkOk;
}

int SerialLink::CommandSend(const std::uint8_t* request, int requestLength, std::uint8_t* reply,
                            int replyLength) {
    std::string note;
    int result = LinkCommError;
    {
        std::lock_guard lock(mutex_);
        result = exchange(request, requestLength, reply, replyLength, note);
    }
    report(note);
    return result;
}

int SerialLink::PacedCommandSend(const std::uint8_t* request, int requestLength,
                                 std::uint8_t* reply, int replyLength) {
    // The pause happens before CommandSend takes the lock, so other threads are not held up during
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return CommandSend(request, requestLength, reply, replyLength);
}

// Follows the same stop check, recovery and purge as exchange. `written` stays 0 unless the send
// succeeds.
void SerialLink::Write(const std::uint8_t* data, int size, unsigned long* written,
                       void* /*overlapped*/, int timeoutMs) {
    std::lock_guard lock(mutex_);
    if (written)
        *written = 0;
    if (!transport_ || data == nullptr || size <= 0)
        return;
    if (stop_ && stop_->requested.load() != 0) {
        stop_->refused.store(true);
        return;
    }
    recoverFromTimeout();
    transport_->purge();
    if (transport_->send(data, static_cast<std::size_t>(size),
                         Clock::now() + std::chrono::milliseconds(timeoutMs)) &&
        written)
        *written = static_cast<unsigned long>(size);
}

int SerialLink::Read(std::uint8_t* data, int size) {
    std::lock_guard lock(mutex_);
    if (!transport_ || data == nullptr || size <= 0)
        return 0;
    if (size > 160) {
        transport_->purge();
        return 0;
    }
    // A deadline of now means the read does not wait for bytes still to come.
    const long n = transport_->receive(data, static_cast<std::size_t>(size), Clock::now());
    return n > 0 ? static_cast<int>(n) : 0;
}

int SerialLink::CheckReplyCrc(const std::uint8_t* data, int length) const {
    // Lengths below 2 are rejected with 0 before the CRC check.
    return length < 2 ? 0 : rtu::checkReplyCrc(data, static_cast<std::size_t>(length));
}

void SerialLink::Close() {
    std::lock_guard lock(mutex_);
    // Only a stopped program drains a pending late reply; otherwise the recovery is simply dropped
    // with the transport.
    if (stop_ && stop_->requested.load() != 0)
        recoverFromTimeout();
    recovery_.reset();
    transport_.reset();
    port_.clear();
}

void SerialLink::setModuleSearch(const SearchTarget& target, int tcpPort) {
    std::lock_guard lock(mutex_);
    search_ = target;
    moduleTcpPort_ = tcpPort;
}

SearchTarget SerialLink::moduleSearch() const {
    std::lock_guard lock(mutex_);
    return search_;
}

void SerialLink::FindModules(std::vector<ModuleEntry>& modules) {
    modules.clear();
    SearchTarget target;
    int tcpPort = 0;
    {
        // Not held during the search: it takes seconds and uses no part of the link.
        std::lock_guard lock(mutex_);
        target = search_;
        tcpPort = moduleTcpPort_;
    }
    modules = findModules(target, tcpPort);
}

int SerialLink::setIPAddress(const std::string& ip, const std::string& mac) {
    // Refused, NoAnswer, BadInput and SocketFailed all give 0.
    return assignModuleAddress(moduleSearch(), ip, mac) == AssignResult::Accepted ? 1 : 0;
}

void SerialLink::setTcpPeer(const std::string& host, int port) {
    std::lock_guard lock(mutex_);
    tcpHost_ = host;
    tcpPort_ = port;
}

std::string SerialLink::tcpPeerHost() const {
    std::lock_guard lock(mutex_);
    return tcpHost_;
}

int SerialLink::tcpPeerPort() const {
    std::lock_guard lock(mutex_);
    return tcpPort_;
}

bool SerialLink::isOpen() const {
    std::lock_guard lock(mutex_);
    return transport_ && transport_->isOpen();
}

std::string SerialLink::portName() const {
    std::lock_guard lock(mutex_);
    return port_;
}

int SerialLink::receivedCount() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::string SerialLink::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void SerialLink::setReplyTimeout(std::chrono::milliseconds t) {
    std::lock_guard lock(mutex_);
    replyTimeout_ = t;
}

std::chrono::milliseconds SerialLink::replyTimeout() const {
    std::lock_guard lock(mutex_);
    return replyTimeout_;
}

// The link never deletes the LinkStop; it is read before each exchange and Write, and when
// closing.
void SerialLink::setStop(LinkStop* stop) {
    std::lock_guard lock(mutex_);
    stop_ = stop;
}

// The callback is called by report outside the lock, so it may call back into the link.
void SerialLink::setFailureNote(std::function<void(const std::string&)> note) {
    std::lock_guard lock(mutex_);
    note_ = std::move(note);
}

} // namespace kvd
