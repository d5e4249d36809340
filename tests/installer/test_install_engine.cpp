// The engine on its own: a package with programs to run, INI entries, a system-folder file and
// a different destination, installed from a completed package and removed with REMOVE=ALL;
// the registry layer's keys.
#include "InstallEngine.h"
#include "Registry.h"

#include "SequenceTestSupport.h"

using namespace kvdsetup;
using kvdsetuptest::SequenceFixture;

TEST_F(SequenceFixture, ProgramsIniEntriesAndSystemFilesComeAndGo) {
    // The fixture's run() installs the package, then a second InstallEngine on the same registry
    // database checks that a repeat install is refused and that REMOVE=ALL undoes each effect.
    // reg.sh appends one line per call to the marker file, so the file records the calls in order.
    const QString marker = dir.filePath("actions.txt");
    archive.push_back(
        {"bin/reg.sh", "#!/bin/sh\necho \"$@ in $(pwd)\" >> '" + marker.toUtf8() + "'\n", true});
    archive.push_back({"System Folder/shared.so", "shared"});
    archive.push_back({"bin/moved.txt", "moved"});
    // [USER_ACTION_START] gives reg.sh a quoted install argument and an unquoted removal argument.
    // [INIFILE] writes key Path in section Main of kvd.ini in the Windows folder, with TARGETDIR
    // as its value. [DIFFERENT_DESTINATION] sends moved.txt to Extra/Place below the installation.
    setupInf += "[USER_ACTION_START]\nreg.sh = \"/register\" | /unregister\n"
                "[OLE]\ntool\n"
                "[INIFILE]\nkvd.ini = %WindowsFolder%|Main|Path|[TARGETDIR]|0\n"
                "[DIFFERENT_DESTINATION]\nmoved.txt = Extra\\Place\n";
    makeMedium();
    ASSERT_EQ(run(), 0u);

    QFile actions(marker);
    ASSERT_TRUE(actions.open(QIODevice::ReadOnly));
    // One line only: the script ran once, with /register, in the installation's bin folder.
    // cleanPath drops the trailing separator that installed() ends with.
    EXPECT_EQ(actions.readAll(),
              "/register in " + QDir::cleanPath(installed() + "bin").toUtf8() + "\n");
    actions.close();
    QString path;
    QFile ini(root() + "Windows/kvd.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // [TARGETDIR] expands to installed() unchanged, so here the trailing separator stays.
    EXPECT_EQ(ini.readAll(), "[Main]\nPath=" + installed().toUtf8() + "\n");
    ini.close();
    // "System Folder" in the archive lands in System32 below the root, and %WindowsFolder% in
    // Windows.
    EXPECT_TRUE(QFileInfo::exists(root() + "System32/shared.so"));
    EXPECT_TRUE(QFileInfo::exists(installed() + "Extra/Place/moved.txt"));
    // The moved file exists only at its new destination, not also at its archive place.
    EXPECT_FALSE(QFileInfo::exists(installed() + "bin/moved.txt"));

    // A system file that was there before the product stays when the product goes.
    writeFile(root() + "System32/keep.so", "not ours");

    // A Registry opened on the same database file sees what the run wrote.
    Registry registry(root() + "registry.db");
    InstallEngine engine(SystemLocations::below(root()), registry);
    // LocalPackage names the cached copy of the package kept for the installed product, and
    // removal runs from it.
    const QString package = engine.productInfo(kvdsetuptest::kProductCode, "LocalPackage");
    ASSERT_FALSE(package.isEmpty());
    // Without a command line, a package whose product is already installed is refused.
    EXPECT_EQ(engine.installProduct(package), InstallEngine::kAlreadyInstalled);
    EXPECT_EQ(engine.installProduct(package, "REMOVE=ALL"), InstallEngine::kSuccess);
    EXPECT_EQ(engine.installProduct(package, "REMOVE=ALL"), InstallEngine::kBadPackage)
        << "the cached package went with the product";

    ASSERT_TRUE(actions.open(QIODevice::ReadOnly));
    // endsWith, because the file still begins with the /register line from the install.
    EXPECT_TRUE(actions.readAll().endsWith("/unregister in " +
                                           QDir::cleanPath(installed() + "bin").toUtf8() + "\n"));
    // Everything the product put below the root is gone, including shared.so, kvd.ini, the
    // installation and the cached package. Only the logs, the database and the system file that
    // was there before remain.
    EXPECT_EQ(filesBelow(root()),
              (QStringList{"Setup.LOG", "System32/keep.so", "install.log", "registry.db"}));
    // No product is left to enumerate, even at index 0.
    EXPECT_FALSE(engine.enumProducts(0).has_value());
    // No value of the product is left in the registry layer.
    for (const char* key : {".qf7", "tool.Document", "tool.Document\\shell\\open\\ddeexec"})
        EXPECT_NE(registry.openKey(Registry::ClassesRoot, key), Registry::kSuccess) << key;
    // The product's record below the uninstall key went with it, leaving no subkeys.
    EXPECT_EQ(registry.subKeys(Registry::LocalMachine, InstallEngine::kUninstallKey),
              QStringList());
}

// Each case pairs a package path and a command line with the code installProduct must return. A
// missing file and a file that is no package give kBadPackage, REMOVE without =ALL gives
// kInvalidCommandLine, and REMOVE=ALL on a readable package of an uninstalled product gives
// kUnknownProduct.
TEST_F(SequenceFixture, EngineRefusesWhatItCannotInstall) {
    Registry registry(root() + "registry.db");
    InstallEngine engine(SystemLocations::below(root()), registry);
    writeFile(dir.filePath("not-a-package"), "text");
    const struct {
        QString package;
        QString commandLine;
        unsigned result;
    } cases[] = {
        {dir.filePath("missing.msi"), "", InstallEngine::kBadPackage},
        {dir.filePath("not-a-package"), "", InstallEngine::kBadPackage},
        {QStringLiteral(KVD_BIN_DIR "/Setup.dat"), "REMOVE", InstallEngine::kInvalidCommandLine},
        // The template's product was never installed.
        {QStringLiteral(KVD_BIN_DIR "/Setup.dat"), "REMOVE=ALL", InstallEngine::kUnknownProduct},
    };
    // The streamed path and command line name the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(engine.installProduct(c.package, c.commandLine), c.result)
            << c.package.toStdString() << " " << c.commandLine.toStdString();
}

// Keys are stored in a database file. Key paths are separated by backslashes, and paths and value
// names match regardless of case.
TEST(RegistryLayer, KeysValuesAndCase) {
    QTemporaryDir dir;
    Registry r(dir.filePath("reg.db"));
    EXPECT_EQ(r.openKey(Registry::LocalMachine, "A"), Registry::kNotFound);
    // setValue returns 0 on success and creates the missing keys above Sub.
    EXPECT_EQ(r.setValue(Registry::LocalMachine, "Soft\\My_Key\\Sub", "Name", "v"), 0);
    // An empty value name stands for the key's default value.
    EXPECT_EQ(r.setValue(Registry::LocalMachine, "Soft\\MyXKey", "", "default"), 0);
    EXPECT_EQ(r.value(Registry::LocalMachine, "soft\\my_key\\SUB", "name"), "v");
    // subKeys lists only direct children, spelled as they were created.
    EXPECT_EQ(r.subKeys(Registry::LocalMachine, "Soft"), (QStringList{"My_Key", "MyXKey"}));
    int error = 0;
    // LocalMachine and ClassesRoot are separate trees: the same path under ClassesRoot yields
    // nothing and reports kNotFound through the optional error pointer.
    EXPECT_FALSE(r.value(Registry::ClassesRoot, "Soft\\My_Key\\Sub", "Name", &error));
    EXPECT_EQ(error, Registry::kNotFound);
    // Removing a key takes its keys below, not a neighbour that "_" would match as a pattern.
    EXPECT_EQ(r.deleteKey(Registry::LocalMachine, "SOFT\\my_key"), 0);
    // The subkey Sub went with My_Key.
    EXPECT_EQ(r.openKey(Registry::LocalMachine, "Soft\\My_Key\\Sub"), Registry::kNotFound);
    // MyXKey and its default value are untouched.
    EXPECT_EQ(r.value(Registry::LocalMachine, "Soft\\MyXKey", ""), "default");

    // This path lies below reg.db, which is already a file, so the database cannot be made and
    // writes return kAccessDenied.
    Registry unusable(dir.filePath("reg.db/below-a-file"));
    EXPECT_EQ(unusable.setValue(Registry::LocalMachine, "A", "B", "C"), Registry::kAccessDenied);
}
