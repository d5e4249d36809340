// The inverter-interface layer: where the configuration is, what reading it gives for good
// and for broken files, and the connect with its time-out.
#include "KilnetSupport.h"
#include "core/ConnectionTable.h"
#include "core/Invif.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace kilnet;
using namespace kiltest;

namespace {

// Sets or unsets an environment variable for one scope.
struct EnvVar {
    // old holds any value the variable had before, so the destructor can put it back or unset it;
    // nested EnvVar objects undo in reverse order of construction.
    std::string name;
    std::optional<std::string> old;
    EnvVar(std::string n, const char* value) : name(std::move(n)) {
        if (const char* o = std::getenv(name.c_str()))
            old = o;
        // A null value unsets the variable, which lets a lower-priority source of the path take
        // effect.
        value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
    }
    ~EnvVar() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
};

} // namespace

// The lookup order shown: KVD_INVIF_INI wins; without it $XDG_CONFIG_HOME/kvd/invif.ini; without
// both $HOME/.config/kvd/invif.ini. HOME is set first so the last case is fixed.
TEST(KilnetInvif, ConfigurationPathFromTheEnvironment) {
    EnvVar home("HOME", "/home/someone");
    {
        EnvVar ini("KVD_INVIF_INI", "/etc/plant/inv.ini");
        EnvVar xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(invif::invGetInvIni(), "/etc/plant/inv.ini");
    }
    // Unset for the rest of the test; the inner blocks' XDG values are already undone by their
    // destructors.
    EnvVar ini("KVD_INVIF_INI", nullptr);
    {
        EnvVar xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(invif::invGetInvIni(), "/cfg/kvd/invif.ini");
    }
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(invif::invGetInvIni(), "/home/someone/.config/kvd/invif.ini");
}

TEST(KilnetInvif, ProfileReads) {
    // The text covers a comment line, a lower-case section, spaces around key and value, a quoted
    // value, a non-numeric value, a value with a numeric prefix, and the CLSID section.
    ScratchConfig cfg("; plant drives\n[kvd]\n  RW_Timeout = 350 \nADAPTER=\"eth 1\"\n"
                      "Bad=abc\nNeg=-7x\n[KVD.INVERTERLIST]\n1=192.0.2.7\n"
                      "[CLSID]\n{3A9D5E21-C74B-4FD6-9B13-E25F8C0D47A9}=LINE2\n");
    const std::string f = cfg.file.string();
    // Section and key match without regard to case, and the spaces around 350 are dropped.
    EXPECT_EQ(invif::invGetProfileWord("KVD", "RW_TIMEOUT", 2000, f), 350);
    EXPECT_EQ(invif::invGetProfileWord("KVD", "missing", 2000, f), 2000);
    // A key that is present but not numeric gives 0, not the default; "-7x" gives its leading
    // number -7.
    EXPECT_EQ(invif::invGetProfileWord("KVD", "Bad", 2000, f), 0);
    EXPECT_EQ(invif::invGetProfileWord("KVD", "Neg", 2000, f), -7);
    // The quotes are removed while the inner space stays.
    EXPECT_EQ(invif::invGetProfileStr("KVD", "adapter", "", f), "eth 1");
    EXPECT_EQ(invif::invGetProfileStr("kvd.inverterlist", "1", "", f), "192.0.2.7");
    EXPECT_EQ(invif::invGetProfileStr("Other", "1", "dflt", f), "dflt");
    // The class id is formatted as a braced string, and the CLSID section maps that string to the
    // section name LINE2; an id with no entry falls back to KVD.
    EXPECT_EQ(invif::invGetCLSIDStr(kKilnetClassId), "{3A9D5E21-C74B-4FD6-9B13-E25F8C0D47A9}");
    EXPECT_EQ(invif::invGetInvSectionFromClsId(invif::invGetCLSIDStr(kKilnetClassId)), "LINE2");
    EXPECT_EQ(invif::invGetInvSectionFromClsId("{00000000-0000-0000-0000-000000000000}"), "KVD");

    // A change of the file is seen by the next read.
    cfg.write("[KVD]\nRW_TIMEOUT=900\n");
    // No value is kept between calls: the rewrite is seen at once, and the CLSID lookup, which
    // takes no file name, falls back to KVD because its entry is gone.
    EXPECT_EQ(invif::invGetProfileWord("KVD", "RW_TIMEOUT", 2000, f), 900);
    EXPECT_EQ(invif::invGetInvSectionFromClsId(invif::invGetCLSIDStr(kKilnetClassId)), "KVD");
}

TEST(KilnetInvif, BrokenConfigurationFilesGiveTheDefaults) {
    // Since 131 is odd, every 256-byte block of this sequence holds each byte value once, zero and
    // newline included.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 131) & 0xFF);
    // Good lines followed by kMaxConfigBytes of filler, so the file is over the size limit and
    // refused as a whole.
    std::string huge = "[KVD]\nRW_TIMEOUT=5\n" + std::string(invif::kMaxConfigBytes, 'x');
    const struct {
        const char* what;
        std::optional<std::string> text; // nothing: no file at all
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"binary", binary},
        {"huge", huge},
        {"section never closed", std::string("[KVD\nRW_TIMEOUT=5\n")},
        {"key before any section", std::string("RW_TIMEOUT=5\n")},
    };
    for (const auto& c : cases) {
        // For the missing case the file is created empty and then removed, so the path names
        // nothing.
        ScratchConfig cfg(c.text.value_or(""));
        if (!c.text)
            std::filesystem::remove(cfg.file);
        const std::string f = cfg.file.string();
        EXPECT_EQ(invif::invGetProfileWord("KVD", "RW_TIMEOUT", 2000, f), 2000) << c.what;
        EXPECT_EQ(invif::invGetProfileStr("KVD.INVERTERLIST", "1", "", f), "") << c.what;
        EXPECT_EQ(invif::invGetInvSectionFromClsId("{X}"), "KVD") << c.what;
    }
    // A directory path also yields the default.
    EXPECT_EQ(invif::invGetProfileWord("KVD", "RW_TIMEOUT", 2000, "/"), 2000); // a folder
}

TEST(KilnetInvif, ConnectClosesTheSocketOnFailure) {
    // A port nobody listens on: bind one, note it, close it.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed port makes bind take a free port; after close nothing listens there, so a connect
    // to it is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, driveHost(0).c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // On failure invTcpConnect returns -1 and closes the descriptor itself; F_GETFD failing shows
    // fd is no longer open.
    EXPECT_EQ(invif::invTcpConnect(fd, a, 2000), -1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the socket is closed";

    RawDrive drive(driveHost(0), [](const Bytes&) { return std::nullopt; });
    a.sin_port = htons(static_cast<std::uint16_t>(drive.port()));
    const int ok = ::socket(AF_INET, SOCK_STREAM, 0);
    // On success the same descriptor comes back, and it must be in blocking mode.
    EXPECT_EQ(invif::invTcpConnect(ok, a, static_cast<int>(kvdtest::kAnswerTimeout.count())), ok);
    EXPECT_EQ(fcntl(ok, F_GETFL) & O_NONBLOCK, 0) << "handed back in blocking mode";
    ::close(ok);
}

// Output appears only when fDebug under [TORVEN] is nonzero, section and key matched without
// regard to case; each line gets the prefix Kilnet[pid]: and a newline, and a 2000-character line
// is cut to 1023.
TEST(KilnetInvif, DebugLogOnlyWhenSwitchedOn) {
    const struct {
        const char* config;
        std::string line;
        std::string expected; // on standard error; empty for nothing
    } cases[] = {
        {"[TORVEN]\nfDebug=0\n", "quiet", ""},
        {"", "no switch", ""},
        {"[TORVEN]\nfDebug=1\n", "start read", "start read"},
        {"[torven]\nFDEBUG=2\n", std::string(2000, 'x'), std::string(1023, 'x')},
    };
    for (const auto& c : cases) {
        ScratchConfig cfg(c.config);
        ConnectionTable table;
        // Standard error into a file for the one call.
        const auto out = cfg.dir.path / "stderr";
        // Flushing before redirecting keeps earlier buffered output out of the file; dup keeps the
        // real standard error for restoring.
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        table.debugLog("%s", c.line.c_str());
        // Flush again before restoring, or the line could still be in the buffer and be written to
        // the terminal instead of the file.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(fd);
        std::ifstream in(out);
        const std::string got(std::istreambuf_iterator<char>(in), {});
        if (c.expected.empty()) {
            EXPECT_EQ(got, "") << c.config;
        } else {
            EXPECT_EQ(got, "Kilnet[" + std::to_string(::getpid()) + "]: " + c.expected + "\n")
                << c.config;
        }
    }
}
