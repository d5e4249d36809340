// Finding the Ethernet modules on the local network and giving one a new IPv4 address, both
// over UDP at the modules' discovery port.
//
// The search sends 00 00 00 F6 and lists every answer whose byte 3 is F7, with the MAC in
// bytes 24 to 29, in the order the answers arrive.
//
// The address assignment is one datagram to the same place as the search (the module may not
// be reachable at any address yet, so it has to hear it where it hears the search) and the
// module's acknowledgement:
//
//   offset  size  request                      acknowledgement
//   0       3     00 00 00                     00 00 00
//   3       1     F8                           F9 accepted, FA refused
//   4       6     MAC of the module            MAC of the module
//   10      4     new IPv4 address, network    the address asked for
//                 byte order (192.168.1.7 is
//                 C0 A8 01 07)
//
// Only the module that owns the MAC answers; it takes the address once it has acknowledged.
// Every other datagram, and an acknowledgement for another MAC or address, is skipped.
#pragma once

#include "link/ModuleEntry.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvd {

constexpr int kDiscoveryPort = 30718;
constexpr const char* kBroadcastAddress = "255.255.255.255";
constexpr std::size_t kMaxDeviceName = 26;

using MacAddress = std::array<std::uint8_t, 6>;

// Where the search and the address assignment go. The real network is searched by
// broadcast; tests and the simulator use a loopback address.
struct SearchTarget {
    std::string host = kBroadcastAddress; // dotted IPv4
    int port = kDiscoveryPort;
    std::chrono::milliseconds receiveTimeout{2000};

    bool broadcast() const { return host == kBroadcastAddress; }
};

// "HOST" or "HOST:PORT" with a dotted IPv4 host (no name is looked up). Nothing otherwise.
std::optional<SearchTarget> parseSearchAddress(std::string_view text);

// "00-20-4a-14-01-18".
std::string macText(const MacAddress& mac);
// Six pairs of hexadecimal digits joined by "-" (either case). Nothing otherwise.
std::optional<MacAddress> parseMac(std::string_view text);
// Four decimal numbers up to 255 joined by "."; the address in host byte order.
std::optional<std::uint32_t> parseIpv4(std::string_view text);

// The MAC of a search answer: byte 3 is F7, the datagram is long enough to carry the MAC and
// no longer than a search answer may be. Nothing for any other datagram.
std::optional<MacAddress> answerMac(std::span<const std::uint8_t> datagram);
constexpr std::size_t kMaxDatagram = 1024;

// The search: every module that answers within the receive time-out after the previous
// answer, with its sender's address as IP text and host, and `tcpPort` as the port of its
// drive link. Empty when the socket cannot be bound or the query cannot be sent.
std::vector<ModuleEntry> findModules(const SearchTarget& target, int tcpPort);

enum class AssignResult {
    Accepted,
    Refused,     // the module answered FA
    NoAnswer,    // nothing within the receive time-out
    BadInput,    // the MAC or the address text is not one; nothing sent
    SocketFailed // bind or send failed
};

// Asks the module with `mac` to take `ip`.
AssignResult assignModuleAddress(const SearchTarget& target, const std::string& ip,
                                 const std::string& mac);

// The datagrams, for the simulator and the tests.
constexpr std::uint8_t kSearchQuery = 0xF6;
constexpr std::uint8_t kSearchAnswer = 0xF7;
constexpr std::uint8_t kAssignRequest = 0xF8;
constexpr std::uint8_t kAssignAccepted = 0xF9;
constexpr std::uint8_t kAssignRefused = 0xFA;
constexpr std::size_t kSearchAnswerSize = 30;
constexpr std::size_t kMacOffset = 24;
constexpr std::size_t kAssignSize = 14;
std::array<std::uint8_t, kAssignSize> assignDatagram(std::uint8_t kind, const MacAddress& mac,
                                                     std::uint32_t ip);

} // namespace kvd
