// Windows version detection through a scripted source: every branch of the table, the
// fallback to the basic record, and Is64.
#include "WindowsVersion.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kvdsetup;

namespace {

// Returns exactly what a test assigns. An optional that is left unset plays the part of a query
// that failed.
struct ScriptedVersionSource : VersionSource {
    std::optional<OsVersionRecord> extended;
    std::optional<OsVersionRecord> basic;
    std::optional<bool> wow64;
    std::optional<OsVersionRecord> extendedRecord() override { return extended; }
    std::optional<OsVersionRecord> basicRecord() override { return basic; }
    std::optional<bool> runsOn64Bit() override { return wow64; }
};

} // namespace

// Only the extended record is filled in each case. Its fields are the platform id, the major and
// minor version, and a text. Platform 1 with version 4.10 is split by the second character of the
// text: " A" gives code 3, while "A", " B" and "" give code 2. Code 0 and the name "Unknown" cover
// every combination that has no row.
TEST(WindowsVersion, EveryRowOfTheTable) {
    struct Case {
        OsVersionRecord record;
        int code;
        const char* name;
    };
    const Case cases[] = {
        {{1, 4, 0, ""}, 1, "Windows 95"},
        {{1, 4, 10, ""}, 2, "Windows 98"},
        {{1, 4, 10, "A"}, 2, "Windows 98"}, // the second character decides
        {{1, 4, 10, " B"}, 2, "Windows 98"},
        {{1, 4, 10, " A"}, 3, "Windows 98SE"},
        {{1, 4, 90, ""}, 4, "WWindows ME"},
        {{1, 4, 3, ""}, 0, "Unknown"},
        {{1, 5, 0, ""}, 0, "Unknown"},
        {{2, 3, 51, ""}, 5, "Windows NT"},
        {{2, 4, 0, ""}, 5, "Windows NT"},
        {{2, 5, 0, ""}, 6, "Windows 2000"},
        {{2, 5, 1, ""}, 8, "Windows XP"},
        {{2, 5, 2, ""}, 7, "Windows SERVER2003"},
        {{2, 5, 3, ""}, 10, "Windows Version higher as Vista"},
        {{2, 6, 0, ""}, 9, "Windows Vista"},
        {{2, 6, 1, ""}, 10, "Windows Version higher as Vista"},
        {{2, 10, 0, ""}, 10, "Windows Version higher as Vista"},
        {{0, 6, 0, ""}, 0, "Unknown"},
        {{3, 10, 0, ""}, 0, "Unknown"},
    };
    QTemporaryDir dir;
    InstallLog log(dir.filePath(QStringLiteral("Setup.LOG")));
    for (const Case& c : cases) {
        ScriptedVersionSource source;
        source.extended = c.record;
        const WindowsVersion v = detectWindowsVersion(source, log);
        EXPECT_EQ(v.code, c.code) << c.record.platformId << " " << c.record.major << "."
                                  << c.record.minor;
        EXPECT_EQ(windowsVersionName(v.code), QString::fromLatin1(c.name));
        // Codes 5 and above are the NT family, and those are the only codes that report
        // isNtFamily.
        EXPECT_EQ(v.isNtFamily(), c.code >= 5);
    }
    // A detection that succeeds writes nothing to the log.
    EXPECT_TRUE(kvdsetuptest::logMessages(log.path()).isEmpty());
    // Codes outside the table, above it or negative, are named "Unknown".
    EXPECT_EQ(windowsVersionName(11), "Unknown");
    EXPECT_EQ(windowsVersionName(-1), "Unknown");
}

// Without an extended record, the basic record is used in its place. Is64 follows the wow64 answer
// and is false when that answer is unset. With no record at all, the code is 0 and Is64 stays
// false even though wow64 says true, and exactly one error line is logged.
TEST(WindowsVersion, RecordsAndIs64) {
    QTemporaryDir dir;
    InstallLog log(dir.filePath(QStringLiteral("Setup.LOG")));
    const OsVersionRecord xp{2, 5, 1, ""};

    ScriptedVersionSource basicOnly;
    basicOnly.basic = xp;
    basicOnly.wow64 = true;
    WindowsVersion v = detectWindowsVersion(basicOnly, log);
    EXPECT_EQ(v.code, WindowsVersion::WindowsXP);
    EXPECT_TRUE(v.Is64);

    ScriptedVersionSource noWow;
    noWow.extended = xp;
    EXPECT_FALSE(detectWindowsVersion(noWow, log).Is64);
    EXPECT_TRUE(kvdsetuptest::logMessages(log.path()).isEmpty());

    ScriptedVersionSource none;
    none.wow64 = true;
    v = detectWindowsVersion(none, log);
    EXPECT_EQ(v.code, 0);
    EXPECT_FALSE(v.Is64);
    EXPECT_EQ(kvdsetuptest::logMessages(log.path()),
              QStringList{"ERROR: Could not get Windows version"});
}

// The real host source must classify the machine running the tests as the newest family.
TEST(WindowsVersion, HostIsTheNewestFamily) {
    QTemporaryDir dir;
    InstallLog log(dir.filePath(QStringLiteral("Setup.LOG")));
    HostVersionSource host;
    const WindowsVersion v = detectWindowsVersion(host, log);
    EXPECT_EQ(v.code, WindowsVersion::HigherThanVista);
    // A build with 8-byte pointers can only run on a 64-bit system, so only that build can expect
    // Is64.
    if (sizeof(void*) == 8) { // a 64-bit build runs on a 64-bit system
        EXPECT_TRUE(v.Is64);
    }
}
