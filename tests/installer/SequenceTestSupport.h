// A scratch installation medium and machine for the install sequence: a setup folder with
// Setup.inf, a Data.bin made with minizip, the built template Setup.dat, a scratch root for
// every system location, a private temporary folder, a scripted answerer and a scripted
// system version.
#pragma once

#include "InstallLog.h"
#include "InstallSequence.h"
#include "SystemLocations.h"
#include "WindowsVersion.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <deque>
#include <functional>
#include <vector>

namespace kvdsetuptest {

// executable picks mode 0755 instead of 0644 for the stored entry.
struct ZipEntry {
    QString name;
    QByteArray bytes;
    bool executable = false;
};

// A zip archive of `entries` (stored names exactly as given), made with minizip.
inline bool makeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (zf == nullptr)
        return false;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        // The Unix mode sits in the upper 16 bits of the external attributes; 0100000 marks a
        // regular file, so a script comes out as 0100755.
        info.external_fa = (e.executable ? 0100755u : 0100644u) << 16;
        const QByteArray name = e.name.toUtf8();
        // Made on Unix (3), so the mode bits count.
        ok = ok && zipOpenNewFileInZip4_64(zf, name.constData(), &info, nullptr, 0, nullptr, 0,
                                           nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0,
                                           -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                           0, 3 << 8, 0, 0) == ZIP_OK;
        // Because of the && chain, once one step fails the remaining steps and entries are
        // skipped; the archive is still closed below.
        ok = ok && zipWriteInFileInZip(zf, e.bytes.constData(), unsigned(e.bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose runs even after a failed entry so the handle is released; the result is true only
    // if every step and the close succeeded.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// Both the extended and the basic record return the same record, so the version seen by the code
// under test does not depend on which query it makes; tests change record or is64 before run().
class ScriptedVersion : public kvdsetup::VersionSource {
public:
    kvdsetup::OsVersionRecord record{2, 10, 0, {}};
    bool is64 = true;
    std::optional<kvdsetup::OsVersionRecord> extendedRecord() override { return record; }
    std::optional<kvdsetup::OsVersionRecord> basicRecord() override { return record; }
    std::optional<bool> runsOn64Bit() override { return is64; }
};

// Records what the sequence shows and answers its questions from a plan (an unplanned
// question is counted and answered No).
class ScriptedInstallUi : public kvdsetup::InstallUi {
public:
    struct Message {
        QString text, title;
        Icon icon;
    };
    QStringList steps;
    std::vector<Message> messages;
    QStringList questions;
    QStringList licences;
    // Planned answers are used from the front, one for each askYesNo call.
    std::deque<bool> answers;
    // Counts the questions asked after answers ran out; each of these got No.
    int unplanned = 0;
    bool acceptLicenceAnswer = true;
    // Called before the licence answer is returned, so a test can act at that moment in the
    // sequence, for example by changing what cancel will report.
    std::function<void()> onLicence;
    std::function<void()> onQuestion;

    void showStep(const QString& text) override { steps << text; }
    void setWindowShown(bool) override {}
    void message(const QString& text, const QString& title, Icon icon) override {
        messages.push_back({text, title, icon});
    }
    bool askYesNo(const QString& text, const QString&) override {
        questions << text;
        // onQuestion runs before an answer is taken, so it can still push answers for this very
        // question.
        if (onQuestion)
            onQuestion();
        if (answers.empty()) {
            ++unplanned;
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool acceptLicence(const QString& text) override {
        licences << text;
        if (onLicence)
            onLicence();
        return acceptLicenceAnswer;
    }
};

// Put into the default setupInf as ProductCode by SetUp.
inline const char* kProductCode = "{6A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";

// A medium with two programs, a data file and a licence; a plain Setup.inf for it.
class SequenceFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedInstallUi ui;
    ScriptedVersion version;
    // Copied into InstallSetup by setup(); set it before run() to test a run without administrator
    // rights.
    bool administrator = true;
    int programTimeoutMs = 60000;
    // Given to the sequence only when set; an empty function means no cancel check is installed.
    std::function<bool()> cancel;
    QString setupInf;
    std::vector<ZipEntry> archive;
    QStringList documentTypes;
    // Holds installStatus() from the last run(), next to the code run() returns.
    int status = 0;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(medium()));
        ASSERT_TRUE(QDir().mkpath(tempBase()));
        // The scratch temp base gets owner-only read, write and execute permissions.
        QFile::setPermissions(tempBase(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        // The default Setup.inf: product Tools with kProductCode, one shortcut to bin\tool, and
        // the extension qf7 tied to tool. SetUp writes no files; makeMedium puts this text on the
        // medium.
        setupInf = QStringLiteral("[GENERAL]\nProductName=Tools\nProductCode=%1\n"
                                  "ProductVersion=1.2.0\nManufacturer=Maker\nMenuFolder=Maker\n"
                                  "[SHORTCUTS]\nbin\\tool = %ProgramMenuFolder%, \"Tool\"\n"
                                  "[EXTENSIONS]\nqf7 = tool\n")
                       .arg(QLatin1String(kProductCode));
        // Two executable shell scripts, a data file and a licence text, all below bin/.
        archive = {
            {"bin/tool", "#!/bin/sh\necho tool\n", true},
            {"bin/helper", "#!/bin/sh\nexit 0\n", true},
            {"bin/KVD.SPE", "data", false},
            {"bin/licence.txt", "Licence text\nsecond line\n", false},
        };
    }

    QString medium() const { return dir.filePath(QStringLiteral("medium")) + QLatin1Char('/'); }
    QString root() const { return dir.filePath(QStringLiteral("root")) + QLatin1Char('/'); }
    QString tempBase() const { return dir.filePath(QStringLiteral("tmp")); }
    // Only a path under tempBase; nothing here creates the 1.tmp folder.
    QString tempFolder() const { return tempBase() + QStringLiteral("/1.tmp/"); }
    // The path includes the product name Tools from the default setupInf.
    QString installed() const { return root() + QStringLiteral("Program Files/Tools/"); }
    QString logPath() const { return root() + QStringLiteral("Setup.LOG"); }
    QStringList log() const { return logMessages(logPath()); }
    bool logHas(const QString& line) const { return log().contains(line); }

    void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Only the owner execute bit is added, and it is added to the permissions the closed file
        // already has.
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    // Writes the medium's three files (each unless `skip` names it).
    void makeMedium(const QStringList& skip = {}) {
        // Files are written from setupInf and archive as they are at call time, so a test changes
        // those first. The Setup.dat copy removes the old file first because QFile::copy will not
        // overwrite.
        if (!skip.contains("Setup.inf"))
            writeFile(medium() + "Setup.inf", setupInf.toUtf8());
        if (!skip.contains("Data.bin")) {
            ASSERT_TRUE(makeZip(medium() + "Data.bin", archive));
        }
        if (!skip.contains("Setup.dat")) {
            QFile::remove(medium() + "Setup.dat");
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(KVD_BIN_DIR "/Setup.dat"), medium() + "Setup.dat"));
        }
    }

    // version is shared by pointer, not copied, so the const_cast lets a const method hand out the
    // fixture's own ScriptedVersion; changes a test makes to it before run() are what the sequence
    // sees.
    kvdsetup::InstallSetup setup() const {
        kvdsetup::InstallSetup s;
        s.setupFolder = medium();
        s.commandLine = medium() + QStringLiteral("setup");
        s.tempBase = tempBase();
        s.administrator = administrator;
        s.versionSource = const_cast<ScriptedVersion*>(&version);
        s.locations = kvdsetup::SystemLocations::below(root());
        s.programTimeoutMs = programTimeoutMs;
        return s;
    }

    // Runs the whole sequence once on the medium as it is.
    unsigned run() {
        kvdsetup::InstallLog installLog(logPath());
        kvdsetup::InstallSequence sequence(setup(), ui, installLog);
        if (cancel)
            sequence.setCancelCheck(cancel);
        const unsigned result = sequence.runInstall();
        status = sequence.installStatus();
        return result;
    }

    // The files below a folder, relative to it, sorted.
    static QStringList filesBelow(const QString& folder) {
        QStringList files;
        // Hidden and system files are listed too, and the sort makes comparisons independent of
        // directory order.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    QString registryValue(int hive, const QString& key, const QString& name) {
        kvdsetup::Registry r(root() + "registry.db");
        return r.value(kvdsetup::Registry::Hive(hive), key, name)
            .value_or(QStringLiteral("<none>"));
    }
};

} // namespace kvdsetuptest
