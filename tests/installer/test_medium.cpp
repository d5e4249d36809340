// The installation medium of the tool set itself (build target `medium`), installed into a
// scratch root: the installed programs start from there, a second run removes the product and
// installs it again, and the removal leaves none of its files behind.
#include "Registry.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Product code of the medium's product: it names the Uninstall key that localPackage reads,
// appears in the second run's "already installed" log line and is the only argument given to the
// installed remover.
const QString kCode = QStringLiteral("{6F2A9C14-3B7E-4D21-9A85-C0E4F17B2D36}");

// Result of one child run: finished stays false when the program did not start within 30 s or was
// still running after its wait, and exitCode keeps -1 only when it never started.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

class MediumInstall : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.filePath("root"); }
    QString runtime() const { return dir.filePath("runtime"); }
    QString bin() const { return root() + "/Program Files/KVD/bin/"; }

    // The runtime folder gets owner-only access as an XDG runtime folder needs; the check on the
    // medium's setup program stops the test before any run when setup is absent or not executable.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(root()));
        ASSERT_TRUE(QDir().mkpath(runtime()));
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        ASSERT_TRUE(QFileInfo(QStringLiteral(KVD_MEDIUM_DIR "/setup")).isExecutable());
    }

    // Each run gets a copy of the system environment whose setup root, runtime folder and home
    // point into the scratch folder, unattended and without a display, so neither the installer
    // nor the installed programs write outside it.
    Outcome start(const QString& program, const QStringList& args, int waitMs = 120000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVD_SETUP_ROOT", root());
        env.insert("KVD_SETUP_UNATTENDED", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("HOME", dir.filePath("home"));
        p.setProcessEnvironment(env);
        p.start(program, args);
        Outcome o;
        if (!p.waitForStarted(30000))
            return o;
        o.finished = p.waitForFinished(waitMs);
        // A program still running after waitMs is killed and reaped so it does not outlive the
        // scratch folder; this is also how the window program's 3 s run ends.
        if (!o.finished) {
            p.kill();
            p.waitForFinished(10000);
        }
        o.exitCode = p.exitCode();
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    // Only files, hidden ones included, are listed, relative to folder and sorted, so a folder
    // left empty counts as removed and the lists compare with fixed ones whatever order the
    // directory yields.
    QStringList files(const QString& folder) const {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    QStringList log() const { return kvdsetuptest::logMessages(root() + "/Setup.LOG"); }
    // Reads the LocalPackage value of the product's Uninstall key from the scratch registry file;
    // an empty string stands for a lookup that gave no value.
    QString localPackage() {
        kvdsetup::Registry r(root() + "/registry.db");
        return r
            .value(kvdsetup::Registry::LocalMachine,
                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + kCode,
                   "LocalPackage")
            .value_or(QString());
    }
};

TEST_F(MediumInstall, InstallsRunsReinstallsAndRemoves) {
    const Outcome first = start(KVD_MEDIUM_DIR "/setup", {});
    ASSERT_TRUE(first.finished) << first.err.toStdString();
    ASSERT_TRUE(log().contains("Install completed")) << first.err.toStdString();
    EXPECT_EQ(log().last(), "End install");
    // Setup's temporary folder lives below the runtime folder; after the run not one file of it
    // may remain.
    EXPECT_TRUE(files(runtime()).isEmpty()) << "the temp folder is removed";
    EXPECT_TRUE(QDir(runtime() + "/1.tmp").exists() == false);
    const QStringList installed = files(bin());
    for (const char* f : {"KVD-Manager", "kvd", "libKVD_ResDll.so", "KVD PARAM.DAT",
                          "KVD IntialParam.DAT", "KVD.SPE", "KVD help.html", "licence.txt"})
        EXPECT_TRUE(installed.contains(f)) << f;
    // The menu entry and the desktop link land under the scratch root too.
    EXPECT_TRUE(QFileInfo::exists(root() + "/share/applications/KVD/KVD-Manager.desktop"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/Desktop/KVD-Manager.desktop"));

    // The installed programs start from their new folder.
    const Outcome help = start(bin() + "kvd", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: kvd")) << help.out.toStdString();
    const Outcome show = start(bin() + "kvd", {"show",
                                               KVD_SOURCE_DIR "/tests/fuzz/corpus/project_file/"
                                                              "read-from-simulator.qf7",
                                               "--group", "01"});
    EXPECT_EQ(show.exitCode, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.contains("01-00")) << show.out.toStdString();
    // The window program: still running after its start (it ends at once when its resource
    // library is missing).
    const Outcome manager = start(bin() + "KVD-Manager", {}, 3000);
    EXPECT_FALSE(manager.finished) << manager.err.toStdString();

    // Again: the product is found, removed and installed anew.
    const QString firstPackage = localPackage();
    const Outcome second = start(KVD_MEDIUM_DIR "/setup", {});
    ASSERT_TRUE(second.finished);
    EXPECT_TRUE(log().contains("Product with product code \"" + kCode + "\" is already installed"));
    EXPECT_EQ(log().count("Install completed"), 2);
    EXPECT_FALSE(QFileInfo::exists(firstPackage));
    EXPECT_TRUE(QFileInfo::exists(localPackage()));

    // REMOVE=ALL through the installed remover: only the logs and the registry file remain.
    const Outcome removed = start(bin() + "kvd-setup-remove", {kCode});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_EQ(files(root()), (QStringList{"Setup.LOG", "install.log", "registry.db"}));
    EXPECT_TRUE(localPackage().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root() + "/Program Files/KVD"));
}

} // namespace
