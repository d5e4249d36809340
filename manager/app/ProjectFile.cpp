/*
 * Encodes and decodes the project file: a version, the model name, a counted list of groups of
 * string values and, from kFirstChannelVersion on, a fixed number of channel records. Integers are
 * four little-endian bytes, and each string is a count followed by its bytes. readProject walks
 * the bytes with Reader, whose first failure stops every later read and records where the failing
 * field began. writeProject builds the same layout with putInteger and putString and refuses
 * values beyond the same limits.
 */
#include "app/ProjectFile.h"

#include "params/Catalogue.h"

#include <algorithm>
#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fstream>
#endif

namespace kvd::project {
namespace {

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// A group's catalogue size is the most items the file may hold for it, both when reading and when
// writing.
std::size_t catalogueCount(std::size_t group) {
    return groupSpecs(static_cast<int>(group)).size();
}

// Files up to kLastSpareValueVersion carry one extra value at the end of each group in
// kSpareValueGroups; readProject drops it.
bool hasSpareValue(std::int32_t version, std::size_t group) {
    return version <= kLastSpareValueVersion &&
           std::find(kSpareValueGroups.begin(), kSpareValueGroups.end(), static_cast<int>(group)) !=
               kSpareValueGroups.end();
}

// Reads the archive front to back; the first failure sticks and names what was being read.
class Reader {
public:
    explicit Reader(std::string_view bytes) : size_(bytes.size()), rest_(bytes) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Where the field that failed starts, from the start of the file.
    std::size_t errorOffset() const { return errorOffset_; }

    std::int32_t integer(const char* what) {
        if (failed())
            return 0;
        // The field's offset is taken before any byte is consumed, so a failure reports where the
        // field begins.
        fieldStart_ = size_ - rest_.size();
        if (rest_.size() < 4) {
            fail(what, "file ends early");
            return 0;
        }
        std::uint32_t v = 0;
        // Byte 0 is the least significant: the bytes 01 02 00 00 give 0x0201, which is 513.
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(k)]);
        rest_.remove_prefix(4);
        return static_cast<std::int32_t>(v);
    }

    // A count between 0 and `limit`.
    std::size_t count(const char* what, std::size_t limit) {
        const std::int32_t n = integer(what);
        if (failed())
            return 0;
        // A negative value fails instead of becoming a huge size; the bytes FF FF FF FF read as
        // -1.
        if (n < 0 || static_cast<std::size_t>(n) > limit) {
            fail(what, std::to_string(n) + " is beyond " + std::to_string(limit));
            return 0;
        }
        return static_cast<std::size_t>(n);
    }

    std::string string(const char* what, std::size_t limit) {
        const std::size_t n = count(what, limit); // the string's field starts at its count
        if (failed())
            return {};
        // Fails when fewer bytes remain than the count promised; the reported offset then points
        // at the count.
        if (rest_.size() < n) {
            fail(what, "file ends early");
            return {};
        }
        std::string s(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return s;
    }

    void fail(const char* what, const std::string& why) {
        // Only the first failure is kept, and integer() returns 0 while failed, so every read
        // after it does nothing.
        if (!failed()) {
            error_ = std::string(what) + ": " + why;
            errorOffset_ = fieldStart_;
        }
    }

private:
    std::size_t size_;
    std::string_view rest_;
    std::string error_;
    std::size_t fieldStart_ = 0;
    std::size_t errorOffset_ = 0;
};

void putInteger(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

bool putString(std::string& out, std::string_view s, std::size_t limit, const std::string& what,
               std::string* error) {
    if (s.size() > limit) {
        setError(error, what + ": \"" + std::string(s) + "\" is longer than " +
                            std::to_string(limit) + " bytes");
        return false;
    }
    putInteger(out, static_cast<std::int32_t>(s.size()));
    out.append(s);
    return true;
}

} // namespace

std::optional<ProjectData> readProject(std::string_view bytes, std::string* error,
                                       ReadProblem* problem) {
    // Checked before parsing; an oversized input is reported the same way as an unknown version,
    // at offset 0.
    if (bytes.size() > kMaxFileBytes) {
        setError(error, "file too large");
        if (problem)
            *problem = {true, 0};
        return std::nullopt;
    }
    Reader in(bytes);
    ProjectData data;
    data.version = in.integer("version");
    // An unknown version fails here; the fields after it still pass through Reader, which reads
    // nothing more.
    if (!in.failed() && (data.version < kOldestVersion || data.version > kWrittenVersion))
        in.fail("version", std::to_string(data.version) + " is not known");
    data.model = in.string("model", kMaxValueBytes);
    const std::size_t groupCount = in.count("group count", static_cast<std::size_t>(kGroupCount));
    for (std::size_t g = 0; g < groupCount && !in.failed(); ++g) {
        const std::size_t itemCount = in.count("item count", catalogueCount(g));
        std::vector<std::string> values;
        for (std::size_t i = 0; i < itemCount && !in.failed(); ++i)
            values.push_back(in.string("value", kMaxValueBytes));
        // Only a group that holds values loses the spare one; an empty group stays empty.
        if (hasSpareValue(data.version, g) && !values.empty())
            values.pop_back();
        data.groups.push_back(std::move(values));
    }
    // Channel fields are read only for versions from kFirstChannelVersion on; a failure among them
    // still fails the whole read below.
    if (data.version >= kFirstChannelVersion) {
        std::array<ChannelRecord, kChannelCount> channels;
        for (ChannelRecord& c : channels) {
            c.index = in.integer("channel index");
            c.name = in.string("channel name", kMaxChannelTextBytes);
            c.upper = in.string("channel upper scale", kMaxChannelTextBytes);
            c.lower = in.string("channel lower scale", kMaxChannelTextBytes);
        }
        data.channels = std::move(channels);
    }
    if (in.failed()) {
        setError(error, in.error());
        // A file whose first field is no known version was never a project file.
        if (problem)
            *problem = {in.errorOffset() == 0, in.errorOffset()};
        return std::nullopt;
    }
    return data;
}

std::optional<std::string> readProjectBytes(const std::filesystem::path& path) {
    std::error_code ec;
    // A path that is no regular file, or that cannot be checked, gives nothing.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
#ifndef _WIN32
    // Non-blocking, and checked again on the open descriptor: the path may have been swapped
    // for a FIFO since the check above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[8192];
        for (;;) {
            // Reading stops once kMaxFileBytes + 1 bytes are in, which is enough for readProject
            // to reject the file without reading all of it.
            const std::size_t want = std::min(sizeof buf, kMaxFileBytes + 1 - bytes.size());
            if (want == 0)
                break;
            const ssize_t n = ::read(fd, buf, want);
            // A read interrupted by a signal is retried; any other error closes the descriptor and
            // gives nothing.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0)
                break;
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return bytes;
    }
    ::close(fd);
    return std::nullopt;
#else
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Reads up to kMaxFileBytes + 1 bytes. Reaching the end sets failbit, which is expected here,
    // so only badbit counts as a failure, and gcount trims the buffer.
    std::string bytes(kMaxFileBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad())
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
#endif
}

std::optional<std::string> writeProject(const ProjectData& data, std::string* error) {
    std::string out;
    // Always written as kWrittenVersion, whatever version the data was read from.
    putInteger(out, kWrittenVersion);
    if (!putString(out, data.model, kMaxValueBytes, "model", error))
        return std::nullopt;
    if (data.groups.size() > static_cast<std::size_t>(kGroupCount)) {
        setError(error, std::to_string(data.groups.size()) + " groups");
        return std::nullopt;
    }
    putInteger(out, static_cast<std::int32_t>(data.groups.size()));
    for (std::size_t g = 0; g < data.groups.size(); ++g) {
        const auto& values = data.groups[g];
        // Each group's value count is checked against its catalogue count before any of that group
        // is written.
        if (values.size() > catalogueCount(g)) {
            setError(error, "group " + std::to_string(g) + ": " + std::to_string(values.size()) +
                                " items");
            return std::nullopt;
        }
        putInteger(out, static_cast<std::int32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!putString(out, values[i], kMaxValueBytes,
                           "group " + std::to_string(g) + " item " + std::to_string(i), error))
                return std::nullopt;
    }
    // Channel records are always written; without channels, value-initialised records are written.
    const std::array<ChannelRecord, kChannelCount> channels =
        data.channels.value_or(std::array<ChannelRecord, kChannelCount>{});
    for (const ChannelRecord& c : channels) {
        putInteger(out, c.index);
        for (const std::string* s : {&c.name, &c.upper, &c.lower})
            if (!putString(out, *s, kMaxChannelTextBytes, "channel", error))
                return std::nullopt;
    }
    return out;
}

} // namespace kvd::project
