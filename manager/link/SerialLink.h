// The one drive link of the program: a serial port or "TCPIP" to the Ethernet module.
// One exchange at a time goes through, from any thread; an exchange returns the moment
// the expected reply length has arrived.
#pragma once

#include "link/ModuleSearch.h"
#include "link/Transport.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvd {

// How a program ends its drive traffic early, from a signal handler too (both members are
// lock-free atomics): once `requested` is set the link starts no further exchange, while the
// one in flight runs to its reply or its time-out, so no request is left unanswered on the
// line and no reply half read.
struct LinkStop {
    std::atomic<int> requested{0};    // the reason, a signal number for the command line
    std::atomic<bool> refused{false}; // an exchange has been refused since
};

class SerialLink {
public:
    SerialLink();
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens the port ("COM3", "\\.\COM12", a device path, or "TCPIP" to the TCP peer).
    // Nonzero when open. An open link is closed first. A serial port that another program
    // holds is waited for (twice the reply time-out and a second: long enough for an
    // interrupted program to finish its last exchange); what arrived before is dropped.
    int InitComm(const std::string& port, int baud, int dataBits, int parity, float stopBits,
                 int inQueue, int outQueue);

    // One request and its reply of exactly replyLength bytes: 0 OK, 1 CRC error,
    // 2 time-out, 3 communication error (also, with nothing sent, once a stop is requested).
    int CommandSend(const std::uint8_t* request, int requestLength, std::uint8_t* reply,
                    int replyLength);
    // Waits 10 ms, then CommandSend: keeps polling windows from crowding a slow drive.
    int PacedCommandSend(const std::uint8_t* request, int requestLength, std::uint8_t* reply,
                         int replyLength);

    // Sends a frame without waiting for a reply (broadcast). Arguments mirror the serial
    // library's; `written` receives the count sent when given.
    void Write(const std::uint8_t* data, int size, unsigned long* written, void* overlapped,
               int timeoutMs);

    // More than 160 bytes asked: purge and return 0; else what has arrived, up to `size`.
    int Read(std::uint8_t* data, int size);
    int CheckReplyCrc(const std::uint8_t* data, int length) const;
    // After a stop request, a time-out's late reply gets its chance first (see below), so
    // the next program on the line does not meet it.
    void Close();

    // Where the module search and the address assignment go, and the TCP port of the
    // modules' drive link that the modules found are given.
    void setModuleSearch(const SearchTarget& target, int tcpPort);
    SearchTarget moduleSearch() const;
    // The module search: empties `modules` and fills it with the modules that answer, in
    // the order of their answers (blocks for the receive time-out after the last one).
    void FindModules(std::vector<ModuleEntry>& modules);
    // Asks the module with `mac` to take the address `ip`: 1 when it acknowledged, else 0.
    int setIPAddress(const std::string& ip, const std::string& mac);

    // Where "TCPIP" connects: the Ethernet module's address.
    void setTcpPeer(const std::string& host, int port);
    std::string tcpPeerHost() const;
    int tcpPeerPort() const;

    bool isOpen() const;
    std::string portName() const;
    int receivedCount() const; // bytes received by the last exchange
    std::string lastError() const;

    // Time the link waits for a reply beyond the reply's own wire time.
    void setReplyTimeout(std::chrono::milliseconds t);
    std::chrono::milliseconds replyTimeout() const;

    // Consulted before every exchange; null (the default) never stops. Set before exchanges
    // start.
    void setStop(LinkStop* stop);
    // Receives one line on what went wrong whenever the port does not open or an exchange
    // does not bring its reply (time-out, CRC, exception, wrong function, line gone): the
    // station, the port and the reason. Called outside the link's lock; set before
    // exchanges start.
    void setFailureNote(std::function<void(const std::string&)> note);

    static constexpr int kTcpConnectTimeoutMs = 3000;
    static constexpr int kDefaultReplyTimeoutMs = 500;
    static constexpr int kDefaultModulePort = 502;

private:
    int exchange(const std::uint8_t* request, int requestLength, std::uint8_t* reply,
                 int replyLength, std::string& note);
    void recoverFromTimeout();
    std::string where(const std::uint8_t* request) const;
    void report(const std::string& note) const;

    // A reply may still come after its time-out: Modbus RTU replies carry no request id, so
    // a late one would pass for the answer to the next request. Before the next request the
    // link therefore waits until `until` (the timed-out request's deadline plus one more
    // reply time-out), but no longer than until the late reply has come in and the line has
    // been quiet for kQuietGap, then drops the input. Measured from the deadline, a request
    // that comes later anyway waits less or not at all; a drive that answers late costs its
    // lateness and the gap; only a silent drive costs a whole time-out more, and only when a
    // request follows on the link. A program that ends after a time-out does not wait (a
    // stopped one does, in Close).
    struct Recovery {
        Clock::time_point until;
        std::optional<Clock::time_point> lastByte; // of the timed-out reply, if any came
    };
    static constexpr std::chrono::milliseconds kQuietGap{50};

    mutable std::mutex mutex_; // one exchange at a time, whichever thread asks
    std::unique_ptr<Transport> transport_;
    std::string port_;
    SearchTarget search_;
    int moduleTcpPort_ = kDefaultModulePort;
    std::string tcpHost_;
    int tcpPort_ = kDefaultModulePort;
    int received_ = 0;
    std::string lastError_;
    std::chrono::milliseconds replyTimeout_{kDefaultReplyTimeoutMs};
    std::optional<Recovery> recovery_;
    LinkStop* stop_ = nullptr;
    std::function<void(const std::string&)> note_;
};

} // namespace kvd
