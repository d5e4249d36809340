/*
 * Simulates a bus of drives behind three front ends served by one I/O thread: a raw
 * pseudo-terminal carrying RTU frames, a TCP link and a UDP module search, plus the drives' own
 * protocol through a KilnetServer with its own thread. The constructor checks the options and
 * fills the bus; each start method checks its arguments, takes `mu`, starts the thread once
 * through ensureThread, stores its socket and wakes the thread. The thread cuts incoming bytes
 * into frames, lets the bus answer them and schedules replies at the times a real line would
 * deliver them. StationControl and the Kilnet handler reach the drives under the same `mu`.
 */
#include "Simulator.h"

#include "Bus.h"
#include "Framer.h"
#include "KilnetServer.h"
#include "link/ModuleSearch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <list>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kvd::sim {

namespace {

using namespace std::chrono_literals;

// Space-separated lowercase hex: {0x01, 0xA3} gives "01 a3"; `b` fits " xx" and its terminator.
std::string hex(const std::uint8_t* data, std::size_t size) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", data[i]);
        s += b;
    }
    return s;
}

// Must run before anything else changes errno.
std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Leaves `fd` at -1, so a second call does nothing.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A dotted IPv4 address or "localhost"; names are not looked up, so nothing asks the network.
bool parseHost(const std::string& host, in_addr& out, std::string* error) {
    const std::string h = host == "localhost" ? "127.0.0.1" : host;
    if (inet_pton(AF_INET, h.c_str(), &out) != 1) {
        if (error)
            *error = "not an IPv4 address: " + host;
        return false;
    }
    return true;
}

bool isLoopback(const in_addr& a) {
    return (ntohl(a.s_addr) >> 24) == 127;
}

// The port actually bound, so a request for port 0 reports the one the system chose; 0 if it
// cannot be read.
int boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// A host that parses, is loopback unless remote is allowed, and a port in range.
bool checkEndpoint(const std::string& host, int port, bool allowRemote, const char* what,
                   in_addr& addr, std::string* error) {
    if (!parseHost(host, addr, error))
        return false;
    if (!isLoopback(addr) && !allowRemote) {
        if (error)
            *error = std::string(what) + " is served on loopback only: " + host;
        return false;
    }
    // Port 0 passes, leaving the choice to the system.
    if (port < 0 || port > 65535) {
        if (error)
            *error = "port out of range";
        return false;
    }
    return true;
}

// A non-blocking socket bound to addr:port (listening for a stream); -1 with `error` set.
// Address reuse lets a searcher share the UDP port on the same machine.
int bindSocket(int type, in_addr addr, int port, const std::string& what, std::string* error) {
    int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = addr;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
        if (error)
            *error = errnoText(what + ":" + std::to_string(port));
        closeFd(fd);
        return -1;
    }
    return fd;
}

// One chunk of reply bytes not to be written before `due`.
struct Pending {
    Clock::time_point due;
    Frame bytes;
};

// One connection carrying RTU frames: the pty master or an accepted TCP client, each with its own
// framer and output queue. `lineFree` is when the last scheduled reply ends on the wire, so
// replies on one endpoint never overlap.
struct Endpoint {
    int fd = -1;
    bool pty = false;
    RtuFramer framer;
    std::deque<Pending> out;
    Clock::time_point lineFree{};
    bool closed = false;
};

} // namespace

struct Simulator::Impl {
    explicit Impl(const Options& o) : options(o) {}

    // A reference to the Simulator's own options, so the default station the constructor adds
    // after building Impl is seen here too.
    const Options& options;
    std::mutex mu;
    Bus bus;
    std::string invalid; // why the simulator cannot run; empty when it can

    std::thread thread;
    bool running = false;
    bool stopped = false;
    // Written by wake() to end a ppoll when sockets are added or on shutdown.
    int wakeFd = -1;

    int ptyMaster = -1;
    int ptySlave = -1; // held open so the line stays up between clients
    std::string ptyPath;
    // Symbolic link to the pty, removed on shutdown if it is still a link.
    std::string link;
    int tcpListen = -1;
    int tcpPort = 0;
    int udpFd = -1; // hears the search and the address assignment, wherever the module is
    int udpPort = 0;
    // The module's own address: the search is answered from it and the TCP link listens on
    // it. It starts as the address of --udp; an address assignment moves it.
    in_addr moduleAddr{};
    int answerFd = -1; // bound to moduleAddr:udpPort once the module has moved
    in_addr tcpAddr{};
    std::list<Endpoint> endpoints;
    std::unique_ptr<KilnetServer> kilnet;
    // The address text each station's Kilnet listener was bound on.
    std::map<int, std::string> kilnetHosts;

    // One request of the drives' own TCP protocol, carried out on the drive's registers.
    std::vector<std::uint8_t> kilnetAnswer(int station, const std::vector<std::uint8_t>& f) {
        // Runs on the Kilnet thread. The server passes only frames of at least 6 bytes, so bytes
        // 0..5 exist: byte 0 holds the flags with 0x80 meaning write, byte 3 is echoed back and
        // bytes 4-5 are the parameter number, low byte first.
        trace("kilnet " + std::to_string(station) + " rx " + hex(f.data(), f.size()));
        std::lock_guard lock(mu);
        const bool write = (f[0] & 0x80) != 0;
        // Bytes 4 and 5 of 0x7A and 0x05 give parameter 0x057A, that is 1402.
        const auto number = static_cast<std::uint16_t>(f[4] | f[5] << 8);
        const std::vector<std::uint8_t> data(f.begin() + 6, f.end());
        std::vector<std::uint8_t> out;
        // A reply echoes byte 3 and the parameter number, puts 0 in byte 2 and sets byte 1 to 4
        // plus the data length.
        const auto reply = [&](std::uint8_t flags, std::vector<std::uint8_t> d) {
            out = {flags, static_cast<std::uint8_t>(4 + d.size()), 0, f[3], f[4], f[5]};
            out.insert(out.end(), d.begin(), d.end());
        };
        // An error reply keeps the request's write bit, adds 0x40 and carries the exception code
        // low byte first.
        const auto error = [&](std::uint8_t code) {
            reply(static_cast<std::uint8_t>((f[0] & 0x80) | 0x40), {code, 0});
        };
        Station* s = bus.find(station);
        const auto now = Clock::now();
        if (s == nullptr) {
            error(DeviceFailure);
        } else if (write) {
            // A write with fewer than two data bytes reads as 0 here; the reset frame accepts
            // that, while any other write then fails with IllegalValue.
            const std::uint16_t value =
                data.size() >= 2 ? static_cast<std::uint16_t>(data[0] | data[1] << 8) : 0;
            if (number == 4095) { // reset frame: flag 1 clears a trip
                const std::uint16_t word = cmd::FaultReset;
                // A reset frame with any other value is still acknowledged, without touching the
                // drive.
                if (value == 1)
                    s->drive.write(reg::Command, std::span(&word, 1), now);
                reply(0x80, {});
            } else if (data.size() < 2) {
                error(IllegalValue);
            } else if (number == 11) { // the error register is read-only
                error(IllegalAddress);
            } else if (const Exception e =
                           s->drive.write(kilnetRegister(number), std::span(&value, 1), now)) {
                error(e);
            } else {
                reply(0x80, {});
            }
        } else {
            // On a read error `words` stays empty, so only the error reply is built.
            std::vector<std::uint16_t> words;
            if (number == 11) // the error register: the drive's present fault code
                words.push_back(s->drive.peek(reg::FaultCode, now).value_or(0));
            else if (const Exception e = s->drive.read(kilnetRegister(number), 1, words, now))
                error(e);
            if (!words.empty())
                reply(0x00, {static_cast<std::uint8_t>(words[0] & 0xFF),
                             static_cast<std::uint8_t>(words[0] >> 8)});
        }
        trace("kilnet " + std::to_string(station) + " tx " + hex(out.data(), out.size()));
        return out;
    }

    // Nanoseconds: at 38400 baud a character lasts 286.46 us, and whole microseconds would
    // make every reply a little early.
    std::chrono::nanoseconds charTime() const {
        // Eleven bits per character: 11e9 / 38400 gives 286458 ns. A baud rate of 0 or less turns
        // pacing off.
        if (options.baud <= 0)
            return 0ns;
        return std::chrono::nanoseconds(11'000'000'000LL / options.baud);
    }
    // At 38400 baud 3.5 characters take about 1002 us, so the 15 ms floor applies; the line time
    // wins only below about 2566 baud, 1200 baud giving about 32083 us.
    std::chrono::microseconds silence() const {
        // The line's 3.5 characters, but never so short that a writer's scheduling hiccup
        // splits one request into two.
        return std::max(std::chrono::duration_cast<std::chrono::microseconds>(charTime() * 7 / 2),
                        std::chrono::microseconds(15ms));
    }

    void trace(const std::string& line) const {
        if (options.trace)
            options.trace(line);
    }

    void wake() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0)
            (void)!::write(wakeFd, &one, sizeof one);
    }

    // Called with `mu` held. Refuses when construction failed or after stop; otherwise the first
    // call creates the eventfd and starts the thread, and later calls just succeed.
    bool ensureThread(std::string* error) {
        if (!invalid.empty()) {
            if (error)
                *error = invalid;
            return false;
        }
        if (stopped) {
            if (error)
                *error = "the simulator has been stopped";
            return false;
        }
        if (running)
            return true;
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) {
            if (error)
                *error = errnoText("eventfd");
            return false;
        }
        running = true;
        thread = std::thread([this] { loop(); });
        return true;
    }

    Endpoint& addEndpoint(int fd, bool pty) {
        // Each endpoint's framer cuts frames at the silence gap computed from the baud rate.
        endpoints.push_back(Endpoint{fd, pty, RtuFramer(silence()), {}, {}, false});
        return endpoints.back();
    }

    // Example at 38400 baud with no added delay: an 8-byte request ends about 2.29 ms after `now`,
    // the 3.5-character gap adds about 1.00 ms, so the reply starts about 3.29 ms later, or when
    // the previous reply ends if that is later.
    void schedule(Endpoint& ep, const Answer& a, std::size_t requestSize, Clock::time_point now) {
        const auto ct = charTime();
        // On a real line the drive hears the request's last byte only after its wire time,
        // and keeps the line quiet for 3.5 characters before it answers.
        Clock::time_point start = now + std::chrono::milliseconds(a.delayMs) +
                                  ct * static_cast<long>(requestSize) + ct * 7 / 2;
        start = std::max(start, ep.lineFree);
        // Without a baud rate the whole reply is due at its start time.
        if (ct == 0us) {
            ep.out.push_back(Pending{start, a.reply});
            ep.lineFree = start;
            return;
        }
        if (!ep.pty) {
            // The module passes the reply on once it has come off the drive's line.
            const auto done = start + ct * static_cast<long>(a.reply.size());
            ep.out.push_back(Pending{done, a.reply});
            ep.lineFree = done;
            return;
        }
        // On the pty each byte is its own chunk, due when it would have fully arrived: byte k at
        // start + (k + 1) character times.
        for (std::size_t k = 0; k < a.reply.size(); ++k)
            ep.out.push_back(Pending{start + ct * static_cast<long>(k + 1), Frame{a.reply[k]}});
        ep.lineFree = start + ct * static_cast<long>(a.reply.size());
    }

    void handleFrames(Endpoint& ep, Clock::time_point now) {
        // Every frame the framer has completed by `now` is answered in turn; frames the bus leaves
        // unanswered are traced and dropped.
        while (auto frame = ep.framer.next(now)) {
            trace("rx " + hex(frame->data(), frame->size()));
            const auto answer = bus.handle(*frame, now);
            if (!answer) {
                trace("   (no answer)");
                continue;
            }
            trace("tx " + hex(answer->reply.data(), answer->reply.size()) +
                  (answer->delayMs ? " (after " + std::to_string(answer->delayMs) + " ms)" : ""));
            schedule(ep, *answer, frame->size(), now);
        }
    }

    // Reads until the descriptor would block. End of stream or a hard error closes a TCP client;
    // on the pty it only ends the read, so the pty endpoint stays.
    void readEndpoint(Endpoint& ep, Clock::time_point now) {
        std::uint8_t buf[512];
        for (;;) {
            const ssize_t n = ::read(ep.fd, buf, sizeof buf);
            if (n > 0) {
                ep.framer.feed(buf, static_cast<std::size_t>(n), now);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                if (!ep.pty)
                    ep.closed = true; // the client went away
                return;
            }
            if (errno != EINTR)
                return;
        }
    }

    // A partial write keeps the rest of the chunk for the next POLLOUT. MSG_NOSIGNAL turns a
    // vanished TCP peer into an error rather than SIGPIPE. On a hard error the queue is dropped,
    // and a TCP client is also marked closed.
    void flush(Endpoint& ep, Clock::time_point now) {
        while (!ep.out.empty() && ep.out.front().due <= now) {
            Frame& bytes = ep.out.front().bytes;
            const ssize_t n = ep.pty ? ::write(ep.fd, bytes.data(), bytes.size())
                                     : ::send(ep.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return;
                if (!ep.pty)
                    ep.closed = true;
                ep.out.clear();
                return;
            }
            bytes.erase(bytes.begin(), bytes.begin() + n);
            if (!bytes.empty())
                return;
            ep.out.pop_front();
        }
    }

    // Drains every pending connection; each becomes an endpoint with its own framer, and
    // TCP_NODELAY sends short replies at once.
    void acceptClients() {
        for (;;) {
            const int fd = accept4(tcpListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            addEndpoint(fd, false);
            trace("tcp client connected");
        }
    }

    // `fd` is the socket that hears the search where it is sent, or the module's own one
    // once it has moved (a search sent to the module's address).
    void answerSearch(int fd) {
        // Reads until the socket is empty. Only datagrams of at least four bytes whose first three
        // bytes are zero are looked at; byte 3 picks search or address assignment, and anything
        // else is ignored.
        for (;;) {
            std::uint8_t buf[kMaxDatagram];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                return;
            // Before any answer leaves, so that a peer holding the answer knows it is traced.
            trace("udp rx " + hex(buf, std::min<std::size_t>(static_cast<std::size_t>(n), 16)));
            if (n < 4 || buf[0] != 0 || buf[1] != 0 || buf[2] != 0)
                continue;
            if (buf[3] == kSearchQuery) {
                // The answer is zero apart from its type and the MAC; it leaves from the moved
                // socket when there is one, so it comes from the module's current address.
                std::uint8_t answer[kSearchAnswerSize] = {};
                answer[3] = kSearchAnswer;
                std::memcpy(answer + kMacOffset, options.mac.data(), options.mac.size());
                sendto(answerFd >= 0 ? answerFd : udpFd, answer, sizeof answer, MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&from), len);
                trace("udp search answered to " + addressText(from.sin_addr) + ":" +
                      std::to_string(ntohs(from.sin_port)));
            } else if (buf[3] == kAssignRequest && n == static_cast<ssize_t>(kAssignSize) &&
                       std::memcmp(buf + 4, options.mac.data(), options.mac.size()) == 0) {
                assignAddress(buf, from, len);
            }
        }
    }

    static std::string addressText(in_addr a) {
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a, ip, sizeof ip);
        return ip;
    }

    // The module takes a new address: it answers the search from there and its TCP link
    // listens there. Only loopback addresses, which need no network; the acknowledgement
    // leaves from the old address before the module moves.
    void assignAddress(const std::uint8_t* request, const sockaddr_in& from, socklen_t len) {
        // The new address is bytes 10..13, most significant first: 127, 0, 0, 2 gives 127.0.0.2.
        std::uint32_t ip = 0;
        for (int k = 0; k < 4; ++k)
            ip = ip << 8 | request[10 + k];
        in_addr to{};
        to.s_addr = htonl(ip);
        MacAddress mac{};
        std::memcpy(mac.data(), request + 4, mac.size());
        int newAnswer = -1;
        int newListen = -1;
        std::string why;
        // Assigning the present address is accepted without rebinding anything.
        const bool same = to.s_addr == moduleAddr.s_addr;
        if (!same) {
            if (!isLoopback(to)) {
                why = "not a loopback address";
            } else {
                // UDP is bound first on the same port, then TCP on its bound port only if a TCP
                // link is listening; if TCP fails the new UDP socket is closed, so a refusal
                // leaves nothing half moved.
                newAnswer = bindSocket(SOCK_DGRAM, to, udpPort, "UDP", &why);
                if (newAnswer >= 0 && tcpListen >= 0) {
                    newListen = bindSocket(SOCK_STREAM, to, tcpPort, "TCP", &why);
                    if (newListen < 0)
                        closeFd(newAnswer);
                }
            }
        }
        const bool ok = same || (newAnswer >= 0 && (tcpListen < 0 || newListen >= 0));
        const auto ack = assignDatagram(ok ? kAssignAccepted : kAssignRefused, mac, ip);
        sendto(answerFd >= 0 ? answerFd : udpFd, ack.data(), ack.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&from), len);
        if (!ok) {
            trace("udp address " + addressText(to) + " refused: " + why);
            return;
        }
        if (same)
            return;
        // udpFd stays open and keeps hearing searches; only the previous moved socket is replaced.
        closeFd(answerFd);
        answerFd = newAnswer;
        moduleAddr = to;
        if (newListen >= 0) {
            // Connected clients stay; new ones reach the module at its new address.
            closeFd(tcpListen);
            tcpListen = newListen;
            tcpAddr = to;
        }
        trace("udp module moved to " + addressText(to));
    }

    // Each round builds the descriptor list under `mu` in the order wake fd, TCP listener, UDP
    // socket, moved-module socket, endpoints, and finds the nearest deadline; it then waits in
    // ppoll without the lock and takes `mu` again to handle what is ready.
    void loop() {
        std::vector<pollfd> fds;
        std::vector<Endpoint*> eps;
        std::size_t firstEndpoint = 0;
        int polledAnswer = -1;
        for (;;) {
            // Not rounded to milliseconds: paced replies leave byte by byte at their wire time.
            std::optional<timespec> timeout;
            {
                std::lock_guard lock(mu);
                if (!running)
                    return;
                fds.clear();
                eps.clear();
                fds.push_back({wakeFd, POLLIN, 0});
                if (tcpListen >= 0)
                    fds.push_back({tcpListen, POLLIN, 0});
                if (udpFd >= 0)
                    fds.push_back({udpFd, POLLIN, 0});
                polledAnswer = answerFd;
                if (answerFd >= 0)
                    fds.push_back({answerFd, POLLIN, 0});
                firstEndpoint = fds.size();
                const auto now = Clock::now();
                // The earliest of the future head-reply due times and framer silence deadlines, so
                // the thread wakes to cut a frame whose gap has passed even when no byte arrives.
                std::optional<Clock::time_point> next;
                const auto earliest = [&next](Clock::time_point t) {
                    if (!next || t < *next)
                        next = t;
                };
                for (Endpoint& ep : endpoints) {
                    short events = POLLIN;
                    if (!ep.out.empty()) {
                        if (ep.out.front().due <= now)
                            events |= POLLOUT;
                        else
                            earliest(ep.out.front().due);
                    }
                    if (auto d = ep.framer.silenceDeadline())
                        earliest(*d);
                    fds.push_back({ep.fd, events, 0});
                    eps.push_back(&ep);
                }
                // 1.5 ms left becomes {0 s, 1500000 ns}; a deadline already past gives a zero
                // wait. With no deadline ppoll blocks until a descriptor or the eventfd is ready.
                if (next) {
                    const auto wait = std::max(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(*next - now), 0ns);
                    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(wait);
                    timeout = timespec{static_cast<time_t>(secs.count()),
                                       static_cast<long>((wait - secs).count())};
                }
            }

            const int rc = ::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr);
            // A failed ppoll other than an interruption pauses briefly so the thread does not
            // spin.
            if (rc < 0 && errno != EINTR)
                std::this_thread::sleep_for(10ms);

            std::lock_guard lock(mu);
            if (!running)
                return;
            const auto now = Clock::now();
            std::size_t i = 0;
            if (fds[i++].revents & POLLIN) {
                std::uint64_t v;
                (void)!::read(wakeFd, &v, sizeof v);
            }
            // Start calls may add sockets while ppoll waits; comparing with the current
            // descriptors keeps the index aligned, and a socket added meanwhile is polled from the
            // next round.
            if (tcpListen >= 0 && i < fds.size() && fds[i].fd == tcpListen)
                if (fds[i++].revents & POLLIN)
                    acceptClients();
            if (udpFd >= 0 && i < fds.size() && fds[i].fd == udpFd)
                if (fds[i++].revents & POLLIN)
                    answerSearch(udpFd);
            // The module may have moved while answering: only the socket still in use is read.
            if (polledAnswer >= 0 && i < firstEndpoint && (fds[i].revents & POLLIN) &&
                polledAnswer == answerFd)
                answerSearch(answerFd);
            // Endpoints polled this round are reached through `eps`; list elements do not move,
            // and any added meanwhile wait for the next round.
            i = firstEndpoint;
            for (std::size_t k = 0; k < eps.size(); ++k) {
                Endpoint& ep = *eps[k];
                const short re = fds[i + k].revents;
                if (re & (POLLIN | POLLHUP | POLLERR))
                    readEndpoint(ep, now);
                // Frames are cut and replies sent on every round, not only on readiness, since due
                // times and silence deadlines pass without a socket event.
                if (!ep.closed)
                    handleFrames(ep, now);
                if (!ep.closed)
                    flush(ep, now);
            }
            // Erasing waits until after the pass, so the pointers in `eps` stay valid during it.
            for (auto it = endpoints.begin(); it != endpoints.end();) {
                if (it->closed) {
                    ::close(it->fd);
                    trace("tcp client disconnected");
                    it = endpoints.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    void shutdown() {
        // Stopped before taking `mu`: the Kilnet thread may be waiting on `mu` inside
        // kilnetAnswer, and joining it with the lock held would block both.
        if (kilnet)
            kilnet->stop(); // its handler takes `mu`
        {
            std::lock_guard lock(mu);
            // Set even when the thread never ran, so later start calls are refused.
            stopped = true;
            if (!running)
                return;
            running = false;
        }
        wake();
        if (thread.joinable())
            thread.join();
        // The pty endpoint's descriptor is ptyMaster, closed once below.
        for (Endpoint& ep : endpoints)
            if (!ep.pty)
                ::close(ep.fd);
        endpoints.clear();
        closeFd(ptyMaster);
        closeFd(ptySlave);
        closeFd(tcpListen);
        closeFd(udpFd);
        closeFd(answerFd);
        closeFd(wakeFd);
        if (!link.empty()) {
            struct stat st {};
            if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                ::unlink(link.c_str());
        }
    }
};

// Problems are recorded in `invalid` rather than thrown; valid() reports them and each start call
// refuses. With no stations given, one default station is used.
Simulator::Simulator(Options options) : options_(std::move(options)), impl_(new Impl(options_)) {
    if (options_.stations.empty())
        options_.stations.push_back(StationConfig{});
    if (options_.region != 50 && options_.region != 60) {
        impl_->invalid = "the region must be 50 or 60";
        return;
    }
    const std::string dataDir = findDataFolder(options_.dataDir);
    std::map<int, std::shared_ptr<const ParameterSet>> sets;
    std::set<int> seen;
    const auto now = Clock::now();
    for (const StationConfig& c : options_.stations) {
        // Addresses must lie in 1..32 and appear once each.
        if (c.address < 1 || c.address > 32) {
            impl_->invalid = "station " + std::to_string(c.address) + " is not within 1..32";
            return;
        }
        if (!seen.insert(c.address).second) {
            impl_->invalid = "station " + std::to_string(c.address) + " is given twice";
            return;
        }
        // One parameter set per model code, loaded the first time it is needed and shared by all
        // stations of that model.
        auto& set = sets[c.modelCode];
        if (!set) {
            std::string error;
            set = loadParameterSet(dataDir, c.modelCode, &error);
            if (!set) {
                impl_->invalid = error;
                return;
            }
        }
        impl_->bus.add(c.address, Drive(c, set, options_.region, now));
    }
}

Simulator::~Simulator() {
    stop();
}

bool Simulator::valid(std::string* error) const {
    if (error)
        *error = impl_->invalid;
    return impl_->invalid.empty();
}

// The slave end is kept open here, and the non-blocking master becomes an endpoint. Refused when a
// pty is already open or the thread cannot start.
bool Simulator::startPty(const std::string& linkPath, std::string* error) {
    std::lock_guard lock(impl_->mu);
    if (impl_->ptyMaster >= 0) {
        if (error)
            *error = "the pseudo-terminal is already open";
        return false;
    }
    if (!impl_->ensureThread(error))
        return false;

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        if (error)
            *error = errnoText("pseudo-terminal");
        closeFd(master);
        return false;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) {
        if (error)
            *error = errnoText(name);
        closeFd(slave);
        closeFd(master);
        return false;
    }
    // Raw, so bytes pass unchanged even to a client that does not set the line up itself.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    // An existing symbolic link at linkPath is replaced; any other file there is refused. On each
    // failure both ends are closed.
    if (!linkPath.empty()) {
        struct stat st {};
        if (lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                if (error)
                    *error = linkPath + " exists and is not a symbolic link";
                closeFd(slave);
                closeFd(master);
                return false;
            }
            ::unlink(linkPath.c_str());
        }
        if (::symlink(name, linkPath.c_str()) != 0) {
            if (error)
                *error = errnoText("symbolic link " + linkPath);
            closeFd(slave);
            closeFd(master);
            return false;
        }
        impl_->link = linkPath;
    }
    impl_->ptyMaster = master;
    impl_->ptySlave = slave;
    impl_->ptyPath = name;
    impl_->addEndpoint(master, true);
    impl_->wake();
    return true;
}

std::string Simulator::devicePath() const {
    std::lock_guard lock(impl_->mu);
    return impl_->ptyPath;
}

std::string Simulator::linkPath() const {
    std::lock_guard lock(impl_->mu);
    return impl_->link;
}

// Arguments are checked before taking the lock; port 0 lets the system choose, and tcpPort()
// reports the result.
bool Simulator::startTcp(const std::string& host, int port, bool allowRemote, std::string* error) {
    in_addr addr{};
    if (!checkEndpoint(host, port, allowRemote, "TCP", addr, error))
        return false;
    std::lock_guard lock(impl_->mu);
    if (impl_->tcpListen >= 0) {
        if (error)
            *error = "TCP is already listening";
        return false;
    }
    if (!impl_->ensureThread(error))
        return false;
    const int fd = bindSocket(SOCK_STREAM, addr, port, "TCP " + host, error);
    if (fd < 0)
        return false;
    impl_->tcpListen = fd;
    impl_->tcpPort = boundPort(fd);
    impl_->tcpAddr = addr;
    impl_->wake();
    return true;
}

int Simulator::tcpPort() const {
    std::lock_guard lock(impl_->mu);
    return impl_->tcpPort;
}

bool Simulator::startUdp(const std::string& host, int port, std::string* error) {
    in_addr addr{};
    // The search is broadcast on a real network; answering it there would put a phantom
    // module on somebody's list.
    if (!checkEndpoint(host, port, false, "UDP", addr, error))
        return false;
    std::lock_guard lock(impl_->mu);
    if (impl_->udpFd >= 0) {
        if (error)
            *error = "UDP is already bound";
        return false;
    }
    if (!impl_->ensureThread(error))
        return false;
    const int fd = bindSocket(SOCK_DGRAM, addr, port, "UDP " + host, error);
    if (fd < 0)
        return false;
    impl_->udpFd = fd;
    impl_->udpPort = boundPort(fd);
    // The module's address starts as the one given here; an address assignment may move it later.
    impl_->moduleAddr = addr;
    impl_->wake();
    return true;
}

bool Simulator::startKilnet(const std::string& host, int port, bool allowRemote,
                            std::string* error) {
    in_addr first{};
    if (!checkEndpoint(host, port, allowRemote, "Kilnet", first, error))
        return false;
    // Called before locking, since stationAddresses takes `mu` itself and std::mutex is not
    // recursive.
    const std::vector<int> stations = stationAddresses();
    {
        std::lock_guard lock(impl_->mu);
        if (!impl_->invalid.empty() || impl_->stopped) {
            if (error)
                *error = impl_->invalid.empty() ? "the simulator has been stopped" : impl_->invalid;
            return false;
        }
        if (impl_->kilnet) {
            if (error)
                *error = "Kilnet is already listening";
            return false;
        }
        // The handler holds a plain Impl pointer; shutdown stops the server before Impl is torn
        // down.
        impl_->kilnet = std::make_unique<KilnetServer>(
            [impl = impl_.get()](int station, const std::vector<std::uint8_t>& frame) {
                return impl->kilnetAnswer(station, frame);
            },
            impl_->options.trace);
    }
    for (std::size_t k = 0; k < stations.size(); ++k) {
        in_addr a{};
        a.s_addr = htonl(ntohl(first.s_addr) + static_cast<std::uint32_t>(k));
        if (!isLoopback(a) && !allowRemote) {
            if (error)
                *error = "Kilnet: too many stations for loopback addresses from " + host;
            impl_->kilnet->stop();
            return false;
        }
        // Runs without `mu`; the server keeps its own lock.
        if (!impl_->kilnet->listen(stations[k], a, port, error)) {
            impl_->kilnet->stop();
            return false;
        }
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a, ip, sizeof ip);
        std::lock_guard lock(impl_->mu);
        impl_->kilnetHosts[stations[k]] = ip;
    }
    return true;
}

std::string Simulator::kilnetHost(int station) const {
    std::lock_guard lock(impl_->mu);
    const auto it = impl_->kilnetHosts.find(station);
    return it == impl_->kilnetHosts.end() ? std::string() : it->second;
}

// The pointer is read under `mu` and the port asked after release, so the two locks are never held
// together.
int Simulator::kilnetPort(int station) const {
    KilnetServer* k = nullptr;
    {
        std::lock_guard lock(impl_->mu);
        k = impl_->kilnet.get();
    }
    return k ? k->port(station) : 0;
}

int Simulator::udpPort() const {
    std::lock_guard lock(impl_->mu);
    return impl_->udpPort;
}

// Empty when UDP was never started; otherwise the current module address, moved or not.
std::string Simulator::moduleAddress() const {
    std::lock_guard lock(impl_->mu);
    return impl_->udpFd >= 0 ? Impl::addressText(impl_->moduleAddr) : std::string();
}

void Simulator::stop() {
    impl_->shutdown();
}

bool Simulator::hasStation(int address) const {
    std::lock_guard lock(impl_->mu);
    return impl_->bus.has(address);
}

std::vector<int> Simulator::stationAddresses() const {
    std::lock_guard lock(impl_->mu);
    return impl_->bus.addresses();
}

// Throws std::out_of_range for an address not on the bus.
StationControl Simulator::station(int address) {
    if (!hasStation(address))
        throw std::out_of_range("station " + std::to_string(address) + " is not on the bus");
    return StationControl(this, address);
}

// StationControl: every call takes the simulator's lock, so tests can stage states while
// the I/O thread serves the line.
template <class F> auto StationControl::with(F&& f) const {
    // Runs `f` on the station and the bus with the lock held and returns its result; throws
    // std::out_of_range if the address is not on the bus.
    std::lock_guard lock(sim_->impl_->mu);
    Station* s = sim_->impl_->bus.find(address_);
    if (s == nullptr)
        throw std::out_of_range("station " + std::to_string(address_) + " is not on the bus");
    return f(*s, sim_->impl_->bus);
}

std::optional<std::uint16_t> StationControl::readRegister(std::uint16_t r) const {
    return with([&](Station& s, Bus&) { return s.drive.peek(r, Clock::now()); });
}

bool StationControl::setRegister(std::uint16_t r, std::uint16_t value) {
    return with([&](Station& s, Bus&) { return s.drive.poke(r, value); });
}

void StationControl::setFault(FaultMode mode) {
    // Copies the settings, changes one field and hands them back through bus.setFaults, so the
    // other fields keep their values.
    with([&](Station& s, Bus& bus) {
        FaultSettings f = s.faults;
        f.mode = mode;
        bus.setFaults(s, f);
    });
}

void StationControl::setSilentAfter(int requests) {
    with([&](Station& s, Bus& bus) {
        FaultSettings f = s.faults;
        f.silentAfter = requests;
        bus.setFaults(s, f);
    });
}

void StationControl::setDelay(int ms) {
    with([&](Station& s, Bus& bus) {
        FaultSettings f = s.faults;
        // A negative delay is stored as 0.
        f.delayMs = std::max(0, ms);
        bus.setFaults(s, f);
    });
}

FaultSettings StationControl::faults() const {
    return with([](Station& s, Bus&) { return s.faults; });
}

void StationControl::trip(std::uint16_t code) {
    with([&](Station& s, Bus&) { s.drive.trip(code, Clock::now()); });
}

void StationControl::clearFaults() {
    // Resets every fault setting to its default and clears any trip.
    with([](Station& s, Bus& bus) {
        bus.setFaults(s, FaultSettings{});
        s.drive.clearTrip(Clock::now());
    });
}

void StationControl::setPassword(std::optional<std::uint16_t> password) {
    with([&](Station& s, Bus&) { s.drive.setPassword(password); });
}

void StationControl::setInput(Input input, std::uint16_t value) {
    with([&](Station& s, Bus&) { s.drive.setInput(input, value); });
}

std::uint64_t StationControl::requestCount() const {
    return with([](Station& s, Bus&) { return s.requests; });
}

std::uint64_t StationControl::broadcastCount() const {
    return with([](Station& s, Bus&) { return s.broadcasts; });
}

void StationControl::resetCounters() {
    with([](Station& s, Bus&) {
        s.requests = 0;
        s.broadcasts = 0;
    });
}

// The Kilnet side keeps its faults and counts in its own server; a station without it
// ignores them.
void StationControl::setKilnetFault(KilnetFault fault) {
    if (KilnetServer* k = sim_->impl_->kilnet.get())
        k->setFault(address_, fault);
}

void StationControl::setKilnetDelay(int ms) {
    if (KilnetServer* k = sim_->impl_->kilnet.get())
        k->setDelay(address_, ms);
}

KilnetCounts StationControl::kilnetCounts() const {
    // Without a Kilnet server the counts are all zero.
    KilnetServer* k = sim_->impl_->kilnet.get();
    return k ? k->counts(address_) : KilnetCounts{};
}

void StationControl::resetKilnetCounts() {
    if (KilnetServer* k = sim_->impl_->kilnet.get())
        k->resetCounts(address_);
}

} // namespace kvd::sim
