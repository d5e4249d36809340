/*
 * Finds Ethernet modules and assigns their IP addresses over UDP with POSIX sockets. A search
 * sends a four-byte query to the target, a broadcast or one address. It then collects every
 * datagram that passes answerMac until the receive time-out ends the loop, recording the sender's
 * address and the MAC the answer carries. An assignment sends a datagram of kind, MAC and IP, then
 * waits under one overall deadline for the exact accepted or refused form of it. The parsers for
 * search address, MAC and IPv4 text also back the dialog's checks.
 */
#include "link/ModuleSearch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kvd {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one UDP socket descriptor and closes it on scope exit; fd() is -1 when socket() failed,
// which openFor checks.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// A socket ready for the target: bound to the discovery port on every address for a
// broadcast, as the modules answer there; to a free port for a single address, so that a
// module simulator on the same machine can own the discovery port.
bool openFor(const Socket& s, const SearchTarget& target) {
    if (s.fd() < 0)
        return false;
    const int one = 1;
    // Either option failing makes the whole open fail, before any bind.
    if (target.broadcast() &&
        (setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
         setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0))
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free local port.
    local.sin_port = htons(static_cast<std::uint16_t>(target.broadcast() ? kDiscoveryPort : 0));
    return ::bind(s.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool sendTo(const Socket& s, const SearchTarget& target, const std::uint8_t* data,
            std::size_t size) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(target.port));
    // The host must be dotted IPv4 text; a host name is not resolved.
    if (inet_pton(AF_INET, target.host.c_str(), &to.sin_addr) != 1)
        return false;
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; success means every byte went out.
    return ::sendto(s.fd(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(size);
}

void setReceiveTimeout(const Socket& s, std::chrono::milliseconds t) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs; the setsockopt result is ignored, and for SO_RCVTIMEO a
    // zero value means no time-out at all.
    tv.tv_sec = static_cast<time_t>(t.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(t.count() % 1000 * 1000);
    setsockopt(s.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One datagram; its full length even when it did not fit (MSG_TRUNC), -1 when the receive
// failed (the time-out among others).
ssize_t receive(const Socket& s, std::uint8_t* buf, std::size_t size, sockaddr_in& from) {
    for (;;) {
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(s.fd(), buf, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        // A signal retries the receive instead of ending the search early.
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<SearchTarget> parseSearchAddress(std::string_view text) {
    SearchTarget t;
    const std::size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (!parseIpv4(host))
        return std::nullopt;
    t.host = std::string(host);
    if (colon != std::string_view::npos) {
        const std::string_view p = text.substr(colon + 1);
        if (p.empty() || p.size() > 5)
            return std::nullopt;
        int port = 0;
        for (const char c : p) {
            if (c < '0' || c > '9')
                return std::nullopt;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535)
            return std::nullopt;
        t.port = port;
    }
    return t;
}

std::string macText(const MacAddress& m) {
    // Seventeen characters plus the terminating NUL; digits print lowercase.
    char text[18];
    std::snprintf(text, sizeof text, "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

std::optional<MacAddress> parseMac(std::string_view text) {
    // Exactly 17 characters: a hex pair at 3i and 3i+1 and a dash at 3i+2 for the first five
    // pairs, either case accepted.
    if (text.size() != 17)
        return std::nullopt;
    MacAddress mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const int hi = hexDigit(text[3 * i]);
        const int lo = hexDigit(text[3 * i + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != '-'))
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return mac;
}

std::optional<std::uint32_t> parseIpv4(std::string_view text) {
    std::uint32_t ip = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        int value = 0;
        std::size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (++digits > 3)
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        if (digits == 0 || value > 255)
            return std::nullopt;
        ip = ip << 8 | static_cast<std::uint32_t>(value);
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return std::nullopt;
            ++i;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return ip;
}

std::optional<MacAddress> answerMac(std::span<const std::uint8_t> d) {
    // A short answer would leave the MAC to whatever lay in the buffer beyond it; an
    // oversized one is no answer of a module.
    if (d.size() < kSearchAnswerSize || d.size() > kMaxDatagram || d[3] != kSearchAnswer)
        return std::nullopt;
    MacAddress mac{};
    std::memcpy(mac.data(), d.data() + kMacOffset, mac.size());
    return mac;
}

std::vector<ModuleEntry> findModules(const SearchTarget& target, int tcpPort) {
    std::vector<ModuleEntry> found;
    Socket s;
    if (!openFor(s, target))
        return found;
    // Three zero bytes, then the query kind at index 3, the same place answerMac reads the answer
    // kind.
    const std::uint8_t query[4] = {0, 0, 0, kSearchQuery};
    if (!sendTo(s, target, query, sizeof query))
        return found;
    setReceiveTimeout(s, target.receiveTimeout);
    std::uint8_t buf[kMaxDatagram];
    // Only a failed receive ends the loop, normally the time-out, so a search lasts one time-out
    // past the last datagram received.
    for (;;) {
        sockaddr_in from{};
        const ssize_t n = receive(s, buf, sizeof buf, from);
        if (n < 0)
            break;
        // A datagram that did not fit is skipped whole.
        const auto mac = answerMac(std::span<const std::uint8_t>(
            buf, static_cast<std::size_t>(n) > sizeof buf ? kMaxDatagram + 1
                                                          : static_cast<std::size_t>(n)));
        if (!mac)
            continue;
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        // The MAC is stored in macText's lowercase form, which is the form the dialog compares
        // against.
        found.push_back(ModuleEntry{macText(*mac), ip, {}, ip, tcpPort});
    }
    return found;
}

std::array<std::uint8_t, kAssignSize> assignDatagram(std::uint8_t kind, const MacAddress& mac,
                                                     std::uint32_t ip) {
    std::array<std::uint8_t, kAssignSize> d{};
    d[3] = kind;
    std::memcpy(d.data() + 4, mac.data(), mac.size());
    for (int k = 0; k < 4; ++k)
        d[static_cast<std::size_t>(10 + k)] = static_cast<std::uint8_t>(ip >> (24 - 8 * k));
    return d;
}

AssignResult assignModuleAddress(const SearchTarget& target, const std::string& ipText,
                                 const std::string& macText) {
    const auto mac = parseMac(macText);
    const auto ip = parseIpv4(ipText);
    // Bad text fails before any socket is opened.
    if (!mac || !ip)
        return AssignResult::BadInput;
    Socket s;
    if (!openFor(s, target))
        return AssignResult::SocketFailed;
    const auto request = assignDatagram(kAssignRequest, *mac, *ip);
    if (!sendTo(s, target, request.data(), request.size()))
        return AssignResult::SocketFailed;
    const auto accepted = assignDatagram(kAssignAccepted, *mac, *ip);
    const auto refused = assignDatagram(kAssignRefused, *mac, *ip);
    // Stray datagrams must not keep the wait going: one time-out in all.
    const auto deadline = Clock::now() + target.receiveTimeout;
    std::uint8_t buf[kMaxDatagram];
    for (;;) {
        // Rounding up keeps a sub-millisecond remainder from becoming 0, which SO_RCVTIMEO would
        // take as no time-out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0))
            return AssignResult::NoAnswer;
        setReceiveTimeout(s, left);
        sockaddr_in from{};
        const ssize_t n = receive(s, buf, sizeof buf, from);
        if (n < 0)
            return AssignResult::NoAnswer;
        // Datagrams of any other length are ignored and the wait continues under the same
        // deadline.
        if (static_cast<std::size_t>(n) != kAssignSize)
            continue;
        // A reply must repeat kind, MAC and IP byte for byte, so an answer about another module or
        // address is ignored.
        if (std::memcmp(buf, accepted.data(), kAssignSize) == 0)
            return AssignResult::Accepted;
        if (std::memcmp(buf, refused.data(), kAssignSize) == 0)
            return AssignResult::Refused;
    }
}

} // namespace kvd
