// [GENERAL] of Setup.inf with its defaults and messages, the debug flag, and the update-state
// file from the command line.
#include "GeneralInfo.h"
#include "SetupIni.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kvdsetup;

namespace {

class GeneralInfoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The trailing slash matters: the expected messages join folder() directly with "setup" and
    // "update.ini".
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QString iniPath() const { return folder() + QStringLiteral("Setup.inf"); }
    QString logPath() const { return dir.filePath(QStringLiteral("Setup.LOG")); }

    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(folder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeIni(const QByteArray& text) { writeFile(QStringLiteral("Setup.inf"), text); }

    // Reads with the program path (and `args`) as command line; returns the log's messages.
    QStringList read(GeneralInfo& info, const QStringList& args = {}) {
        QFile::remove(logPath());
        InstallLog log(logPath());
        GeneralInfoSources sources;
        sources.setupFolder = folder();
        sources.commandLine = commandLineOf(QStringList{folder() + QStringLiteral("setup")} + args);
        sources.makeGuid = [] { return QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000ABCD}"); };
        readGeneralInfo(info, sources, log);
        return kvdsetuptest::logMessages(logPath());
    }
};

} // namespace

TEST_F(GeneralInfoTest, EmptySectionGivesEveryDefaultWithItsMessage) {
    writeIni("[GENERAL]\n");
    GeneralInfo info;
    const QStringList messages = read(info);
    const QString ini = iniPath();
    // The first 14 messages in order: one for each defaulted key, the debug line, the destination,
    // menu and error-message defaults, then the command line and the update-state search.
    const QString expected[] = {
        "Missing key \"ProductName\" in " + ini + " file, set default value: \"Product\"",
        "Missing key \"PackageCode\" in " + ini +
            " file, set new value: \"{0A1B2C3D-0000-4000-8000-00000000ABCD}\"",
        "Missing key \"ProductCode\" in " + ini +
            " file, set default value: \"{4B7E2F90-16C3-4D58-9E21-7FA3C05B8D64}\"",
        "Missing key \"UpgradeCode\" in " + ini +
            " file, set default value: \"{8D31C6A2-5F07-4e93-B4C8-2E96D1A07F35}\"",
        "Missing key \"ProductVersion\" in " + ini + " file, set default value: \"1.0.0\"",
        "Missing key \"Manufacturer\" in " + ini + " file, set default value: \"Manufacturer\"",
        "Missing key \"ARPCONTACT\" in " + ini + " file, set default value: \"Manufacturer\"",
        "Missing key \"ProductLanguage\" in " + ini + " file, set default value: \"1033\"",
        "Set debug = false",
        "Missing key \"DefaultDestination\" in " + ini +
            " file, set default destination folder: [ProgramFilesFolder]\\[ProductName] ",
        "Missing key \"MenuFolder\" in " + ini +
            " file, set default destination folder: Manufacturer ",
        "Missing key \"InstallErrorMessage\" in " + ini + " file, set default error message",
        "Commandline args:" + folder() + "setup",
        "No valid FtpDataIniFile in command line found, search file in original setup folder: " +
            folder(),
    };
    // Guarantees that indices 14 to 17 exist before they are read below.
    ASSERT_GE(messages.size(), int(std::size(expected)) + 4);
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_EQ(messages[i], expected[i]) << i;
    // Only the prefix is compared, because the trailing ret= value is not fixed by this test.
    EXPECT_TRUE(messages[14].startsWith("ERROR: Invalid default FtpDataIniFile: " + folder() +
                                        "update.ini, ret="));
    EXPECT_EQ(messages[15], "ERROR: No FtpDataIniFile found -> no info for an successfull "
                            "update state will be writed");
    // The stored UpgradeCode is upper-cased ("4E93") even though the missing-key message shows the
    // default as "4e93". The line has no PackageCode, and FtpDataIniFile is empty because
    // update.ini is absent.
    EXPECT_EQ(messages[16],
              "Init data: ProductName=\"Product\", "
              "ProductCode=\"{4B7E2F90-16C3-4D58-9E21-7FA3C05B8D64}\", "
              "UpgradeCode=\"{8D31C6A2-5F07-4E93-B4C8-2E96D1A07F35}\", ProductVersion=\"1.0.0\", "
              "Manufacturer=\"Manufacturer\", ARPCONTACT=\"Manufacturer\", "
              "ProductLanguage=\"1033\", Debug=\"0\", "
              "DefaultDestination=\"[ProgramFilesFolder]\\[ProductName]\", "
              "MenuFolder=\"Manufacturer\", FtpDataIniFile=");
    EXPECT_EQ(messages[17], "Get general infos from inifile successfully");
    EXPECT_EQ(messages.size(), 18);

    // AdminMode defaults to 1 without any message in the list above.
    EXPECT_EQ(info.AdminMode, 1);
    EXPECT_EQ(info.UpgradeCode, "{8D31C6A2-5F07-4E93-B4C8-2E96D1A07F35}");
    EXPECT_EQ(info.MenuFolder, "Manufacturer");
    EXPECT_EQ(info.InstallErrorMessage,
              "A problem has occured.\n\nInstalling failed.\n\nPlease contact your administrator.");
    EXPECT_FALSE(info.Debug);
    EXPECT_TRUE(info.FTDISetupx86.isEmpty());
    EXPECT_TRUE(info.FTDISetupx64.isEmpty());
}

// The file uses CRLF line ends and a lowercase section name; the quotes around ProductName are
// removed, and the three codes are stored upper-cased.
TEST_F(GeneralInfoTest, GivenValuesAreTakenAndCodesUpperCased) {
    writeIni("[general]\r\n"
             "adminmode=0\r\n"
             "ProductName = \"Joe's Tools\"\r\n"
             "PackageCode={aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}\r\n"
             "ProductCode={4b7e2f90-16c3-4d58-9e21-7fa3c05b8d65}\r\n"
             "UpgradeCode={8d31c6a2-5f07-4e93-b4c8-2e96d1a07f36}\r\n"
             "FTDISetupx86=Drivers\\x86\\setup.exe\r\n"
             "FTDISetupx64=Drivers\\x64\\setup.exe\r\n"
             "ProductVersion=1.34.0\r\n"
             "Manufacturer=Maker's\r\n"
             "ARPCONTACT=service@example.com\r\n"
             "ProductLanguage=1031\r\n"
             "Debug=1\r\n"
             "DefaultDestination=[ProgramFilesFolder]\\Maker\\[ProductName]\r\n"
             "MenuFolder=Maker|Tools;old\r\n"
             "InstallErrorMessage=It failed.\r\n");
    GeneralInfo info;
    const QStringList messages = read(info);
    for (const QString& m : messages)
        EXPECT_FALSE(m.startsWith(QLatin1String("Missing key"))) << m.toStdString();
    // Debug=1 gives true, so the "Set debug = false" message must not appear.
    EXPECT_FALSE(messages.contains(QStringLiteral("Set debug = false")));
    EXPECT_EQ(info.AdminMode, 0);
    EXPECT_EQ(info.ProductName, "Joe's Tools");
    EXPECT_EQ(info.PackageCode, "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    EXPECT_EQ(info.ProductCode, "{4B7E2F90-16C3-4D58-9E21-7FA3C05B8D65}");
    EXPECT_EQ(info.UpgradeCode, "{8D31C6A2-5F07-4E93-B4C8-2E96D1A07F36}");
    EXPECT_EQ(info.FTDISetupx64, "Drivers\\x64\\setup.exe");
    EXPECT_EQ(info.ProductVersion, "1.34.0");
    EXPECT_EQ(info.Manufacturer, "Maker's");
    EXPECT_EQ(info.ProductLanguage, 1031);
    EXPECT_TRUE(info.Debug);
    EXPECT_EQ(info.DefaultDestination, "[ProgramFilesFolder]\\Maker\\[ProductName]");
    // The | and ; characters are kept as given.
    EXPECT_EQ(info.MenuFolder, "Maker|Tools;old");
    EXPECT_EQ(info.InstallErrorMessage, "It failed.");
}

TEST_F(GeneralInfoTest, DebugFlagOffOnlyForThreeExactTexts) {
    struct Case {
        const char* line; // nullptr: no key
        bool debug;
    };
    // The comparison is case-sensitive: "false" turns debug off but "FALSE" and "False" turn it
    // on. "0" turns it off but "00" turns it on, and a missing key, an empty value or "unknown"
    // turn it off.
    const Case cases[] = {
        {nullptr, false},       {"Debug=", false},     {"Debug=unknown", false}, {"Debug=0", false},
        {"Debug=false", false}, {"Debug=FALSE", true}, {"Debug=False", true},    {"Debug=1", true},
        {"Debug=no", true},     {"Debug=00", true},
    };
    for (const Case& c : cases) {
        // A nullptr case writes the section followed by an empty line, so the key is absent.
        writeIni(QByteArray("[GENERAL]\n") + (c.line ? c.line : "") + "\n");
        GeneralInfo info;
        const QStringList messages = read(info);
        EXPECT_EQ(info.Debug, c.debug) << (c.line ? c.line : "(none)");
        // The message appears exactly when debug ends up false.
        EXPECT_EQ(messages.contains(QStringLiteral("Set debug = false")), !c.debug)
            << (c.line ? c.line : "(none)");
    }
}

TEST_F(GeneralInfoTest, ProductLanguageZeroOrUnreadableBecomes1033) {
    struct Case {
        const char* line;
        int language;
        bool message;
    };
    // Zero, text and empty values become 1033 with a missing-key message. "1036x" becomes 1036
    // with no message, so leading digits are enough.
    const Case cases[] = {
        {"ProductLanguage=0", 1033, true},      {"ProductLanguage=abc", 1033, true},
        {"ProductLanguage=", 1033, true},       {"ProductLanguage=1031", 1031, false},
        {"ProductLanguage=1036x", 1036, false},
    };
    for (const Case& c : cases) {
        writeIni(QByteArray("[GENERAL]\n") + c.line + "\n");
        GeneralInfo info;
        const QStringList messages = read(info);
        EXPECT_EQ(info.ProductLanguage, c.language) << c.line;
        EXPECT_EQ(messages.filter(QStringLiteral("Missing key \"ProductLanguage\"")).size(),
                  c.message ? 1 : 0)
            << c.line;
    }
}

TEST_F(GeneralInfoTest, BadFilesGiveDefaultsWithoutHarm) {
    GeneralInfo defaults;
    {
        writeIni("[GENERAL]\n");
        read(defaults);
    }
    QByteArray binary;
    // 4096 fixed non-text bytes, the same on every run.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xff));
    // Each input must give the same defaults as an empty [GENERAL] section, including keys outside
    // [GENERAL] and keys without "=".
    const QByteArray inputs[] = {
        QByteArray(),                                        // empty
        binary,                                              // binary
        "[GENERAL]\nProductName\nManufacturer\n",            // keys without "="
        "ProductName=Outside\n[OTHER]\nProductName=Other\n", // not in [GENERAL]
    };
    for (const QByteArray& input : inputs) {
        writeIni(input);
        GeneralInfo info;
        read(info);
        EXPECT_EQ(info.ProductName, defaults.ProductName);
        EXPECT_EQ(info.Manufacturer, defaults.Manufacturer);
        EXPECT_EQ(info.ProductLanguage, 1033);
    }
    // With no Setup.inf at all, the read still takes the defaults and ends with the success
    // message.
    QFile::remove(iniPath());
    GeneralInfo missing;
    const QStringList messages = read(missing);
    EXPECT_EQ(missing.ProductName, "Product");
    EXPECT_EQ(messages.last(), "Get general infos from inifile successfully");
}

TEST_F(GeneralInfoTest, LongValuesRepeatedSectionsAndQuotes) {
    const QByteArray huge(100000, 'n');
    writeIni("[GENERAL]\n"
             "ProductName=" +
             huge +
             "\n"
             "Manufacturer=first\n"
             "Manufacturer=second\n"
             "ARPCONTACT='quoted'\n"
             "ProductVersion=\"1.2\n"
             "DefaultDestination=C:\\Program Files\\x'; drop table `File`; --\n"
             "[GENERAL]\n"
             "ProductCode={11111111-1111-1111-1111-111111111111}\n"
             "Manufacturer=third\n");
    GeneralInfo info;
    read(info);
    // A 100000-character value is cut to kValueBuffer - 1 characters.
    EXPECT_EQ(info.ProductName, QString(SetupIni::kValueBuffer - 1, QLatin1Char('n')));
    EXPECT_EQ(info.Manufacturer, "first"); // the first key of the first section wins
    // The ProductCode in the repeated [GENERAL] section is ignored and the default stays, just as
    // Manufacturer=third is ignored.
    EXPECT_EQ(info.ProductCode, "{4B7E2F90-16C3-4D58-9E21-7FA3C05B8D64}");
    // Paired single quotes are stripped, while the unpaired double quote in ProductVersion is
    // kept.
    EXPECT_EQ(info.ARPCONTACT, "quoted");
    EXPECT_EQ(info.ProductVersion, "\"1.2"); // an unpaired quote stays
    // Text that looks like SQL is stored unchanged.
    EXPECT_EQ(info.DefaultDestination, "C:\\Program Files\\x'; drop table `File`; --");
}

TEST_F(GeneralInfoTest, UpdateStateFileFromCommandLineOrSetupFolder) {
    struct Case {
        const char* name;
        QStringList args; // "@" stands for the setup folder
        bool updateIniInFolder;
        QString expected; // "@" stands for the setup folder
    };
    // A named update.ini is taken even if it does not exist, and a quoted argument is unquoted.
    // Any other existing file falls back to the folder's update.ini, and only the first argument
    // is looked at. When nothing is found the result is empty.
    const Case cases[] = {
        {"no argument, file present", {}, true, "@update.ini"},
        {"no argument, file absent", {}, false, ""},
        {"argument naming update.ini that does not exist",
         {"/nowhere/update.ini"},
         false,
         "/nowhere/update.ini"},
        {"quoted argument", {"\"/nowhere/update.ini\""}, true, "/nowhere/update.ini"},
        {"argument that is another existing file", {"@Setup.inf"}, true, "@update.ini"},
        {"argument that is no file and not update.ini", {"/nowhere/state.ini"}, false, ""},
        {"only the first argument counts", {"/a/other.txt", "/b/update.ini"}, true, "@update.ini"},
    };
    writeIni("[GENERAL]\n");
    for (const Case& c : cases) {
        // update.ini is removed each time, so whether it exists depends on the current case alone.
        QFile::remove(folder() + QStringLiteral("update.ini"));
        if (c.updateIniInFolder)
            writeFile(QStringLiteral("update.ini"), "[STATE]\n");
        QStringList args;
        // a is a copy, so replace does not change the constant case table.
        for (QString a : c.args)
            args << a.replace(QLatin1Char('@'), folder());
        GeneralInfo info;
        const QStringList messages = read(info, args);
        QString expected = c.expected;
        expected.replace(QLatin1Char('@'), folder());
        EXPECT_EQ(info.FtpDataIniFile, expected) << c.name;
        EXPECT_EQ(messages.contains("Set FtpDataIniFile: " + expected), !expected.isEmpty())
            << c.name;
        // An empty result gives exactly the two ERROR messages seen in the empty-section test;
        // otherwise there are none.
        EXPECT_EQ(messages.filter(QStringLiteral("ERROR: ")).size(), expected.isEmpty() ? 2 : 0)
            << c.name;
    }
}

TEST(NewGuid, RegistryFormUpperCase) {
    const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
    const QString a = newGuid();
    // 38 = two braces + 32 hex digits + 4 dashes. A second call must give a different value.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, newGuid());
}

TEST(DriverSetup, BitnessChoosesTheKey) {
    GeneralInfo both;
    both.FTDISetupx86 = QStringLiteral("x86\\setup.exe");
    both.FTDISetupx64 = QStringLiteral("x64\\setup.exe");
    GeneralInfo only86;
    only86.FTDISetupx86 = QStringLiteral("x86\\setup.exe");
    // On a 64-bit system only the x64 key counts and there is no fallback to x86, so only86 gives
    // an empty path there.
    EXPECT_EQ(driverSetupFor(both, true), "x64\\setup.exe");
    EXPECT_EQ(driverSetupFor(both, false), "x86\\setup.exe");
    EXPECT_EQ(driverSetupFor(only86, true), QString()); // x86 is ignored on a 64-bit system
    EXPECT_EQ(driverSetupFor(only86, false), "x86\\setup.exe");
}
