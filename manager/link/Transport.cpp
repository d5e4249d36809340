/*
 * Implements Transport over one non-blocking descriptor, which is either a serial tty or an IPv4
 * TCP socket. FdTransport treats the two differently only in the send call, the meaning of a read
 * of 0, flushing and the release of exclusive mode. openSerialTransport opens and locks the
 * device, retrying while another program holds it, then sets raw mode from SerialParams and
 * records the time one byte takes. openTcpTransport connects with a poll-bounded timeout. Every
 * wait is a poll against a steady_clock deadline converted by msUntil, and every failing open
 * closes its descriptor and returns null with the errno text in `error`.
 */
#include "link/Transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kvd {
namespace {

int msUntil(Clock::time_point deadline) {
    // Rounding up makes a deadline 0.3 ms away wait 1 ms instead of 0, which would spin. A passed
    // deadline becomes 0, so poll returns at once, and the 2^30 ms cap keeps the value within int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

void setError(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
}

// Shared by serial and TCP: both are non-blocking descriptors waited on with poll().
class FdTransport : public Transport {
public:
    explicit FdTransport(int fd, bool socket) : fd_(fd), socket_(socket) {}
    ~FdTransport() override { close(); }

    bool send(const std::uint8_t* data, std::size_t size, Clock::time_point deadline) override {
        std::size_t done = 0;
        while (done < size) {
            if (fd_ < 0)
                return false;
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
            // that would end the process.
            const ssize_t n = socket_ ? ::send(fd_, data + done, size - done, MSG_NOSIGNAL)
                                      : ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            // Reached when the descriptor is full (EAGAIN) or write returned 0: wait for room
            // until the deadline, then the loop writes again. A poll interrupted by EINTR also
            // goes back to the loop.
            pollfd p{fd_, POLLOUT, 0};
            const int r = ::poll(&p, 1, msUntil(deadline));
            if (r == 0)
                return false;
            if (r < 0 && errno != EINTR)
                return false;
            if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
                return false;
        }
        return true;
    }

    long receive(std::uint8_t* data, std::size_t size, Clock::time_point deadline) override {
        if (fd_ < 0)
            return -1;
        for (;;) {
            const ssize_t n = ::read(fd_, data, size);
            if (n > 0)
                return static_cast<long>(n);
            // Only a socket treats 0 as the end of the stream; a raw tty with VMIN and VTIME at 0
            // returns 0 when nothing is buffered, so it falls through and waits.
            if (n == 0 && socket_)
                return -1; // the module closed the connection
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return -1; // EIO: a USB adapter pulled, a pseudo-terminal's master gone
            // Nothing there yet (a tty in non-blocking raw mode reads 0): wait for more.
            if (Clock::now() >= deadline)
                return 0;
            // 0 (time-out) and -1 (gone) are passed to the caller; 1 loops back to read what
            // arrived.
            const long w = waitOrGone(deadline);
            if (w <= 0)
                return w;
        }
    }

    void purge() override {
        if (fd_ < 0)
            return;
        // tcflush empties the kernel's tty input queue. The read loop then drains whatever is
        // left, and for a socket it is the only drain; it stops at EAGAIN or at 0.
        if (!socket_)
            ::tcflush(fd_, TCIFLUSH);
        std::uint8_t sink[256];
        while (::read(fd_, sink, sizeof sink) > 0) {
        }
    }

    void close() override {
        if (fd_ >= 0) {
            // The exclusive mode outlives this descriptor while anyone else (the simulator)
            // keeps the tty open, and would lock every later program out.
            if (!socket_)
                ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);
            // -1 makes a second close, such as the destructor's after an explicit close, do
            // nothing, and makes later send and receive fail at once.
            fd_ = -1;
        }
    }

    bool isOpen() const override { return fd_ >= 0; }
    double byteTime() const override { return byteTime_; }
    void setByteTime(double t) { byteTime_ = t; }

private:
    // 1: readable, 0: time-out, -1: hang-up or error.
    long waitOrGone(Clock::time_point deadline) {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, msUntil(deadline));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -1;
            if (r == 0)
                return 0;
            // A tty that hung up reads 0 forever while it still reports POLLIN: treat the
            // hang-up as final. A socket reports its last data first, then reads 0.
            if ((p.revents & (POLLERR | POLLNVAL)) || (!socket_ && (p.revents & POLLHUP)))
                return -1;
            // A socket's POLLHUP without an error counts as readable: the next read returns the
            // last data or 0, which receive turns into -1.
            if (p.revents & (POLLIN | POLLHUP))
                return 1;
            // Any other combination of returned events is taken as the device being gone.
            return -1;
        }
    }

    int fd_;
    bool socket_;
    // Only openSerialTransport sets this, so a TCP transport reports 0.
    double byteTime_ = 0.0;
};

speed_t speedFor(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        // B0 marks an unsupported rate, such as 14400; openSerialTransport rejects it with EINVAL.
        return B0;
    }
}

// The device opened and locked against other programs; -1 with errno set. EBUSY: another
// program has it.
int openExclusive(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Advisory, so it holds for root as well, whom the tty's exclusive mode lets through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        // EBUSY lets openSerialTransport tell a port held by another program from other failures
        // and retry only that case.
        errno = EBUSY;
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<Transport> openSerialTransport(const std::string& device, const SerialParams& p,
                                               std::string* error,
                                               std::chrono::milliseconds busyWait) {
    const speed_t speed = speedFor(p.baud);
    if (speed == B0 || (p.dataBits != 7 && p.dataBits != 8)) {
        errno = EINVAL;
        setError(error, device);
        return nullptr;
    }
    // A program that has just been interrupted finishes its exchange before it lets go of
    // the port; its late reply must not reach the next program.
    const auto giveUp = Clock::now() + busyWait;
    int fd = -1;
    // Retries every 20 ms until busyWait has passed; with the default busyWait of zero there is
    // exactly one attempt.
    while ((fd = openExclusive(device)) < 0) {
        if (errno != EBUSY || Clock::now() >= giveUp) {
            if (errno == EBUSY && error)
                *error = device + ": in use by another program";
            else
                setError(error, device);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    termios tio{};
    // When the device is no tty, fstat decides the message: a regular file or other non-device
    // gets a plain description, and anything else gets errno's text.
    if (::isatty(fd) == 0 || ::tcgetattr(fd, &tio) != 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISCHR(st.st_mode)) {
            if (error)
                *error = device + ": not a serial port (" +
                         (S_ISREG(st.st_mode) ? "a regular file" : "not a device") + ")";
        } else {
            setError(error, device);
        }
        ::close(fd);
        return nullptr;
    }
    ::cfmakeraw(&tio);
    // CSIZE is cleared so CS7 or CS8 can be set alone; hardware flow control is off, and CLOCAL
    // makes the port ignore the modem lines.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | (p.dataBits == 7 ? CS7 : CS8);
    // Parity 1 is odd and 2 is even; any other value leaves parity off.
    if (p.parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (p.parity == 2)
        tio.c_cflag |= PARENB;
    if (p.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With VMIN and VTIME both 0, read returns at once with whatever is buffered, so all waiting
    // is done by poll in receive.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        setError(error, device);
        ::close(fd);
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL); // one program on a port at a time; pseudo-terminals may refuse
    ::tcflush(fd, TCIOFLUSH);
    auto t = std::make_unique<FdTransport>(fd, false);
    // Counts a start bit, the data bits, one parity bit if any, and the stop bits. Example: 19200
    // baud, 8 bits, no parity, 2 stop bits gives 1+8+0+2 = 11 bits, so 11 / 19200 ≈ 0.57 ms per
    // byte.
    const int bits = 1 + p.dataBits + (p.parity ? 1 : 0) + (p.stopBits == 2 ? 2 : 1);
    t->setByteTime(static_cast<double>(bits) / p.baud);
    return t;
}

std::unique_ptr<Transport> openTcpTransport(const std::string& host, int port,
                                            std::chrono::milliseconds connectTimeout,
                                            std::string* error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton accepts only dotted IPv4 text, so a host name fails with EINVAL here. An
    // out-of-range port also returns before the address is used.
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        errno = EINVAL;
        setError(error, host);
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(error, "socket");
        return nullptr;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A non-blocking connect normally fails with EINPROGRESS. POLLOUT then signals that it has
    // finished, and SO_ERROR tells whether it succeeded.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            setError(error, host);
            ::close(fd);
            return nullptr;
        }
        const auto deadline = Clock::now() + connectTimeout;
        pollfd p{fd, POLLOUT, 0};
        int r;
        do {
            r = ::poll(&p, 1, msUntil(deadline));
        } while (r < 0 && errno == EINTR);
        int soErr = 0;
        socklen_t len = sizeof soErr;
        if (r <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
            // A time-out reports ETIMEDOUT and a refused or failed connect reports SO_ERROR;
            // otherwise errno stays as poll or getsockopt left it.
            errno = r == 0 ? ETIMEDOUT : (soErr ? soErr : errno);
            setError(error, host);
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<FdTransport>(fd, true);
}

} // namespace kvd
