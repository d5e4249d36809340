/*
 * Implements the inverter-interface helpers: the configuration path, INI reads, the class-id text,
 * a TCP connect bounded by a time-out, and the debug line. Every profile read goes through lookup.
 * It stats the file under one mutex and parses it again only when its device, inode, size or
 * modification time differ from the cached entry, so asking on every call costs little more than a
 * stat.
 */
#include "Invif.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace kilnet::invif {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const std::size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// section (lower case) -> key (lower case) -> value; the first occurrence of a key wins.
using Profile = std::map<std::string, std::map<std::string, std::string>>;

// Lines are split on newline, and the last line may lack one. Blank lines and lines starting with
// ';' or '#' are skipped. Key lines before any well-formed section header are dropped, and a
// header without ']' clears the section.
Profile parse(const std::string& text) {
    Profile p;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            section =
                close == std::string::npos ? std::string() : lower(trim(line.substr(1, close - 1)));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty())
            continue;
        std::string value = trim(line.substr(eq + 1));
        // Only a matching pair of quotes is removed, so `Name = "abc"` gives abc, while mismatched
        // quotes or a lone quote character stay as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // emplace leaves an existing key untouched, which is how the first occurrence wins.
        p[section].emplace(lower(trim(line.substr(0, eq))), value);
    }
    return p;
}

// The parsed file, read again only when it changes: every exchange and debug line asks.
struct Cached {
    dev_t dev = 0;
    ino_t ino = 0;
    // Size -1 never matches a stat result, so the first lookup of a path always reads and parses.
    off_t size = -1;
    timespec mtime{};
    Profile profile;
};

std::mutex cacheMutex;
std::map<std::string, Cached> cache;

std::optional<std::string> lookup(const std::string& section, const std::string& key,
                                  const std::string& path) {
    struct stat st {};
    std::lock_guard lock(cacheMutex);
    // A missing, non-regular or oversized file drops any cached profile for the path and reports
    // the key absent, so callers get their defaults.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxConfigBytes) {
        cache.erase(path);
        return std::nullopt;
    }
    Cached& c = cache[path];
    if (c.dev != st.st_dev || c.ino != st.st_ino || c.size != st.st_size ||
        c.mtime.tv_sec != st.st_mtim.tv_sec || c.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[8192];
            std::size_t n;
            // Reading stops once the text exceeds the limit, which bounds memory even if the file
            // grew after stat.
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 &&
                   text.size() <= static_cast<std::size_t>(kMaxConfigBytes))
                text.append(buf, n);
            std::fclose(f);
        }
        // The file may have grown between stat and read.
        c.profile =
            text.size() > static_cast<std::size_t>(kMaxConfigBytes) ? Profile{} : parse(text);
        // The stored metadata is the one taken before reading, so a change made during the read
        // differs from it on the next lookup and is parsed then.
        c.dev = st.st_dev;
        c.ino = st.st_ino;
        c.size = st.st_size;
        c.mtime = st.st_mtim;
    }
    const auto s = c.profile.find(lower(section));
    if (s == c.profile.end())
        return std::nullopt;
    const auto k = s->second.find(lower(key));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

} // namespace

std::string invGetCLSIDStr(const ClassId& id) {
    char b[40];
    std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(id.data1), id.data2, id.data3, id.data4[0], id.data4[1],
                  id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return b;
}

std::string invGetInvSectionFromClsId(const std::string& clsidText) {
    const std::string s = invGetProfileStr("CLSID", clsidText, "", invGetInvIni());
    // An empty value counts as missing, so both give the default section.
    return s.empty() ? "KVD" : s;
}

std::string invGetInvIni() {
    if (const char* p = std::getenv("KVD_INVIF_INI"); p && *p)
        return p;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/kvd/invif.ini";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/kvd/invif.ini";
}

long invGetProfileWord(const std::string& section, const std::string& key, long def,
                       const std::string& path) {
    const auto v = lookup(section, key, path);
    if (!v)
        return def;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(v->c_str(), &end, 10);
    // A value that is present but not a number, or out of range for long, gives 0 rather than the
    // default. Text after the digits is ignored, so "12ms" gives 12.
    if (end == v->c_str() || errno == ERANGE)
        return 0;
    return n;
}

std::string invGetProfileStr(const std::string& section, const std::string& key,
                             const std::string& def, const std::string& path) {
    return lookup(section, key, path).value_or(def);
}

int invTcpConnect(int sock, sockaddr_in addr, int timeoutMs) {
    const int flags = fcntl(sock, F_GETFL);
    bool ok = flags >= 0 && fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0;
    // A connect that completes at once skips the wait; EINPROGRESS is the only error that leads to
    // polling for writability.
    if (ok && ::connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ok = errno == EINPROGRESS;
        if (ok) {
            pollfd p{sock, POLLOUT, 0};
            int rc;
            do
                rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
            while (rc < 0 && errno == EINTR);
            int err = 0;
            socklen_t len = sizeof err;
            // Writability alone does not mean success; SO_ERROR holds the outcome of the
            // asynchronous connect.
            ok = rc == 1 && getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    if (ok)
        ok = fcntl(sock, F_SETFL, flags) == 0;
    if (!ok) {
        ::close(sock);
        return -1;
    }
    return sock;
}

void dprintf(const char* format, ...) {
    char line[1100];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // F_GETFD fails only when descriptor 2 is not open; the line then goes to syslog at debug
    // priority.
    if (fcntl(STDERR_FILENO, F_GETFD) != -1) {
        std::fprintf(stderr, "Kilnet[%d]: %s\n", static_cast<int>(getpid()), line);
        std::fflush(stderr);
    } else {
        syslog(LOG_DEBUG, "%s", line);
    }
}

} // namespace kilnet::invif
