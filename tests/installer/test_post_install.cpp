// Prerequisites from [REQUIRED] and the tasks after the installation, run through the whole
// sequence where the sequence decides (stop before "Set data...", no update state), and
// directly where only the task's own lines matter.
#include "Prerequisites.h"

#include "SequenceTestSupport.h"

using namespace kvdsetup;
using kvdsetuptest::SequenceFixture;

TEST(VersionCompare, OnlyThePiecesBothHave) {
    const struct {
        const char* installed;
        const char* required;
        bool lower;
    } cases[] = {
        {"2.0", "2.0.2600.0", false}, {"2.0.2600.0", "2.0", false}, {"1.9", "2.0", true},
        {"2.10", "2.9", false},       {"2.0.1", "2.0.2", true},     {"5.0.0.0", "6", true},
        {"3.0", "3.0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionLower(c.installed, c.required), c.lower)
            << c.installed << " against " << c.required;
}

class RequiredFixture : public SequenceFixture {
protected:
    // A medium whose [REQUIRED] holds `lines`, with SYS programs that end with the given
    // exit codes.
    void makeRequired(const QString& lines) {
        setupInf += "[REQUIRED]\n" + lines;
        writeFile(medium() + "SYS/exit0.sh", "#!/bin/sh\nexit 0\n", true);
        // exit1.sh ends with 1 only when its first argument is /Q and with 5 otherwise, so a case
        // that succeeds with it shows the package was started with /Q and that exit code 1 counts
        // as success, while exit0.sh ending with 0 counts as failure.
        writeFile(medium() + "SYS/exit1.sh", "#!/bin/sh\n[ \"$1\" = /Q ] && exit 1\nexit 5\n",
                  true);
        // hang.sh never ends by itself, so only the program timeout stops it.
        writeFile(medium() + "SYS/hang.sh", "#!/bin/sh\nexec sleep 600\n", true);
        writeFile(medium() + "SYS/helper.dll", "new system file");
        makeMedium();
    }
    // Success of the prerequisites is read off the steps shown: a failed one leaves this step out.
    bool reachedSetData() const { return ui.steps.contains("Set data..."); }
};

TEST_F(RequiredFixture, PackagesAndTheirExitCodes) {
    const struct {
        const char* line;
        bool succeeds;
        const char* logged;
    } cases[] = {
        // The engine's own version is 5.0.0.0, so 6.0 needs the package.
        {"MSI=6.0,NT:SYS/exit1.sh", true, "MSI is installed successfully"},
        {"MSI=6.0,NT:SYS/exit0.sh", false,
         "ERROR: Error on intalling MSI, exit code = 0 winerr = 0"},
        {"MSI=2.0,NT:SYS/exit0.sh", true, "Don't need install MSI"},
        {"MSI=6.0,WIN9X:SYS/exit1.sh", false,
         "ERROR: Missing package argument for this flag: \"NT\""},
        {"MSI=6.0,WIN9X:SYS/exit1.sh|NT:SYS/exit1.sh", true, "MSI is installed successfully"},
        {"MSI=6.0,NT:", false, "ERROR: To few arguments in this line: \"NT\""},
        {"MSI=6.0", false, "ERROR: No pakage information for this component found: \"MSI\""},
        {"MSI=6.0,NT:SYS/none.sh", false, "ERROR: MSI Installation failed, ErrNr= 2"},
        {"MSI=6.0,NT:SYS/hang.sh", false,
         "ERROR: MSI package %1SYS/hang.sh did not end within 1 s "
         "and was stopped"},
        // No MDAC in the registry: nothing to install.
        {"MDAC=2.8,SYS/exit0.sh", true, "Don't need install MDAC"},
        {"just a line", true, "No info for key \"just a line\", ignore"},
    };
    // Keeps the hanging package to a 1 s wait, the time its expected message names.
    programTimeoutMs = 1000;
    for (const auto& c : cases) {
        QFile::remove(logPath());
        ui = {};
        // Cuts setupInf back to the text before the first [REQUIRED], so each case's section
        // replaces the previous one instead of adding a second section.
        setupInf = setupInf.section("[REQUIRED]", 0, 0);
        makeRequired(QString::fromLatin1(c.line) + "\n");
        // run returns 0 even when a prerequisite fails; the failure shows only in the log and in
        // the missing step.
        EXPECT_EQ(run(), 0u) << c.line;
        EXPECT_TRUE(logHas(QString::fromLatin1(c.logged).arg(medium()))) << c.line;
        EXPECT_EQ(reachedSetData(), c.succeeds) << c.line;
        // Failing package lines also log the summary error for MSI, except when the message is the
        // one about missing package information.
        if (!c.succeeds && QByteArray(c.line).contains(",")) {
            EXPECT_EQ(logHas("ERROR: Install system component \"MSI\" failed"),
                      !QByteArray(c.logged).contains("pakage"))
                << c.line;
        }
        // A successful run installed the product; take it away for the next case.
        QDir(root()).removeRecursively();
    }
}

TEST_F(RequiredFixture, SystemFiles) {
    programTimeoutMs = 1000;
    const QString system = root() + "System32";
    const struct {
        const char* line;
        bool succeeds;
        const char* logged;
        const char* content; // of the target afterwards, or null when absent
    } cases[] = {
        {"%system32%\\helper.dll=SYS\\helper.dll", true,
         "Check system file \"%system32%\\helper.dll\" successfully", "new system file"},
        {"%system32%\\helper.dll=NT:SYS\\helper.dll|WIN9X:SYS\\old.dll", true,
         "Get NT version: \"@M@SYS/helper.dll\"", "new system file"},
        {"%system32%\\helper.dll=WIN9X:SYS\\helper.dll|NT:SYS\\helper.dll", false,
         "ERROR: Unknown flag in inifile: \"NT\" for this os:\"Windows Version higher as Vista\" "
         "in line \"%system32%\\helper.dll\"",
         nullptr},
        {"%system32%\\missing.dll=SYS\\missing.dll", false,
         "ERROR: Check system file \"%system32%\\missing.dll\" failed", nullptr},
        {"%WindowsFolder%\\helper.dll=SYS\\helper.dll", true, "Windows folder: \"@R@Windows\"",
         nullptr},
    };
    for (const auto& c : cases) {
        // Removing the root before each case keeps a helper.dll from the previous case from
        // counting as already present.
        QDir(root()).removeRecursively();
        ui = {};
        setupInf = setupInf.section("[REQUIRED]", 0, 0);
        makeRequired(QString::fromLatin1(c.line) + "\n");
        EXPECT_EQ(run(), 0u) << c.line;
        EXPECT_TRUE(
            logHas(QString::fromLatin1(c.logged).replace("@R@", root()).replace("@M@", medium())))
            << c.line;
        EXPECT_EQ(reachedSetData(), c.succeeds) << c.line;
        QFile target(system + "/helper.dll");
        if (c.content) {
            ASSERT_TRUE(target.open(QIODevice::ReadOnly)) << c.line;
            EXPECT_EQ(target.readAll(), c.content);
        }
    }

    // A system file that is there already is kept, whatever it holds.
    QDir(root()).removeRecursively();
    // A target whose content differs from the medium's file is in place before the run; the
    // absence of any Copy file line below shows it was not written over.
    writeFile(system + "/helper.dll", "older but present");
    setupInf = setupInf.section("[REQUIRED]", 0, 0);
    makeRequired("%system32%\\helper.dll=SYS\\helper.dll\n");
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(reachedSetData());
    QFile kept(system + "/helper.dll");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "older but present");
    for (const QString& line : log())
        EXPECT_FALSE(line.startsWith("Copy file")) << line.toStdString();
}

TEST_F(RequiredFixture, SysFolderFromTheArchiveOrNone) {
    // No SYS beside the program: the archive's SYS folder is the base.
    archive.push_back({"SYS/exit1.sh", "#!/bin/sh\nexit 1\n", true});
    setupInf += "[REQUIRED]\nMSI=6.0,NT:SYS/exit1.sh\n";
    makeMedium();
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(logHas("Folder " + medium() + "SYS not found, check SYS folder from zip-file"));
    EXPECT_TRUE(logHas("MSI is installed successfully"));

    // Neither: an empty base, and the package is not found.
    QDir(root()).removeRecursively();
    QFile::remove(logPath());
    // Drops the archive's SYS entry, so neither place has one and the base becomes the temporary
    // folder's SYS.
    archive.pop_back();
    makeMedium();
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(logHas("ERROR: SYS folder " + tempFolder() + "SYS not found"));
    EXPECT_TRUE(logHas("ERROR: MSI Installation failed, ErrNr= 2"));
}

// The default medium has no update file.
TEST_F(SequenceFixture, WithoutUpdateFileOnlyItsOneLine) {
    makeMedium();
    ASSERT_EQ(run(), 0u);
    const QStringList lines = log();
    const qsizetype completed = lines.indexOf("Install completed");
    ASSERT_GE(completed, 0);
    // Without an update file the only trace after Install completed is this error; removing the
    // temporary folder and the end line follow directly.
    EXPECT_EQ(lines.mid(completed + 1),
              (QStringList{"ERROR: Write ftp infodata failed: source file is invalid",
                           "Remove temp folder: " + tempFolder() + " ok", "End install"}));
    EXPECT_FALSE(QFileInfo::exists(installed() + "bin/invapp.ini"));
}

TEST_F(SequenceFixture, WritableOnlyTheFilesProgramsWrite) {
    archive.push_back({"bin/lcomfile.ini", "COM1\n"});
    archive.push_back({"bin/sg2comfile.ini", "x\n"});
    archive.push_back({"bin/other.ini", "x\n"});
    makeMedium();
    ASSERT_EQ(run(), 0u);
    const struct {
        const char* file;
        QFileDevice::Permissions others;
    } cases[] = {
        {"bin/lcomfile.ini", QFileDevice::ReadOther | QFileDevice::WriteOther},
        {"bin/sg2comfile.ini", QFileDevice::ReadOther | QFileDevice::WriteOther},
        {"bin/other.ini", QFileDevice::ReadOther},
        {"bin/tool", QFileDevice::ReadOther | QFileDevice::ExeOther},
        {"bin", QFileDevice::ReadOther | QFileDevice::ExeOther},
    };
    // Only the bits for others are compared: the two files programs write become writable by
    // everyone, another file only readable, and the program and its folder readable and enterable.
    const QFileDevice::Permissions otherBits =
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo(installed() + c.file).permissions() & otherBits, c.others) << c.file;
    // The log names each file whose permissions it widens.
    EXPECT_TRUE(logHas("setPermissionsDir '" + installed() + "bin/lcomfile.ini'"));
}
