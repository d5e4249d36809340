/*
 * Tests the storage of connection settings and of the recent-file list, plus folder lookups. The
 * settings file is read line by line with forgiving number parsing, and its load and save fall
 * back to a temporary folder when the program folder fails. The recent-file list is capped, free
 * of duplicates and kept in an INI file, with menu texts shortened to 30 characters. Temp-folder
 * tests check that only a private runtime folder is used, and data-file tests check that the
 * program folder comes before the installed data folder. Two small helpers write and read whole
 * files for these checks.
 */
#include "app/DataFolder.h"
#include "app/RecentFiles.h"
#include "app/TempFolder.h"
#include "core/TextLines.h"
#include "link/ConnectionSettings.h"
#include "link/PortList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <climits>

using namespace kvd;

namespace {

// An ASSERT in a void helper ends only this helper on failure, recording the failure for the test.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // An unreadable or missing file reads as an empty array, so it never equals expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ConnectionSettings, DefaultsAreCom1At19200With8N2AndStation1) {
    const ConnectionSettings s;
    EXPECT_EQ(s.portText(), "COM1");
    EXPECT_EQ(s.baud(), 19200);
    EXPECT_EQ(s.dataBits(), 8);
    EXPECT_EQ(s.parity(), 0);
    EXPECT_EQ(s.stopBits(), 2.0f);
    EXPECT_EQ(s.stationText, "1");
}

TEST(ConnectionSettings, LoadTakesLinesAsTheyStand) {
    const ConnectionSettings defaults;
    const struct {
        const char* what;
        QByteArray file;
        ConnectionSettings expected;
    } cases[] = {
        {"all lines", "2\n3\n021\n1-3\n", {2, 3, 0, 2, 1, "1-3", {}}},
        {"windows line ends", "4\r\n0\r\n100\r\n7\r\n", {4, 0, 1, 0, 0, "7", {}}},
        {"two-character third line keeps the format", "2\n3\n21\n9\n", {2, 3, 1, 2, 1, "9", {}}},
        {"four-character third line keeps the format", "2\n3\n1210\n9\n", {2, 3, 1, 2, 1, "9", {}}},
        {"no range checks", "-1\n17\n999\n\n", {-1, 17, 9, 9, 9, "", {}}},
        {"garbage reads as zero", "abc\nxyz\nabc\n1,3,5-12\n", {0, 0, 0, 0, 0, "1,3,5-12", {}}},
        {"missing lines keep their values", "5\n", {5, 2, 1, 2, 1, "1", {}}},
        {"empty file", "", defaults},
        {"device path in line 1",
         "/dev/ttyUSB1\n2\n121\n1\n",
         {33, 2, 1, 2, 1, "1", "/dev/ttyUSB1"}},
        {"pseudo-terminal", "/dev/pts/9\n2\n121\n1\n", {-1, 2, 1, 2, 1, "1", "/dev/pts/9"}},
        {"huge number", "99999999999999999999\n1\n121\n1\n", {2147483647, 1, 1, 2, 1, "1", {}}},
        {"huge negative number", "-99999999999\n1\n121\n1\n", {INT_MIN, 1, 1, 2, 1, "1", {}}},
    };
    for (const auto& c : cases) {
        // A fresh folder per case, so no earlier file is loaded.
        QTemporaryDir dir;
        writeFile(dir.filePath(kConnectionFile), c.file);
        ConnectionSettings s;
        LoadConnectionSettings(s, dir.path(), QString());
        EXPECT_EQ(s, c.expected) << c.what;
        // Whatever number the file holds, its port text and the dialog's port entry are made
        // without overflowing (the sanitizer build checks).
        EXPECT_FALSE(s.portText().isEmpty()) << c.what;
        // Run for every case to exercise the port lookup with extreme values; only completing
        // matters.
        findPortEntry({QStringLiteral("COM1"), QStringLiteral("TCPIP")}, s);
    }
}

TEST(ConnectionSettings, HugeOrBinaryFileNeverCrashes) {
    QTemporaryDir dir;
    // 3 << 20 is 3,145,728 bytes. The first line holds a NUL after ten letters and ends at byte
    // 5000, and it must still parse as port 0.
    QByteArray junk(3 << 20, 'x');
    junk[10] = '\0';
    junk[5000] = '\n';
    writeFile(dir.filePath(kConnectionFile), junk);
    ConnectionSettings s;
    LoadConnectionSettings(s, dir.path(), QString());
    EXPECT_EQ(s.portSelection, 0);
}

TEST(ConnectionSettings, FallsBackToTheTemporaryFolderBothWays) {
    QTemporaryDir program, temp;
    writeFile(temp.filePath(kConnectionFile), "2\n1\n121\n4\n");
    ConnectionSettings s;
    // The program folder lacks the file, so the load takes the temporary folder's copy.
    LoadConnectionSettings(s, program.path() + "/missing", temp.path());
    EXPECT_EQ(s.portSelection, 2);
    EXPECT_EQ(s.stationText, "4");

    s = ConnectionSettings{2, 2, 1, 2, 1, "1-3", {}};
    ASSERT_TRUE(SaveConnectionSettings(s, program.path(), temp.path()));
    // The third line is written back as the three digits together, "121".
    EXPECT_EQ(readFile(program.filePath(kConnectionFile)), "2\n2\n121\n1-3\n");

    // Program folder not writable: the temporary folder takes it.
    ASSERT_TRUE(SaveConnectionSettings(s, program.path() + "/missing", temp.path()));
    EXPECT_EQ(readFile(temp.filePath(kConnectionFile)), "2\n2\n121\n1-3\n");
    // With neither folder writable the save reports false.
    EXPECT_FALSE(SaveConnectionSettings(s, program.path() + "/missing", temp.path() + "/gone"));
}

TEST(ConnectionSettings, RoundTripKeepsADevicePath) {
    QTemporaryDir dir;
    ConnectionSettings s;
    // A device path goes through save and load unchanged as the port text.
    s.portDevice = "/dev/serial/by-id/usb-adapter-if00";
    s.stationText = "3,5";
    ASSERT_TRUE(SaveConnectionSettings(s, dir.path(), QString()));
    ConnectionSettings back;
    LoadConnectionSettings(back, dir.path(), QString());
    EXPECT_EQ(back.portText(), s.portDevice);
    EXPECT_EQ(back.stationText, "3,5");
}

TEST(TextLines, LeadingIntIsForgivingAndBounded) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"12", 12},
                 {"  7x", 7},
                 {"-3", -3},
                 {"+4", 4},
                 {"", 0},
                 {"abc", 0},
                 {"１２", 0},
                 {"2147483648", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(leadingInt(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(RecentFiles, KeepsEightMostRecentAndTheFrameworkFour) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("profile.ini");
    RecentFileList list;
    // Ten paths added; only the latest eight are kept, newest first.
    for (int i = 0; i < 10; ++i)
        list.add(QStringLiteral("/p/project%1.qf7").arg(i));
    list.add("/p/project5.qf7"); // again: moves to the top, no duplicate
    ASSERT_EQ(list.paths().size(), 8);
    EXPECT_EQ(list.paths().first(), "/p/project5.qf7");
    EXPECT_EQ(list.paths().count("/p/project5.qf7"), 1);
    // A four-entry list is kept as well, saved under Recent File List as File1 to File4, besides
    // the eight under My Recent File List.
    EXPECT_EQ(list.frameworkPaths().size(), 4);
    {
        QSettings s(ini, QSettings::IniFormat);
        list.save(s);
    }
    QSettings s(ini, QSettings::IniFormat);
    EXPECT_EQ(s.value("My Recent File List/MyFile1").toString(), "/p/project5.qf7");
    EXPECT_EQ(s.value("Recent File List/File4").toString(), list.frameworkPaths().last());
    RecentFileList back;
    // Loading from the same INI restores the eight paths in order.
    back.load(s);
    EXPECT_EQ(back.paths(), list.paths());
}

TEST(RecentFiles, MenuTextsFitThirtyCharacters) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/p/a.qf7", "/p/a.qf7"},
        {"/home/engineer/projects/line4/pump-station-2.qf7", "/home/.../pump-station-2.qf7"},
        {"/x/a-very-long-project-file-name-indeed.qf7", "a-very-long-project-file-na..."},
    };
    for (const auto& c : cases) {
        const QString shown = abbreviatePath(c.path, 30);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), 30);
    }
}

TEST(TempFolder, UsesOnlyAPrivateFolder) {
    QTemporaryDir base;
    const QString privateDir = base.filePath("run");
    const QString openDir = base.filePath("open");
    QDir().mkpath(privateDir);
    QDir().mkpath(openDir);
    ::chmod(QFile::encodeName(privateDir).constData(), 0700);
    ::chmod(QFile::encodeName(openDir).constData(), 0777);
    // Saved so the environment is restored at the end.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(privateDir));
    EXPECT_EQ(userTempFolder(), privateDir);

    // A world-writable runtime folder is passed over for a private one of our own.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(openDir));
    const QString fallback = userTempFolder();
    EXPECT_NE(fallback, openDir);
    // The fallback folder is created owner-only and belongs to the effective user.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(DataFolder, ProgramFolderFirstThenTheInstalledDataFolder) {
    QTemporaryDir root;
    const QString bin = root.filePath("bin");
    const QString share = root.filePath("share/kvd-manager");
    QDir().mkpath(bin);
    QDir().mkpath(share);
    writeFile(share + "/KVD.SPE", "installed");
    // With the file only in share/kvd-manager beside bin, that copy is found; once bin has one,
    // bin's copy wins.
    EXPECT_EQ(findDataFile(bin + "/", "KVD.SPE"), QDir::cleanPath(share + "/KVD.SPE"));
    writeFile(bin + "/KVD.SPE", "beside the program");
    EXPECT_EQ(findDataFile(bin + "/", "KVD.SPE"), QDir::cleanPath(bin + "/KVD.SPE"));
    // A file in neither folder gives an empty string.
    EXPECT_EQ(findDataFile(bin + "/", "KVD PARAM.DAT"), "");
}
