// The inverter-interface functions the module relies on: where the inverter configuration
// file is, INI reads from it, the section of a drive type, a TCP connect with a time-out and
// the debug print. Plain POSIX; no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace kilnet::invif {

// A class id in its binary layout: one 32-bit, two 16-bit fields and eight bytes.
struct ClassId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string invGetCLSIDStr(const ClassId& clsid);

// The value of the class id text as a key of section "CLSID" of the configuration file;
// "KVD" when the file or the key is missing or the value is empty.
std::string invGetInvSectionFromClsId(const std::string& clsidText);

// $KVD_INVIF_INI when set and not empty, else $XDG_CONFIG_HOME/kvd/invif.ini (~/.config when
// XDG_CONFIG_HOME is unset or not absolute).
std::string invGetInvIni();

// INI reads. Section and key names compare without regard to case; the value is trimmed and
// one pair of surrounding quotes removed. A missing file, section or key gives the default;
// so does a file larger than kMaxConfigBytes. A word is the value's leading decimal integer
// (optionally signed), 0 when it does not start with one.
long invGetProfileWord(const std::string& section, const std::string& key, long def,
                       const std::string& path);
std::string invGetProfileStr(const std::string& section, const std::string& key,
                             const std::string& def, const std::string& path);

inline constexpr long kMaxConfigBytes = 1 << 20;

// Connects `sock` to `addr`, waiting at most `timeoutMs`. Returns the connected socket (in
// blocking mode), or -1 after closing `sock` when the connect failed or took too long.
int invTcpConnect(int sock, sockaddr_in addr, int timeoutMs);

// One debug line to standard error, or to syslog when standard error is not open.
void dprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kilnet::invif
