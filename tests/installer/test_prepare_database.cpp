// PrepareDatabase on a copy of the built template: every part's rows read back from the
// completed package, and the failures that must leave it uncommitted.
#include "FileVersion.h"
#include "PrepareDatabase.h"

#include "PackageTestSupport.h"

#include <QRegularExpression>

using namespace kvdsetup;
using kvdsetuptest::PackageFixture;

// This test program carries a version note, so the reader has a real ELF file to find it in.
KVDSETUP_VERSION_NOTE("7.8.9.10", "1031");

// Results are "short|long"; as the cases show, a name of 13 or more characters, blanks included,
// becomes its first seven non-blank characters, a tilde and its last four non-blank ones, so "Very
// long name.doc" gives "Verylon" + "~" + ".doc", while a shorter name only loses its blanks in the
// short part.
TEST(ShortLongName, ThirteenCharacterRule) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"a.txt", "a.txt|a.txt"},
        {"Very long name.doc", "Verylon~.doc|Very long name.doc"},
        {"twelve_c.txt", "twelve_c.txt|twelve_c.txt"},       // 12: kept
        {"thirteen_.txt", "thirtee~.txt|thirteen_.txt"},     // 13: shortened
        {"my file.txt", "myfile.txt|my file.txt"},           // blanks leave the short name
        {"a b c d e f g h", "abcdefg~efgh|a b c d e f g h"}, // counted before the blanks go
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortLongName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.name;
}

// The test program's own executable carries the note declared above and is read through
// /proc/self/exe; a file with just the ELF magic and a missing file both give an empty version.
TEST(FileVersionNote, ReadFromElfOrNothing) {
    const FileVersion own = readFileVersion(QStringLiteral("/proc/self/exe"));
    EXPECT_EQ(own.version, "7.8.9.10");
    EXPECT_EQ(own.language, "1031");

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("a.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \x7f because the hex escape would otherwise swallow the following
    // E and F as further hex digits.
    f.write("\x7f"
            "ELF garbage that is no header");
    f.close();
    EXPECT_TRUE(readFileVersion(text).version.isEmpty());
    EXPECT_TRUE(readFileVersion(dir.filePath(QStringLiteral("missing"))).version.isEmpty());
}

// One file in Data/Sub yields key F_0001, component C_0001 and one Directory row per folder piece,
// each parented by the one before and the first by TARGETDIR; the component sits in the deepest
// one.
TEST_F(PackageFixture, FirstDataFileGetsKeysChainAndSequenceOne) {
    addFile(QStringLiteral("Data/Sub/a.txt"), "12345");
    ASSERT_TRUE(prepare());
    // Size 5 is the byte count of "12345" and the last column is the sequence, which also becomes
    // the media's LastSequence.
    EXPECT_EQ(rows("select * from `File`"), QStringList{"F_0001|C_0001|a.txt|a.txt|5|||1024|1"});
    EXPECT_EQ(rows("select `Component`, `Directory_`, `Attributes`, `Condition`, `KeyPath` "
                   "from `Component` where `Component`='C_0001'"),
              QStringList{"C_0001|C_0001_1|0||F_0001"});
    // The component id is a fresh braced upper-case GUID, so only its form is checked.
    EXPECT_TRUE(one("select `ComponentId` from `Component` where `Component`='C_0001'")
                    .contains(QRegularExpression("^\\{[0-9A-F-]{36}\\}$")));
    EXPECT_EQ(rows("select * from `Directory` where `Directory` like 'C_%' order by 1"),
              (QStringList{"C_0001_0|TARGETDIR|Data", "C_0001_1|C_0001_0|Sub"}));
    EXPECT_EQ(rows("select * from `CreateFolder` order by 1"),
              (QStringList{"C_0001_0|C_0001", "C_0001_1|C_0001"}));
    EXPECT_EQ(rows("select * from `FeatureComponents` where `Component_`='C_0001'"),
              QStringList{"AlwaysInstall|C_0001"});
    EXPECT_EQ(one("select `LastSequence` from `Media`"), "1");
    // The logged package path uses backslashes while the copied file keeps its slash path below
    // the temporary folder.
    EXPECT_TRUE(log().contains("insertFileIntoDB: cName='a.txt', cPath='Data\\Sub', cFile='" +
                               tempFolder() + "Data/Sub/a.txt'"));
    EXPECT_TRUE(log().contains("Set files info successfully"));
}

// Values holding quotes and SQL text come back exactly as given and the File row is still there;
// the version and the product and upgrade codes come from the fixture's info.
TEST_F(PackageFixture, GeneralDataMenuUpgradeAndPackageCode) {
    info.ProductName = QStringLiteral("Joe's Tools");
    info.Manufacturer = QStringLiteral("Maker'); drop table `File`; --");
    info.ProductLanguage = 1031;
    info.MenuFolder = QStringLiteral("\"Maker|Tools\" ;old");
    info.DefaultDestination = QStringLiteral("[ProgramFilesFolder]\\Joe's\\[ProductName]");
    addFile(QStringLiteral("Data/a'b.txt"));
    ASSERT_TRUE(prepare());
    EXPECT_EQ(
        rows("select * from `Property` where `Property` in ('ProductName', "
             "'ProductVersion', 'ProductCode', 'UpgradeCode', 'ARPCONTACT', "
             "'ProductLanguage', 'Manufacturer') order by 1"),
        (QStringList{"ARPCONTACT|service", "Manufacturer|Maker'); drop table `File`; --",
                     "ProductCode|{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", "ProductLanguage|1031",
                     "ProductName|Joe's Tools", "ProductVersion|1.34.0",
                     "UpgradeCode|{99999999-8888-7777-6666-555555555555}"}));
    // The menu value loses its quotes, is cut at the semicolon and split at the bar into two
    // folder levels.
    EXPECT_EQ(rows("select * from `Directory` where `Directory` like 'MyProgramMenu%' order by 1"),
              (QStringList{"MyProgramMenuFolder|ProgramMenuFolder|Maker",
                           "MyProgramMenuSubFolder1|MyProgramMenuFolder|Tools"}));
    // DefaultDestination becomes the target of the DIRCA_TARGETDIR action unchanged.
    EXPECT_EQ(one("select `Target` from `CustomAction` where `Action`='DIRCA_TARGETDIR'"),
              "[ProgramFilesFolder]\\Joe's\\[ProductName]");
    // Two Upgrade rows are made from the upgrade code and the product version: one starting at
    // that version with no upper bound, and one for versions from 0.0.1 up to it.
    EXPECT_EQ(rows("select * from `Upgrade` order by `Attributes`"),
              (QStringList{"{99999999-8888-7777-6666-555555555555}|1.34.0|||2||NEWPRODUCTFOUND",
                           "{99999999-8888-7777-6666-555555555555}|0.0.1|1.34.0||256||"
                           "UPGRADEFOUND"}));
    EXPECT_EQ(one("select `FileName` from `File`"), "a'b.txt|a'b.txt");
    // The fixture's package code lands in summary property 9.
    EXPECT_EQ(one("select `Value` from `_SummaryInformation` where `PropertyId`=9"),
              info.PackageCode);
    EXPECT_TRUE(log().contains("Set property data successfully"));
}

// Each bar-separated piece adds a level whose parent is the previous one, named
// MyProgramMenuSubFolder1, 2 and so on; a semicolon ends the value and trailing blanks and tabs
// are trimmed.
TEST_F(PackageFixture, MenuFolderLevelsFromTheValue) {
    const struct {
        const char* menu;
        QStringList rows;
    } cases[] = {
        {"Maker|Tools;old",
         {"MyProgramMenuFolder|ProgramMenuFolder|Maker",
          "MyProgramMenuSubFolder1|MyProgramMenuFolder|Tools"}},
        {"A|B|C",
         {"MyProgramMenuFolder|ProgramMenuFolder|A",
          "MyProgramMenuSubFolder1|MyProgramMenuFolder|B",
          "MyProgramMenuSubFolder2|MyProgramMenuSubFolder1|C"}},
        {"Maker \t", {"MyProgramMenuFolder|ProgramMenuFolder|Maker"}},
    };
    // Each case starts from a fresh copy of the built template made writable for the owner, since
    // a successful prepare commits into the package.
    for (const auto& c : cases) {
        QFile::remove(package());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVD_BIN_DIR "/Setup.dat"), package()));
        QFile::setPermissions(package(), QFile::ReadOwner | QFile::WriteOwner);
        info.MenuFolder = QString::fromUtf8(c.menu);
        ASSERT_TRUE(prepare()) << c.menu;
        EXPECT_EQ(rows("select * from `Directory` where `Directory` like 'MyProgramMenu%' "
                       "order by 1"),
                  c.rows)
            << c.menu;
    }
}

// Only folders named in the list passed to prepare are taken, so Manuals stays out; the System
// Folder file comes first with sequence 1 and SF_/SC_ keys in SystemFolder, and the expected rows
// then run Data, Dev, Eip and bin, each file's number giving both its sequence and its key.
TEST_F(PackageFixture, FilesInCollectionOrderWithSystemFolderFirst) {
    addFile(QStringLiteral("bin/KVD-Manager"), "program");
    addFile(QStringLiteral("Eip/e.txt"));
    addFile(QStringLiteral("Dev/d.txt"));
    addFile(QStringLiteral("Data/b.txt"));
    addFile(QStringLiteral("Data/A/z.txt"));
    addFile(QStringLiteral("Manuals/not-copied.txt")); // no recorded copy: stays out
    addFile(QStringLiteral("System Folder/sys.dll"), "library");
    ASSERT_TRUE(prepare({"bin", "Eip", "Dev", "Data"}));
    EXPECT_EQ(rows("select `File`, `FileName`, `Sequence` from `File` order by `Sequence`"),
              (QStringList{"SF_0001|sys.dll|sys.dll|1", "F_0002|z.txt|z.txt|2",
                           "F_0003|b.txt|b.txt|3", "F_0004|d.txt|d.txt|4", "F_0005|e.txt|e.txt|5",
                           "F_0006|KVD-Manager|KVD-Manager|6"}));
    EXPECT_EQ(rows("select `Component`, `Directory_`, `KeyPath` from `Component` where "
                   "`Component` like 'SC_%'"),
              QStringList{"SC_0001|SystemFolder|SF_0001"});
    EXPECT_EQ(rows("select * from `Directory` where `Directory` like 'C_0002_%' order by 1"),
              (QStringList{"C_0002_0|TARGETDIR|Data", "C_0002_1|C_0002_0|A"}));
    // The system component gets no CreateFolder row, unlike data components.
    EXPECT_EQ(one("select count(*) from `CreateFolder` where `Component_`='SC_0001'"), "0");
    // LastSequence follows the highest sequence, 6 for six files.
    EXPECT_EQ(one("select `LastSequence` from `Media`"), "6");
    EXPECT_TRUE(log().contains("insertSys32FileIntoDB: cName='sys.dll', cPath='System Folder', "
                               "cFile='" +
                               tempFolder() + "System Folder/sys.dll'"));
}

// Two template rows with sequences 40 and 7 are inserted first; the new file then gets sequence 7
// and key F_0007, so numbering neither starts at 1 nor follows the highest value.
TEST_F(PackageFixture, SequenceStartsAtTheTemplatesFirstFile) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(package()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "insert into `File` values ('Kept', 'DEF_COMPONENT', "
                               "'kept.txt|kept.txt', 1, NULL, NULL, 0, 40);"
                               "insert into `File` values ('Kept2', 'DEF_COMPONENT', "
                               "'k2.txt|k2.txt', 1, NULL, NULL, 0, 7);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    addFile(QStringLiteral("Data/a.txt"));
    ASSERT_TRUE(prepare());
    EXPECT_EQ(one("select `File` || ':' || `Sequence` from `File` where `FileName`='a.txt|a.txt'"),
              "F_0007:7");
}

// Both Tool.exe files get the same short and long name, and the shortcut for App\Tool.exe still
// binds to C_0001, the Data copy, so the lookup goes by file name alone and takes the first match.
TEST_F(PackageFixture, SameNameSharesShortLongNameAndFirstMatchWins) {
    addFile(QStringLiteral("Data/x/Tool.exe"), "first");
    addFile(QStringLiteral("App/Tool.exe"), "second");
    setupInf = "[SHORTCUTS]\n"
               "App\\Tool.exe = %DesktopFolder%, Tool\n"
               "[EXTENSIONS]\n"
               "tl = Tool.exe\n";
    ASSERT_TRUE(prepare({"Data", "App"}));
    EXPECT_EQ(rows("select `File`, `FileName` from `File` order by 1"),
              (QStringList{"F_0001|Tool.exe|Tool.exe", "F_0002|Tool.exe|Tool.exe"}));
    EXPECT_EQ(one("select `Component_` from `Shortcut`"), "C_0001");
    EXPECT_EQ(one("select distinct `Component_` from `Registry`"), "C_0001");
}

// Shortcuts are keyed S0 to S3 in line order; the folder is mapped onto the MenuFolder levels, so
// \Tools gives MyProgramMenuSubFolder1 while the unknown \Nowhere falls back to
// MyProgramMenuFolder.
TEST_F(PackageFixture, ShortcutsWithMenuFoldersIconsAndTargets) {
    info.MenuFolder = QStringLiteral("Maker|Tools");
    addFile(QStringLiteral("bin/Viewer.exe"), "viewer-bytes");
    addFile(QStringLiteral("bin/Help.html"), "help");
    setupInf = "[SHORTCUTS]\n"
               "bin\\Viewer.exe = %ProgramMenuFolder%\\Tools, \"Viewer of Maker\"\n"
               "bin\\Viewer.exe = %DesktopFolder%\n"
               "Help.html = %ProgramMenuFolder%, sub\\Handbook\n"
               "bin\\Help.html = %ProgramMenuFolder%\\Nowhere\n";
    ASSERT_TRUE(prepare());
    // A quoted name gives the long name and a short one by the 13-character rule, a missing name
    // takes the file's, and of sub\Handbook only the last piece is used; the target keeps the path
    // as written in the line, and the component is found by file name.
    EXPECT_EQ(
        rows("select * from `Shortcut` order by 1"),
        (QStringList{"S0|MyProgramMenuSubFolder1|Viewero~aker|Viewer of Maker|C_0002|"
                     "[TARGETDIR]bin\\Viewer.exe|||0|ICON0|0|1|C_0002_0",
                     "S1|DesktopFolder|Viewer.exe|Viewer.exe|C_0002|"
                     "[TARGETDIR]bin\\Viewer.exe|||0|ICON0|0|1|C_0002_0",
                     "S2|MyProgramMenuFolder|Handbook|Handbook|C_0001|[TARGETDIR]Help.html|||0|"
                     "ICON1|0|1|C_0001_0",
                     "S3|MyProgramMenuFolder|Help.html|Help.html|C_0001|"
                     "[TARGETDIR]bin\\Help.html|||0|ICON1|0|1|C_0001_0"}));
    // Each target file gets one icon holding its bytes, shared by its shortcuts: ICON0 for
    // Viewer.exe and ICON1 for Help.html.
    EXPECT_EQ(
        rows("select `Name`, hex(`Data`) from `Icon` order by 1"),
        (QStringList{"ICON0|" + QString::fromLatin1(QByteArray("viewer-bytes").toHex().toUpper()),
                     "ICON1|" + QString::fromLatin1(QByteArray("help").toHex().toUpper())}));
    EXPECT_TRUE(log().contains("Set shortkeys data successfully"));
}

TEST_F(PackageFixture, RegisteredAndUserProgramsGetActionsAndSequences) {
    addFile(QStringLiteral("bin/Kilnet.dll"));
    addFile(QStringLiteral("bin/Tool.exe"));
    setupInf = "[OLE]\n"
               "Kilnet.dll\n"
               "[USER_ACTION_START]\n"
               "Tool.exe = \"--register\" | --unregister\n";
    ASSERT_TRUE(prepare());
    // Registered programs run regsvr32 with /s to install and /u /s to remove; for user programs
    // the part before the bar is the install argument and the part after it the removal one, with
    // surrounding quotes dropped.
    EXPECT_EQ(rows("select * from `CustomAction` where `Type`=3170 order by 1"),
              (QStringList{"CA_INST_C_0001|3170|C_0001_0|\"[SystemFolder]regsvr32.exe\" /s "
                           "Kilnet.dll",
                           "CA_INST_C_0002|3170|C_0002_0|[C_0002_0]Tool.exe --register",
                           "CA_UNINST_C_0001|3170|C_0001_0|\"[SystemFolder]regsvr32.exe\" /u /s "
                           "Kilnet.dll",
                           "CA_UNINST_C_0002|3170|C_0002_0|[C_0002_0]Tool.exe --unregister"}));
    // Each action gets two consecutive numbers, the odd one in the admin table and the even one in
    // the install table; removals are numbered from 2201 and installs from 5601 in component
    // order, each with a condition on its component's state.
    for (const char* table : {"AdminExecuteSequence", "InstallExecuteSequence"}) {
        const bool admin = QLatin1String(table) == QLatin1String("AdminExecuteSequence");
        EXPECT_EQ(
            rows(QStringLiteral("select * from `%1` where `Action` like 'CA_%' order by 3")
                     .arg(QLatin1String(table))),
            (QStringList{QStringLiteral("CA_UNINST_C_0001|$C_0001=2|%1").arg(admin ? 2201 : 2202),
                         QStringLiteral("CA_UNINST_C_0002|$C_0002=2|%1").arg(admin ? 2203 : 2204),
                         QStringLiteral("CA_INST_C_0001|$C_0001>2|%1").arg(admin ? 5601 : 5602),
                         QStringLiteral("CA_INST_C_0002|$C_0002>2|%1").arg(admin ? 5603 : 5604)}))
            << table;
    }
    EXPECT_TRUE(log().contains("Set OLE data successfully"));
    EXPECT_TRUE(log().contains("Set user action start info successfully"));
}

TEST_F(PackageFixture, UserProgramWithoutUninstallAndMissingSection) {
    addFile(QStringLiteral("bin/Tool.exe"));
    // Without a bar there is no removal action, only the install one in both tables.
    setupInf = "[USER_ACTION_START]\nTool.exe = /quiet\n";
    ASSERT_TRUE(prepare());
    EXPECT_EQ(rows("select `Action`, `Target` from `CustomAction` where `Type`=3170"),
              QStringList{"CA_INST_C_0001|[C_0001_0]Tool.exe /quiet"});
    EXPECT_EQ(rows("select `Action`, `Sequence` from `AdminExecuteSequence` where `Action` like "
                   "'CA_%' union all select `Action`, `Sequence` from `InstallExecuteSequence` "
                   "where `Action` like 'CA_%'"),
              (QStringList{"CA_INST_C_0001|5601", "CA_INST_C_0001|5602"}));

    // A fresh template copy, since the first prepare committed its rows.
    QFile::remove(package());
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVD_BIN_DIR "/Setup.dat"), package()));
    QFile::setPermissions(package(), QFile::ReadOwner | QFile::WriteOwner);
    setupInf.clear();
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(log().contains("Section USER_ACTION_START is empty"));
    EXPECT_EQ(one("select count(*) from `CustomAction` where `Type`=3170"), "0");
}

TEST_F(PackageFixture, ExtensionRegistersTenRowsAndTheDocumentType) {
    addFile(QStringLiteral("bin/Viewer.exe"));
    addFile(QStringLiteral("bin/Other.exe"));
    // The qf8 line has no blanks around the equals sign and is still taken.
    setupInf = "[EXTENSIONS]\nqf7 = Viewer.exe\nqf8=Other.exe\n";
    ASSERT_TRUE(prepare());
    // Each document type is the program's base name followed by .Document, in line order.
    EXPECT_EQ(documentTypes, (QStringList{"Viewer.Document", "Other.Document"}));
    // Sorted by the number after R_1_ so that R_1_10 follows R_1_9; R_1 belongs to the first
    // extension line, and its ten rows go to Viewer.exe's component C_0002, Other.exe having
    // C_0001.
    EXPECT_EQ(rows("select * from `Registry` where `Registry` like 'R_1_%' order by "
                   "cast(substr(`Registry`, 5) as integer)"),
              (QStringList{
                  "R_1_1|0|Viewer.Document|*||C_0002",
                  "R_1_2|0|Viewer.Document\\DefaultIcon|*||C_0002",
                  "R_1_3|0|Viewer.Document\\DefaultIcon||[C_0002_0]Viewer.exe,0|C_0002",
                  "R_1_4|0|Viewer.Document\\shell\\open\\command|*||C_0002",
                  "R_1_5|0|Viewer.Document\\shell\\open\\command||[C_0002_0]Viewer.exe \"%1\"|"
                  "C_0002",
                  "R_1_6|0|Viewer.Document\\shell\\open\\ddeexec|*||C_0002",
                  "R_1_7|0|Viewer.Document\\shell\\open\\ddeexec||[open(\"%1\")]|C_0002",
                  "R_1_8|0|.qf7|*||C_0002",
                  "R_1_9|0|.qf7||Viewer.Document|C_0002",
                  "R_1_10|0|.qf7\\ShellNew|NullFile||C_0002",
              }));
    EXPECT_EQ(one("select count(*) from `Registry` where `Registry` like 'R_2_%' and "
                  "`Component_`='C_0001'"),
              "10");
    EXPECT_TRUE(log().contains("Set file extensions successfully"));
}

TEST_F(PackageFixture, IniEntriesWithFolderNames) {
    addFile(QStringLiteral("bin/a.txt"));
    setupInf = "[INIFILE]\n"
               "kvd.ini = %ProgramMenuFolder%|Main|Path|[TARGETDIR]|0\n"
               "kvd.ini = %DesktopFolder%|S|K|V|1\n"
               "sys.ini = %system32%|S|K|it's|2\n"
               "win.ini = %WindowsFolder%|S|K||3\n"
               "own.ini = %WindowsFolder%\\sub|S|K|V|4|extra\n";
    ASSERT_TRUE(prepare());
    // Folder names map to directory keys, %system32% to SystemFolder and %ProgramMenuFolder% to
    // MyProgramMenuFolder; a folder with a path behind it stays as written, a sixth piece is
    // dropped, and each entry goes to DEF_COMPONENT with keys I_0 upward in line order.
    EXPECT_EQ(rows("select * from `IniFile` order by 1"),
              (QStringList{"I_0|kvd.ini|MyProgramMenuFolder|Main|Path|[TARGETDIR]|0|DEF_COMPONENT",
                           "I_1|kvd.ini|DesktopFolder|S|K|V|1|DEF_COMPONENT",
                           "I_2|sys.ini|SystemFolder|S|K|it's|2|DEF_COMPONENT",
                           "I_3|win.ini|WindowsFolder|S|K||3|DEF_COMPONENT",
                           "I_4|own.ini|%WindowsFolder%\\sub|S|K|V|4|DEF_COMPONENT"}));
    EXPECT_TRUE(log().contains("Set inifiles data successfully"));
}

TEST_F(PackageFixture, DifferentDestinationMovesTheComponent) {
    addFile(QStringLiteral("Data/Sub/a.txt"), "moved");
    addFile(QStringLiteral("Data/b.txt"));
    addFile(QStringLiteral("Data/c.txt"));
    setupInf = "[DIFFERENT_DESTINATION]\n"
               "b.txt =\n"
               "a.txt = %system32%\\drivers\n"
               "a.txt = Other\n"
               "C.txt = Ignored\n";
    // A missing destination is logged but does not fail prepare; of the two a.txt lines only the
    // first takes effect, as the single directory row below shows.
    ASSERT_TRUE(prepare());
    // Collected in name order: b.txt C_0001, c.txt C_0002, Sub/a.txt C_0003.
    // a.txt: the destination's chain replaces the first one, below the system folder.
    EXPECT_EQ(one("select `Directory_` from `Component` where `Component`='C_0003'"), "C_0003_1");
    EXPECT_EQ(rows("select * from `Directory` where `Directory` like 'C_0003_%'"),
              QStringList{"C_0003_1|SystemFolder|drivers"});
    EXPECT_EQ(rows("select * from `CreateFolder` where `Component_`='C_0003'"),
              QStringList{"C_0003_1|C_0003"});
    // The file is copied into a temporary subfolder named after its new directory key.
    QFile copy(tempFolder() + "C_0003_1/a.txt");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "moved");
    EXPECT_TRUE(
        log().contains("New destination path in this line: \"a.txt = %system32%\\drivers\""));
    EXPECT_TRUE(log().contains("cDestDirectory: \"C_0003_1\" cComponentKey: \"C_0003\""));
    // b.txt: a line without a destination keeps the file where it was.
    EXPECT_EQ(one("select `Directory_` from `Component` where `Component`='C_0001'"), "C_0001_0");
    EXPECT_TRUE(log().contains("ERROR: Missing destination path in this line: \"b.txt =\""));
    // c.txt: names compare with case.
    EXPECT_EQ(one("select `Directory_` from `Component` where `Component`='C_0002'"), "C_0002_0");
}

// Each case must fail prepare, end the log with its lines, and leave the Property rows, the File
// rows and the package code as the template had them.
TEST_F(PackageFixture, SectionErrorsFailWithTheirLineAndCommitNothing) {
    struct Case {
        const char* name;
        const char* inf;
        QStringList lines; // expected at the end of the log
    };
    const Case cases[] = {
        {"shortcut without =",
         "[SHORTCUTS]\nViewer.exe\n",
         {"ERROR: Missing informations for shortcut \"Viewer.exe\"",
          "ERROR: Set shortcuts data failed"}},
        {"shortcut without location",
         "[SHORTCUTS]\nViewer.exe = \n",
         {"ERROR: Missing another informations for shortcut \"Viewer.exe =\"",
          "ERROR: Set shortcuts data failed"}},
        {"shortcut to an unknown folder",
         "[SHORTCUTS]\nViewer.exe = %StartupFolder%\n",
         {"ERROR: Unknown folder \"%StartupFolder%\" for component \"Viewer.exe\"",
          "ERROR: Set shortcuts data failed"}},
        {"shortcut to a file not in the package",
         "[SHORTCUTS]\nMissing.exe = %DesktopFolder%\n",
         {"ERROR: No component info for this file [Missing.exe] in the table Component_ found",
          "ERROR: Set shortcuts data failed"}},
        {"registered program not in the package",
         "[OLE]\nx'; drop table `File`; --.dll\n",
         {"ERROR: No component info for this file [x'; drop table `File`; --.dll] in the table "
          "Component found",
          "ERROR: Set COM data failed"}},
        {"user program not in the package",
         "[USER_ACTION_START]\nMissing.exe = /s\n",
         {"ERROR: No component info for this file [Missing.exe] in the table Component found",
          "ERROR: Set user action data failed"}},
        {"extension without =",
         "[EXTENSIONS]\nqf7\n",
         {"ERROR: No argument for this extenshion [qf7] in inifile",
          "ERROR: Set extension data failed"}},
        {"extension for a file not in the package",
         "[EXTENSIONS]\nqf7 = Missing.exe\n",
         {"ERROR: No component name for this file [Missing.exe] found in the table File",
          "ERROR: Set extension data failed"}},
        {"ini entry without =",
         "[INIFILE]\nkvd.ini\n",
         {"ERROR: No arguments in [kvd.ini] in inifile", "ERROR: Set inifile data failed"}},
        {"ini entry with four pieces",
         "[INIFILE]\nkvd.ini = a|b|c|d\n",
         {"ERROR: Too few arguments in [kvd.ini = a|b|c|d] in inifile",
          "ERROR: Set inifile data failed"}},
        {"program registered twice",
         "[OLE]\nViewer.exe\nViewer.exe\n",
         {"ERROR: Set COM data failed"}},
    };
    // One package serves every case because failures commit nothing; Viewer.exe is the only
    // collected file.
    addFile(QStringLiteral("bin/Viewer.exe"));
    // Taken before any prepare, as the reference the failed runs are compared against.
    const QStringList templateProperty = rows("select * from `Property` order by 1");
    for (const Case& c : cases) {
        QFile::remove(logPath());
        setupInf = QString::fromUtf8(c.inf);
        EXPECT_FALSE(prepare()) << c.name;
        const QStringList messages = log();
        // Makes sure the log is at least as long as the expected tail before that tail is cut off.
        ASSERT_GE(messages.size(), c.lines.size()) << c.name;
        EXPECT_EQ(messages.mid(messages.size() - c.lines.size()), c.lines) << c.name;
        // Nothing reached the file: the template's rows are as they were.
        EXPECT_EQ(rows("select * from `Property` order by 1"), templateProperty) << c.name;
        EXPECT_EQ(one("select count(*) from `File`"), "0") << c.name;
        EXPECT_EQ(one("select `Value` from `_SummaryInformation` where `PropertyId`=9"),
                  "{00000000-0000-0000-0000-000000000000}")
            << c.name;
    }
}

TEST_F(PackageFixture, BadTemplatesFailWithoutCommitting) {
    addFile(QStringLiteral("Data/a.txt"));
    // Missing.
    QFile::remove(package());
    // The message carries the system's error number, so only its start is compared.
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(log().last().startsWith("ERROR: Open file " + package() + " failed, ErrNr: "));
    EXPECT_FALSE(QFileInfo::exists(package())); // not created by the attempt

    // Not a database.
    QFile::remove(logPath());
    // The collected Setup.msi is filled with 4096 'x' bytes, so opening fails although a file is
    // there.
    addFile(QStringLiteral("Setup.msi"), QByteArray(4096, 'x'));
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(log().last().startsWith("ERROR: Open file " + package() + " failed, ErrNr: "));

    // A template without the Shortcut table: the files part succeeded, nothing is kept.
    QFile::remove(logPath());
    QFile::remove(package());
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVD_BIN_DIR "/Setup.dat"), package()));
    QFile::setPermissions(package(), QFile::ReadOwner | QFile::WriteOwner);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(package()).constData(), &db), SQLITE_OK);
        // Dropping the Shortcut table lets the files part succeed and the shortcut part fail when
        // it opens its view.
        ASSERT_EQ(sqlite3_exec(db, "drop table `Shortcut`", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    setupInf = "[SHORTCUTS]\na.txt = %DesktopFolder%\n";
    EXPECT_FALSE(prepare());
    const QStringList messages = log();
    EXPECT_TRUE(messages.contains("Set files info successfully"));
    ASSERT_GE(messages.size(), 2);
    EXPECT_TRUE(messages.at(messages.size() - 2).startsWith("ERROR: Open view "));
    EXPECT_EQ(messages.last(), "ERROR: Set shortcuts data failed");
    // The rows the successful files part wrote are gone, so they were not committed either.
    EXPECT_EQ(one("select count(*) from `File`"), "0");

    // Without the summary information the data is kept, but the step fails at the package code.
    QFile::remove(logPath());
    QFile::remove(package());
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVD_BIN_DIR "/Setup.dat"), package()));
    QFile::setPermissions(package(), QFile::ReadOwner | QFile::WriteOwner);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(package()).constData(), &db), SQLITE_OK);
        // Without _SummaryInformation the package code step fails last, logging setPackageCode's
        // error followed by the step's own.
        ASSERT_EQ(sqlite3_exec(db, "drop table `_SummaryInformation`", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    setupInf.clear();
    EXPECT_FALSE(prepare());
    const QStringList last = log().mid(log().size() - 2);
    ASSERT_EQ(last.size(), 2);
    EXPECT_TRUE(last.at(0).startsWith("ERROR: setPackageCode() failed (Err.No:"));
    EXPECT_EQ(last.at(1), "ERROR: Set package code failed");
}
