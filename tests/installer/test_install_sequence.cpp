// The install sequence on a scratch medium and machine: the stops of its early steps, the
// archive, the licence, the earlier installation, the driver offer, the installation with the
// real engine and the tasks after it, cancel and failure.
#include "InstallerErrors.h"
#include "Registry.h"

#include "SequenceTestSupport.h"

#include <sys/stat.h>

using namespace kvdsetup;
using kvdsetuptest::SequenceFixture;
using kvdsetuptest::ZipEntry;

namespace {

// Returns the permission, set-id and sticky bits (mask 07777), so tests compare against octal
// modes such as 0755. If stat fails, st stays zeroed and the result is 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// A complete run from a full medium checks the progress steps in order, one licence shown, the
// installed files and their modes, and the copied update state. It also checks the shortcut, the
// uninstall record, the file-type keys, and a log that ends after the temp folder is removed.
TEST_F(SequenceFixture, InstallsFilesShortcutsRegistryAndRecord) {
    // update.ini on the medium is installed byte for byte as bin/invapp.ini, and its FTP section
    // is logged.
    writeFile(medium() + "update.ini", "[FTP]\nServer=example\nUser=kvd\n[STATE]\nVersion=7\n");
    makeMedium();
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(status, InstallSequence::Completed);
    // All nine steps report in this order; the failure tests below expect fewer of them.
    EXPECT_EQ(ui.steps, (QStringList{"Check files...", "Get product info...", "Unpack zip files...",
                                     "Prepare install files...", "Copy files...", "Check system...",
                                     "Set data...", "Install...", "Set file permissions..."}));
    EXPECT_TRUE(ui.messages.empty());
    // The licence window gets the text of bin/licence.txt from the archive.
    EXPECT_EQ(ui.licences, QStringList{"Licence text\nsecond line\n"});

    // invapp.ini is the only file not from the archive; without update.ini it is missing, as in
    // the content-folder test.
    EXPECT_EQ(filesBelow(installed()), (QStringList{"bin/KVD.SPE", "bin/helper", "bin/invapp.ini",
                                                    "bin/licence.txt", "bin/tool"}));
    // Everyone reads and runs; only the file the programs write is writable by all.
    EXPECT_EQ(modeOf(installed() + "bin/tool"), 0755u);
    EXPECT_EQ(modeOf(installed() + "bin/KVD.SPE"), 0644u);
    EXPECT_EQ(modeOf(installed() + "bin"), 0755u);
    EXPECT_EQ(modeOf(installed() + "bin/invapp.ini"), 0666u);
    QFile state(installed() + "bin/invapp.ini");
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), "[FTP]\nServer=example\nUser=kvd\n[STATE]\nVersion=7\n");
    // Each FTP key is logged as key=value followed by " ,".
    EXPECT_TRUE(logHas("Write ftp data: [FTP] -> Server=example ,User=kvd ,"));

    // The shortcut goes below share/applications in a Maker folder and is named Tool.
    QFile shortcut(root() + "share/applications/Maker/Tool.desktop");
    ASSERT_TRUE(shortcut.open(QIODevice::ReadOnly));
    const QString desktop = QString::fromUtf8(shortcut.readAll());
    // Exec quotes the full path of the installed program.
    EXPECT_TRUE(desktop.contains("Exec=\"" + installed() + "bin/tool\"\n"))
        << desktop.toStdString();
    EXPECT_TRUE(desktop.contains("Name=Tool\n"));

    // The product's record is the uninstall key, a backslash, then the product code.
    const QString record = InstallEngine::kUninstallKey + QLatin1Char('\\') +
                           QLatin1String(kvdsetuptest::kProductCode);
    EXPECT_EQ(registryValue(Registry::LocalMachine, record, "InstallLocation"), installed());
    EXPECT_EQ(registryValue(Registry::LocalMachine, record, "DisplayName"), "Tools");
    EXPECT_EQ(registryValue(Registry::LocalMachine, record, "DisplayVersion"), "1.2.0");
    // LocalPackage must name an existing file, the cached package.
    EXPECT_TRUE(QFileInfo::exists(registryValue(Registry::LocalMachine, record, "LocalPackage")));
    EXPECT_EQ(registryValue(Registry::ClassesRoot, ".qf7", ""), "tool.Document");
    // The open command has the program path unquoted and the document argument quoted.
    EXPECT_EQ(registryValue(Registry::ClassesRoot, "tool.Document\\shell\\open\\command", ""),
              installed() + "bin/tool \"%1\"");
    // The package's own ddeexec text formats to nothing; the fix-up writes it afterwards.
    EXPECT_EQ(registryValue(Registry::ClassesRoot, "tool.Document\\shell\\open\\ddeexec", ""),
              "[open(\"%1\")]");

    EXPECT_TRUE(logHas("Install completed"));
    EXPECT_TRUE(logHas("Remove temp folder: " + tempFolder() + " ok"));
    // "End install" is the last log line, written after the temp folder is removed.
    EXPECT_EQ(log().last(), "End install");
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
}

// With AdminMode=0 and no administrator rights, the run stops before any step and still returns 0.
// It shows one untitled message, leaves no temp folder, and writes exactly four log lines.
TEST_F(SequenceFixture, WithoutAdministratorOnlyTheRightsMessage) {
    setupInf.replace("[GENERAL]\n", "[GENERAL]\nAdminMode=0\n");
    makeMedium();
    administrator = false;
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "You must have administrator rights for install! Installation will be canceled!");
    EXPECT_EQ(ui.messages[0].title, "");
    EXPECT_TRUE(ui.steps.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
    EXPECT_EQ(log(),
              (QStringList{"Begin install", "Windows version: Windows Version higher as Vista",
                           "No admistrator right for installation", "End install"}));
}

// The version record set here is the one the sequence treats as Windows 95, so it warns and stops
// before any step.
TEST_F(SequenceFixture, Windows95IsRefused) {
    makeMedium();
    version.record = {1, 4, 0, {}};
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Windows 95 is not supported");
    EXPECT_EQ(ui.messages[0].title, "Windows version not supported");
    EXPECT_EQ(ui.messages[0].icon, InstallUi::Icon::Warning);
    EXPECT_TRUE(ui.steps.isEmpty());
}

// The medium files are checked in the order Setup.inf, Data.bin, Setup.dat. When several are
// missing, the first of them in that order is reported, as the last two cases show.
TEST_F(SequenceFixture, MissingMediumFileStopsAfterCheckFiles) {
    // Each file alone missing, and the order in which they are tested.
    const struct {
        QStringList missing;
        const char* reported;
    } cases[] = {
        {{"Setup.dat"}, "Setup.dat"},
        {{"Data.bin"}, "Data.bin"},
        {{"Setup.inf"}, "Setup.inf"},
        {{"Data.bin", "Setup.dat"}, "Data.bin"},
        {{"Setup.inf", "Data.bin", "Setup.dat"}, "Setup.inf"},
    };
    // All three files and the log are removed and the UI recorder is reset, so makeMedium writes
    // the medium again without the files in c.missing.
    for (const auto& c : cases) {
        for (const char* f : {"Setup.inf", "Data.bin", "Setup.dat"})
            QFile::remove(medium() + f);
        QFile::remove(logPath());
        ui = {};
        makeMedium(c.missing);
        // A stop at a check still returns 0; only the log shows why.
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(ui.steps, QStringList{"Check files..."}) << c.reported;
        EXPECT_EQ(log(),
                  (QStringList{"Begin install", "Windows version: Windows Version higher as Vista",
                               "ERROR: File " + medium() + c.reported + " not found",
                               "checkInstallFiles failed", "End install"}))
            << c.reported;
    }
}

// Each case writes its own Data.bin. A file that is not a zip and a truncated archive fail to
// open. Entries that climb out with ".." (with either separator) or are absolute stop unzipping at
// that entry, counted from 1 and reported with -1001. No case writes to outside.
TEST_F(SequenceFixture, BadArchivesFailTheUnpackAndWriteNothingOutside) {
    const QString outside = dir.filePath("escaped");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* line;
    } cases[] = {
        {"not a zip", [&] { writeFile(medium() + "Data.bin", "plain text, no archive"); },
         "ERROR: Open archive '%1Data.bin' failed: no zip archive"},
        {"truncated",
         [&] {
             ASSERT_TRUE(kvdsetuptest::makeZip(medium() + "Data.bin", archive));
             QFile f(medium() + "Data.bin");
             // Cutting a valid archive in half removes its end, so it no longer opens as a zip.
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         "ERROR: Open archive '%1Data.bin' failed: no zip archive"},
        {"climbs out",
         [&] {
             ASSERT_TRUE(kvdsetuptest::makeZip(medium() + "Data.bin",
                                               {{"bin/a.txt", "a"}, {"../../escaped", "x"}}));
         },
         "ERROR: Unzipping item (2) failed: Err.Nr=-1001 -> break unzipping"},
        {"absolute",
         [&] {
             ASSERT_TRUE(kvdsetuptest::makeZip(medium() + "Data.bin", {{outside, "x"}}));
         },
         "ERROR: Unzipping item (1) failed: Err.Nr=-1001 -> break unzipping"},
        {"backslashes climb out",
         [&] {
             ASSERT_TRUE(kvdsetuptest::makeZip(medium() + "Data.bin", {{"..\\..\\escaped", "x"}}));
         },
         "ERROR: Unzipping item (1) failed: Err.Nr=-1001 -> break unzipping"},
    };
    for (const auto& c : cases) {
        QFile::remove(logPath());
        // Data.bin is left out here so that c.make() can write it.
        makeMedium({"Data.bin"});
        c.make();
        EXPECT_EQ(run(), 0u) << c.what;
        const QStringList lines = log();
        // %1 in the expected line is replaced by the medium path.
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.line).arg(medium()))) << c.what;
        EXPECT_TRUE(lines.contains("Unzip files was not successfully")) << c.what;
        EXPECT_TRUE(lines.contains("unpackZipFile failed")) << c.what;
        EXPECT_EQ(lines.last(), "End install") << c.what;
        EXPECT_FALSE(QFileInfo::exists(outside)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(tempFolder())) << c.what;
        EXPECT_TRUE(ui.licences.isEmpty()) << c.what;
    }
}

TEST_F(SequenceFixture, StaleTempFolderIsEmptiedAndManyEntriesUnpack) {
    // A file left from an earlier run must be gone before the licence is shown.
    writeFile(tempFolder() + "old/stale.txt", "from an earlier run");
    archive.clear();
    // The fixture's entries are replaced by 10,000 small files plus the licence, 10,001 entries in
    // all.
    for (int i = 0; i < 10000; ++i)
        archive.push_back({QStringLiteral("bin/many/f%1").arg(i), "x"});
    archive.push_back({"bin/licence.txt", "L"});
    makeMedium();
    QStringList seen;
    // The temp folder is captured at the licence, after unpacking and before anything is
    // installed.
    ui.onLicence = [&] { seen = filesBelow(tempFolder()); };
    // Refusing the licence ends the run after the capture: nothing is installed and the temp
    // folder is removed.
    ui.acceptLicenceAnswer = false;
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(seen.size(), 10001);
    EXPECT_FALSE(seen.contains("old/stale.txt"));
    EXPECT_TRUE(logHas("Unzip 10001 items successfully"));
    EXPECT_TRUE(logHas("licence accept failed"));
    EXPECT_FALSE(QFileInfo::exists(installed()));
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
}

TEST_F(SequenceFixture, LicenceOnlyWithLicenceFileAndAtMost51200Bytes) {
    archive.pop_back(); // no bin/licence.txt
    makeMedium();
    ASSERT_EQ(run(), 0u);
    EXPECT_TRUE(ui.licences.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(installed() + "bin/tool"));

    // A second medium with a licence of a megabyte: the window gets its first 51,200 bytes.
    QFile::remove(logPath());
    // 1 << 20 is 1,048,576 bytes, far above the 51,200 the window takes.
    archive.push_back({"bin/licence.txt", QByteArray(1 << 20, 'a')});
    // A new product code keeps the second medium from raising the same-product removal question.
    setupInf.replace(kvdsetuptest::kProductCode, "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F0}");
    makeMedium();
    ui.acceptLicenceAnswer = false;
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(ui.licences.size(), 1);
    EXPECT_EQ(ui.licences[0].size(), 51200);
    EXPECT_TRUE(logHas("licence accept failed"));
}

// Three runs follow the first install. A different product installs beside it without a question.
// The same product with No keeps the install, and with Yes it is removed and installed again.
TEST_F(SequenceFixture, SameProductIsRemovedFirstOtherProductIsLeft) {
    makeMedium();
    ASSERT_EQ(run(), 0u);
    const QString record = InstallEngine::kUninstallKey + QLatin1Char('\\') +
                           QLatin1String(kvdsetuptest::kProductCode);
    const QString firstPackage = registryValue(Registry::LocalMachine, record, "LocalPackage");

    // Another product beside it: logged, never removed.
    const QString otherCode = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F0}";
    const QString sameInf = setupInf;
    setupInf.replace(kvdsetuptest::kProductCode, otherCode);
    setupInf.replace("ProductName=Tools", "ProductName=Other");
    makeMedium();
    ASSERT_EQ(run(), 0u);
    // A different product code raises no removal question; the installed product is only logged.
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(logHas(QStringLiteral("Product: Tools, v.1.2.0, date: %1, package : %2, local "
                                      "package : %3, product code: %4")
                           .arg(registryValue(Registry::LocalMachine, record, "InstallDate"),
                                registryValue(Registry::LocalMachine, record, "PackageCode"),
                                firstPackage, QLatin1String(kvdsetuptest::kProductCode))));
    EXPECT_TRUE(logHas("Product with product code \"" + otherCode + "\" is not installed"));
    EXPECT_TRUE(QFileInfo::exists(installed() + "bin/tool"));
    // The other product installs in a folder named after its ProductName.
    EXPECT_TRUE(QFileInfo::exists(root() + "Program Files/Other/bin/tool"));

    // The same product again: No keeps it as it is.
    setupInf = sameInf;
    makeMedium();
    QFile::remove(logPath());
    // The recorded answer No declines the removal, so the first record and cached package stay.
    ui.answers = {false};
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(ui.questions, QStringList{"You have to deinstall previous installation package! Do "
                                        "you want to continue?"});
    EXPECT_TRUE(logHas(QStringLiteral("Product with product code \"%1\" is already installed")
                           .arg(QLatin1String(kvdsetuptest::kProductCode))));
    EXPECT_TRUE(logHas("deinstallation not acceptedt"));
    EXPECT_EQ(registryValue(Registry::LocalMachine, record, "LocalPackage"), firstPackage);

    // Yes: removed, then installed again from the new package.
    ui = {};
    ui.answers = {true};
    // The edited program must come back with the package's content, so the Yes path really
    // reinstalls it.
    writeFile(installed() + "bin/tool", "changed by hand", true);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(ui.unplanned, 0);
    // Removal deletes the first cached package, and the reinstall caches a new file at a different
    // path.
    EXPECT_FALSE(QFileInfo::exists(firstPackage));
    const QString secondPackage = registryValue(Registry::LocalMachine, record, "LocalPackage");
    EXPECT_NE(secondPackage, firstPackage);
    EXPECT_TRUE(QFileInfo::exists(secondPackage));
    QFile tool(installed() + "bin/tool");
    ASSERT_TRUE(tool.open(QIODevice::ReadOnly));
    EXPECT_EQ(tool.readAll(), "#!/bin/sh\necho tool\n");
    EXPECT_TRUE(QFileInfo::exists(root() + "Program Files/Other/bin/tool"));
}

// On 64-bit only FTDISetupx64 is offered, and otherwise only FTDISetupx86. A script that does not
// exist on the medium is not offered. Answering No asks but runs nothing. The x64 script exits
// with 3, yet the install completes.
TEST_F(SequenceFixture, DriverOfferFollowsBitness) {
    const QString marker = dir.filePath("driver-ran");
    writeFile(medium() + "drivers/x86.sh", "#!/bin/sh\ntouch '" + marker.toUtf8() + ".x86'\n",
              true);
    writeFile(medium() + "drivers/x64.sh",
              "#!/bin/sh\ntouch '" + marker.toUtf8() + ".x64'\nexit 3\n", true);
    const QString question =
        "Do you want to install USB/COM-port drivers\nfor Marlo communication interface Z21?";
    const struct {
        bool is64;
        const char* x86;
        const char* x64;
        bool answer;
        bool asked;
        const char* ran; // the marker's suffix, or null
    } cases[] = {
        {true, "drivers/x86.sh", "", true, false, nullptr}, // x86 ignored on 64-bit
        {true, "drivers/x86.sh", "drivers/x64.sh", true, true, ".x64"},
        {false, "drivers/x86.sh", "drivers/x64.sh", true, true, ".x86"},
        {false, "drivers/x86.sh", "", false, true, nullptr},
        {false, "drivers/missing.sh", "", true, false, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        QFile::remove(marker + ".x86");
        QFile::remove(marker + ".x64");
        ui = {};
        ui.answers = {c.answer};
        version.is64 = c.is64;
        // A fresh product code each time, so no removal question comes first.
        setupInf = QStringLiteral("[GENERAL]\nProductName=T%1\nProductCode={0A1B2C3D-4E5F-4071-"
                                  "8293-A4B5C6D7E8%2}\nFTDISetupx86=%3\nFTDISetupx64=%4\n")
                       .arg(n)
                       .arg(n, 2, 10, QLatin1Char('0'))
                       .arg(c.x86, c.x64);
        // n is raised before the checks, so the number streamed with a failure is the case's
        // 1-based position.
        ++n;
        makeMedium();
        EXPECT_EQ(run(), 0u);
        EXPECT_EQ(ui.questions, c.asked ? QStringList{question} : QStringList()) << n;
        // A null c.ran expects neither marker file.
        EXPECT_EQ(QFileInfo::exists(marker + ".x86"), c.ran && QLatin1String(c.ran) == ".x86") << n;
        EXPECT_EQ(QFileInfo::exists(marker + ".x64"), c.ran && QLatin1String(c.ran) == ".x64") << n;
        // The driver's exit code does not matter.
        EXPECT_TRUE(logHas("Install completed")) << n;
    }
}

// The Data and Manuals folders on the medium are copied into the installation with their
// subfolders, and Other is not. Without update.ini no invapp.ini appears.
TEST_F(SequenceFixture, ContentFoldersAreCopiedAndInstalled) {
    writeFile(medium() + "Data/Sub/a.txt", "a");
    writeFile(medium() + "Manuals/m.html", "m");
    writeFile(medium() + "Other/x.txt", "not a content folder");
    makeMedium();
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(filesBelow(installed()),
              (QStringList{"Data/Sub/a.txt", "Manuals/m.html", "bin/KVD.SPE", "bin/helper",
                           "bin/licence.txt", "bin/tool"}));
    EXPECT_TRUE(logHas("Copy " + medium() + "Data/Sub"));
}

TEST_F(SequenceFixture, CancelLogsNoErrorAndWritesNoUpdateState) {
    writeFile(medium() + "update.ini", "[FTP]\nServer=example\n");
    makeMedium();
    int asked = 0;
    // cancel is polled during copying and returns true on its second call.
    cancel = [&] { return ++asked == 2; }; // the user cancels after the first file
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(status, InstallSequence::Cancelled);
    EXPECT_TRUE(logHas("Install was canceled"));
    EXPECT_TRUE(ui.messages.empty());
    for (const QString& line : log())
        EXPECT_FALSE(line.startsWith("Write ftp")) << line.toStdString();
    // What was copied before the cancel is taken back.
    EXPECT_TRUE(filesBelow(root() + "Program Files").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(installed()));
}

TEST_F(SequenceFixture, FailingInstallationReturnsItsCode) {
    makeMedium();
    // The program files folder cannot be made: a file is in its place.
    writeFile(root() + "Program Files", "in the way");
    // A failing install returns the engine's failure code instead of 0 and still cleans up.
    EXPECT_EQ(run(), InstallEngine::kInstallFailure);
    EXPECT_EQ(status, InstallSequence::Failed);
    EXPECT_TRUE(logHas("ERROR: Install failed, ErrNr: 1603"));
    for (const QString& line : log())
        EXPECT_FALSE(line.startsWith("Write ftp")) << line.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
    EXPECT_EQ(log().last(), "End install");
}

TEST_F(SequenceFixture, UnusableRootFailsAndCleansUp) {
    makeMedium();
    // Nothing can be made below the root: a file stands where the folder should be.
    writeFile(dir.filePath("root"), "not a folder");
    // Nothing can be made below the root, so the run fails early.
    EXPECT_EQ(run(), InstallEngine::kInstallFailure);
    EXPECT_EQ(status, InstallSequence::Failed);
    EXPECT_FALSE(QFileInfo::exists(tempFolder()));
    // Apart from the blocking root file, everything left below the scratch directory must lie in
    // the medium.
    QStringList left = filesBelow(dir.path());
    left.removeAll("root");
    for (const QString& f : left)
        EXPECT_TRUE(f.startsWith("medium/")) << f.toStdString();
}

TEST(InstallErrorBox, TextOfTheBox) {
    // errorBoxText joins the text, a blank line, "Error:", another blank line and the message for
    // the code.
    EXPECT_EQ(InstallSequence::errorBoxText("A problem has occured.", 1603),
              "A problem has occured.\n\nError:\n\nA fatal error occurred during installation.");
    EXPECT_EQ(installerErrorText(1618), "Another installation is already in progress. \nComplete "
                                        "that installation before proceeding with this install.");
    EXPECT_EQ(installerErrorText(1602), "The user cancels installation.");
    // A code without its own message gives "Unknown error".
    EXPECT_EQ(installerErrorText(1617), "Unknown error");
    EXPECT_EQ(installerErrorText(0), "The action completed successfully.");
}
