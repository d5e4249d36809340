/*
 * Serves each drive's binary TCP protocol on its own listening socket. One background thread polls
 * an eventfd, the listeners and the connected clients. Received bytes collect per client until a
 * whole frame is there; the frame goes to the handler given at construction, and the reply is
 * queued with a due time taken from the station's delay. Per-station fault, delay and counters
 * live in a map shared with the public setters under one mutex, which the thread holds except
 * while it waits in poll or runs the handler. The first successful listen starts the thread, and
 * stop joins it and closes the sockets.
 */
#include "KilnetServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kvd::sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How many bytes of a reply the ShortHeader fault lets out before the connection is closed.
constexpr std::size_t kShortHeader = 3;

// One queued reply, sent no earlier than `due`; sent bytes are erased from the front, so a partial
// send resumes where it stopped.
struct Outgoing {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    bool closeAfter = false;
};

// A connected socket, tied to the station whose listener accepted it; `in` holds bytes not yet cut
// into frames, and `closed` marks it for removal at the end of the loop round.
struct Client {
    int fd = -1;
    int station = 0;
    std::vector<std::uint8_t> in;
    std::deque<Outgoing> out;
    bool closed = false;
};

// `port` is the port actually bound, so it is known even when 0 was asked for.
struct Listener {
    int fd = -1;
    int station = 0;
    int port = 0;
};

// Per-station behaviour and counters; an entry appears when the station starts listening or a
// setter first names it.
struct Settings {
    KilnetFault fault = KilnetFault::None;
    int delayMs = 0;
    KilnetCounts counts;
};

} // namespace

// Example: parameter 1402 gives 14 * 256 + 2 = 3586, that is high byte 14 and low byte 2.
std::uint16_t kilnetRegister(std::uint16_t parameter) {
    return static_cast<std::uint16_t>((parameter / 100) * 256 + parameter % 100);
}

// State shared by the I/O thread and the public methods; `mu` guards the lists, the settings and
// `running`.
struct KilnetServer::Impl {
    Handler handler;
    std::function<void(std::string_view)> trace;
    mutable std::mutex mu;
    std::vector<Listener> listeners;
    std::list<Client> clients;
    std::map<int, Settings> settings;
    std::thread thread;
    bool running = false;
    // Written by wake() so that a blocked poll returns and the thread rebuilds its descriptor
    // list.
    int wakeFd = -1;

    void say(const std::string& s) const {
        if (trace)
            trace(s);
    }

    void wake() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0)
            (void)!::write(wakeFd, &one, sizeof one);
    }

    // Accepts until the non-blocking listener has nothing pending and accept4 fails. TCP_NODELAY
    // lets small reply frames leave at once rather than being held back to be coalesced.
    void accept(const Listener& l) {
        for (;;) {
            const int fd = accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            clients.push_back(Client{fd, l.station, {}, {}, false});
            // operator[] creates the station's settings if they are not there yet.
            ++settings[l.station].counts.connections;
            say("kilnet " + std::to_string(l.station) + ": client connected");
        }
    }

    // Cuts complete frames (byte 1 counts the bytes after it) and answers them per the
    // station's fault.
    void handleInput(Client& c, Clock::time_point now) {
        // A frame is 2 + in[1] bytes, so the loop waits for the length byte and then the whole
        // body; in[1] = 6 means an 8-byte frame. Bytes of a following frame stay in `in` for the
        // next turn.
        while (c.in.size() >= 2 && c.in.size() >= 2u + c.in[1]) {
            if (c.in[1] < 4) { // not a request of this protocol
                c.closed = true;
                return;
            }
            const std::size_t size = 2u + c.in[1];
            const std::vector<std::uint8_t> frame(c.in.begin(), c.in.begin() + size);
            c.in.erase(c.in.begin(), c.in.begin() + size);
            Settings& st = settings[c.station];
            ++st.counts.requests;
            // Silent counts the request and queues nothing; Close drops the connection without a
            // reply, and bytes left in `in` are not looked at.
            switch (st.fault) {
            case KilnetFault::Silent:
                continue;
            case KilnetFault::Close:
                c.closed = true;
                return;
            default:
                break;
            }
            mu.unlock(); // the handler takes the simulator's lock
            std::vector<std::uint8_t> reply = handler(c.station, frame);
            mu.lock();
            // The delay counts from the time the round began, not from when the handler returned.
            Outgoing o{now + std::chrono::milliseconds(st.delayMs), std::move(reply), false};
            // The fault is read again after relocking, so a change made while the handler ran
            // decides whether the reply is cut to its first bytes and the connection closed once
            // they are sent.
            if (st.fault == KilnetFault::ShortHeader) {
                o.bytes.resize(std::min(o.bytes.size(), kShortHeader));
                o.closeAfter = true;
            }
            c.out.push_back(std::move(o));
        }
    }

    // Sends queued replies in order once their due time has passed; a reply still waiting also
    // holds back those behind it. A would-block or interrupted send leaves the rest for the next
    // POLLOUT; any other error marks the client closed.
    void flush(Client& c, Clock::time_point now) {
        while (!c.out.empty() && c.out.front().due <= now) {
            Outgoing& o = c.out.front();
            while (!o.bytes.empty()) {
                const ssize_t n = ::send(c.fd, o.bytes.data(), o.bytes.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                        return;
                    c.closed = true;
                    return;
                }
                o.bytes.erase(o.bytes.begin(), o.bytes.begin() + n);
            }
            if (o.closeAfter) {
                c.closed = true;
                return;
            }
            c.out.pop_front();
        }
    }

    // Each round builds the poll list (wake fd, then listeners, then clients in list order), waits
    // without the lock, then accepts, reads, cuts frames, sends and drops closed clients. The
    // timeout is the nearest future due time among the clients' first queued replies, rounded up
    // so the thread does not wake before it; -1 waits until a descriptor is ready.
    void loop() {
        std::unique_lock lock(mu);
        std::vector<pollfd> fds;
        while (running) {
            fds.clear();
            fds.push_back({wakeFd, POLLIN, 0});
            for (const Listener& l : listeners)
                fds.push_back({l.fd, POLLIN, 0});
            const std::size_t polledListeners = listeners.size();
            const auto now = Clock::now();
            int timeout = -1;
            for (const Client& c : clients) {
                short ev = POLLIN;
                if (!c.out.empty()) {
                    if (c.out.front().due <= now) {
                        // POLLOUT is asked for only when the head reply is due, otherwise a
                        // writable socket would wake poll at once.
                        ev |= POLLOUT;
                    } else {
                        const auto ms =
                            std::chrono::ceil<std::chrono::milliseconds>(c.out.front().due - now)
                                .count();
                        if (timeout < 0 || ms < timeout)
                            timeout = static_cast<int>(ms);
                    }
                }
                fds.push_back({c.fd, ev, 0});
            }
            // Released so the public methods can take `mu` while the thread blocks.
            lock.unlock();
            const int rc = ::poll(fds.data(), fds.size(), timeout);
            lock.lock();
            // stop clears `running` and writes the eventfd, so the thread leaves here.
            if (!running)
                break;
            // A failed poll other than an interruption is retried after a short pause so the
            // thread does not spin.
            if (rc < 0 && errno != EINTR) {
                lock.unlock();
                std::this_thread::sleep_for(10ms);
                lock.lock();
                continue;
            }
            // Reading the eventfd resets its counter so it stops being readable.
            if (fds[0].revents & POLLIN) {
                std::uint64_t v;
                (void)!::read(wakeFd, &v, sizeof v);
            }
            const auto t = Clock::now();
            std::size_t i = 1;
            // Listeners and clients added while polling are looked at next round.
            for (std::size_t k = 0; k < polledListeners; ++k)
                if (fds[i++].revents & POLLIN)
                    accept(listeners[k]);
            // Clients match poll entries by position after the listeners; the fd check ends the
            // walk if the two ever differ. Clients accepted this round sit at the list end past
            // the polled entries and are read from the next round.
            auto it = clients.begin();
            for (; i < fds.size() && it != clients.end(); ++i, ++it) {
                Client& c = *it;
                if (fds[i].fd != c.fd)
                    break;
                // Reads until the socket would block; end of stream or a hard error closes the
                // client, and EINTR retries the recv.
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    std::uint8_t buf[512];
                    for (;;) {
                        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                        if (n > 0) {
                            c.in.insert(c.in.end(), buf, buf + n);
                            continue;
                        }
                        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                            c.closed = true;
                        if (n == 0 || errno != EINTR)
                            break;
                    }
                }
            }
            // Cutting and sending run for every client each round, since due times pass without
            // any socket event.
            for (Client& c : clients) {
                if (!c.closed)
                    handleInput(c, t);
                if (!c.closed)
                    flush(c, t);
            }
            // Closing and erasing wait until after the pass above, so references into the list
            // stay valid during it.
            for (auto c = clients.begin(); c != clients.end();) {
                if (c->closed) {
                    ::close(c->fd);
                    say("kilnet " + std::to_string(c->station) + ": client gone");
                    c = clients.erase(c);
                } else {
                    ++c;
                }
            }
        }
    }
};

KilnetServer::KilnetServer(Handler handler, std::function<void(std::string_view)> trace)
    : impl_(new Impl) {
    impl_->handler = std::move(handler);
    impl_->trace = std::move(trace);
}

KilnetServer::~KilnetServer() {
    stop();
}

// Port 0 lets the system choose, and the chosen port is read back with getsockname. On failure
// `error`, if given, names the address, port and errno text, and the socket is closed.
bool KilnetServer::listen(int station, in_addr addr, int port, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = addr;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        if (error) {
            char ip[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &addr, ip, sizeof ip);
            *error = std::string("Kilnet ") + ip + ":" + std::to_string(port) + ": " +
                     std::strerror(errno);
        }
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    std::lock_guard lock(impl_->mu);
    // The first listener creates the eventfd and starts the I/O thread; later ones only join the
    // list.
    if (impl_->wakeFd < 0) {
        impl_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        impl_->running = true;
        impl_->thread = std::thread([this] { impl_->loop(); });
    }
    impl_->listeners.push_back(Listener{fd, station, ntohs(bound.sin_port)});
    // Creates the station's settings with defaults so counting starts at once.
    impl_->settings[station];
    // Wakes the thread so its next poll includes the new listener.
    impl_->wake();
    return true;
}

int KilnetServer::port(int station) const {
    std::lock_guard lock(impl_->mu);
    for (const Listener& l : impl_->listeners)
        if (l.station == station)
            return l.port;
    return 0;
}

// Clears `running` under the lock, wakes and joins the thread, and only then closes the sockets,
// with no thread left using them. A second call returns at once.
void KilnetServer::stop() {
    {
        std::lock_guard lock(impl_->mu);
        if (!impl_->running)
            return;
        impl_->running = false;
    }
    impl_->wake();
    if (impl_->thread.joinable())
        impl_->thread.join();
    for (Client& c : impl_->clients)
        ::close(c.fd);
    impl_->clients.clear();
    for (Listener& l : impl_->listeners)
        ::close(l.fd);
    impl_->listeners.clear();
    ::close(impl_->wakeFd);
    impl_->wakeFd = -1;
}

void KilnetServer::setFault(int station, KilnetFault fault) {
    std::lock_guard lock(impl_->mu);
    impl_->settings[station].fault = fault;
}

void KilnetServer::setDelay(int station, int ms) {
    std::lock_guard lock(impl_->mu);
    // A negative delay is stored as 0.
    impl_->settings[station].delayMs = std::max(0, ms);
}

// find, not operator[], so asking about an unknown station reports defaults without creating an
// entry.
KilnetFault KilnetServer::fault(int station) const {
    std::lock_guard lock(impl_->mu);
    const auto it = impl_->settings.find(station);
    return it == impl_->settings.end() ? KilnetFault::None : it->second.fault;
}

int KilnetServer::delay(int station) const {
    std::lock_guard lock(impl_->mu);
    const auto it = impl_->settings.find(station);
    return it == impl_->settings.end() ? 0 : it->second.delayMs;
}

KilnetCounts KilnetServer::counts(int station) const {
    std::lock_guard lock(impl_->mu);
    const auto it = impl_->settings.find(station);
    return it == impl_->settings.end() ? KilnetCounts{} : it->second.counts;
}

void KilnetServer::resetCounts(int station) {
    std::lock_guard lock(impl_->mu);
    impl_->settings[station].counts = KilnetCounts{};
}

} // namespace kvd::sim
