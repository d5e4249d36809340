/*
 * Builds the installer's product settings. readGeneralInfo loads Setup.inf from the setup folder
 * and fills each GeneralInfo field from the [GENERAL] section, taking a fallback and usually
 * logging it when a key is empty or missing. It then chooses the update-state file from the
 * command line or the setup folder. It only assigns fields, so anything it leaves unset keeps the
 * caller's value.
 */
#include "GeneralInfo.h"

#include "SetupIni.h"
#include "SplitText.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

namespace kvdsetup {

QString newGuid() {
    // WithBraces gives the braced 38-character form, and toUpper makes its hex letters upper-case.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString driverSetupFor(const GeneralInfo& info, bool is64) {
    return is64 ? info.FTDISetupx64 : info.FTDISetupx86;
}

QString commandLineOf(const QStringList& arguments) {
    QStringList quoted;
    // An argument containing a blank is wrapped in double quotes; others go in as they are.
    // Example: "setup" and "my update.ini" give: setup "my update.ini".
    for (const QString& a : arguments)
        quoted << (a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
    return quoted.join(QLatin1Char(' '));
}

namespace {

const QString kGeneral = QStringLiteral("GENERAL");

// A text key: its value, or its default with the message that says so.
QString textOrDefault(const SetupIni& ini, const char* key, const QString& fallback,
                      const char* message, const QString& iniPath, InstallLog& log) {
    QString value = ini.text(kGeneral, QString::fromLatin1(key));
    // An empty value is treated as a missing key. A null message takes the fallback silently.
    if (value.isEmpty()) {
        value = fallback;
        if (message != nullptr)
            log.info(message, iniPath, value);
    }
    return value;
}

// The update-state file: a command-line argument naming update.ini, else update.ini in the
// setup folder when it can be read, else none.
QString findFtpDataIniFile(const GeneralInfoSources& sources, InstallLog& log) {
    log.info("Commandline args:%s", sources.commandLine);
    const QStringList pieces = splitText(sources.commandLine, QStringLiteral(" "));
    QString candidate;
    // The second piece is the first argument after the program path. With a single piece, the
    // program path itself becomes the candidate and is rejected below unless it contains
    // update.ini.
    if (pieces.size() > 1)
        candidate = pieces.at(1);
    else if (!pieces.isEmpty())
        candidate = pieces.at(0);
    candidate.remove(QLatin1Char('"'));
    // Only a file named update.ini is taken, whether it exists yet or not; anything else (the
    // program path, a stray argument) would otherwise receive the update state.
    if (!candidate.contains(QLatin1String("update.ini")))
        candidate.clear();
    if (!candidate.isEmpty())
        return candidate;

    log.info("No valid FtpDataIniFile in command line found, search file in original setup "
             "folder: %s",
             sources.setupFolder);
    const QString inSetupFolder = sources.setupFolder + QStringLiteral("update.ini");
    // The file must be readable by this process and be a regular file; on failure the access()
    // result is logged as ret.
    const int access = ::access(QFile::encodeName(inSetupFolder).constData(), R_OK);
    if (access == 0 && QFileInfo(inSetupFolder).isFile())
        return inSetupFolder;
    log.error("Invalid default FtpDataIniFile: %s, ret=%d", inSetupFolder, access);
    log.error("No FtpDataIniFile found -> no info for an successfull update state will be writed");
    return {};
}

} // namespace

void readGeneralInfo(GeneralInfo& info, const GeneralInfoSources& sources, InstallLog& log) {
    const QString iniPath = sources.setupFolder + QStringLiteral("Setup.inf");
    const SetupIni ini = SetupIni::load(iniPath);
    auto text = [&](const char* key, const QString& fallback, const char* message) {
        return textOrDefault(ini, key, fallback, message, iniPath, log);
    };

    // A missing AdminMode silently becomes 1, with no log line.
    info.AdminMode = ini.integer(kGeneral, QStringLiteral("AdminMode"), 1);
    info.ProductName = text("ProductName", QStringLiteral("Product"),
                            "Missing key \"ProductName\" in %s file, set default value: \"%s\"");
    info.PackageCode = ini.text(kGeneral, QStringLiteral("PackageCode"));
    if (info.PackageCode.isEmpty()) {
        info.PackageCode = sources.makeGuid();
        log.info("Missing key \"PackageCode\" in %s file, set new value: \"%s\"", iniPath,
                 info.PackageCode);
    }
    // Applied after the fallback, so a Setup.inf value and a generated GUID end up in the same
    // upper-case form.
    info.PackageCode = info.PackageCode.toUpper();
    // Both the Setup.inf value and the fallback are upper-cased, so lower-case letters in either
    // are stored upper-case.
    info.ProductCode = text("ProductCode", QStringLiteral("{4B7E2F90-16C3-4D58-9E21-7FA3C05B8D64}"),
                            "Missing key \"ProductCode\" in %s file, set default value: \"%s\"")
                           .toUpper();
    info.UpgradeCode = text("UpgradeCode", QStringLiteral("{8D31C6A2-5F07-4e93-B4C8-2E96D1A07F35}"),
                            "Missing key \"UpgradeCode\" in %s file, set default value: \"%s\"")
                           .toUpper();
    // There is no fallback and no log here: an empty key stays empty, and driverSetupFor then
    // returns empty for that system.
    info.FTDISetupx86 = text("FTDISetupx86", {}, nullptr);
    info.FTDISetupx64 = text("FTDISetupx64", {}, nullptr);
    info.ProductVersion =
        text("ProductVersion", QStringLiteral("1.0.0"),
             "Missing key \"ProductVersion\" in %s file, set default value: \"%s\"");
    info.Manufacturer = text("Manufacturer", QStringLiteral("Manufacturer"),
                             "Missing key \"Manufacturer\" in %s file, set default value: \"%s\"");
    // The fallback is the literal text "Manufacturer", not the Manufacturer value read above.
    info.ARPCONTACT = text("ARPCONTACT", QStringLiteral("Manufacturer"),
                           "Missing key \"ARPCONTACT\" in %s file, set default value: \"%s\"");
    info.ProductLanguage = ini.integer(kGeneral, QStringLiteral("ProductLanguage"), 0);
    // A ProductLanguage of 0, whether written or missing, becomes 1033.
    if (info.ProductLanguage == 0) {
        info.ProductLanguage = 1033;
        log.info("Missing key \"ProductLanguage\" in %s file, set default value: \"%d\"", iniPath,
                 info.ProductLanguage);
    }
    // An empty value counts as a missing key here too.
    QString debug = ini.text(kGeneral, QStringLiteral("Debug"));
    if (debug.isEmpty())
        debug = QStringLiteral("unknown");
    // Only exact, case-sensitive matches count, so "False" or "no" leave Debug as it was. That is
    // true unless the caller changed it.
    if (debug == QLatin1String("unknown") || debug == QLatin1String("0") ||
        debug == QLatin1String("false")) {
        info.Debug = false;
        log.info("Set debug = false");
    }
    info.DefaultDestination =
        text("DefaultDestination", QStringLiteral("[ProgramFilesFolder]\\[ProductName]"),
             "Missing key \"DefaultDestination\" in %s file, set default destination folder: %s ");
    // The fallback is the Manufacturer already resolved above, so this assignment must stay after
    // it.
    info.MenuFolder =
        text("MenuFolder", info.Manufacturer,
             "Missing key \"MenuFolder\" in %s file, set default destination folder: %s ");
    info.InstallErrorMessage = ini.text(kGeneral, QStringLiteral("InstallErrorMessage"));
    if (info.InstallErrorMessage.isEmpty()) {
        info.InstallErrorMessage = QStringLiteral("A problem has occured.\n\nInstalling failed."
                                                  "\n\nPlease contact your administrator.");
        log.info("Missing key \"InstallErrorMessage\" in %s file, set default error message",
                 iniPath);
    }

    // Empty when neither the command line nor the setup folder gives a file; in that case no "Set"
    // line is logged.
    info.FtpDataIniFile = findFtpDataIniFile(sources, log);
    if (!info.FtpDataIniFile.isEmpty())
        log.info("Set FtpDataIniFile: %s", info.FtpDataIniFile);

    log.info("Init data: ProductName=\"%s\", ProductCode=\"%s\", UpgradeCode=\"%s\", "
             "ProductVersion=\"%s\", Manufacturer=\"%s\", ARPCONTACT=\"%s\", "
             "ProductLanguage=\"%d\", Debug=\"%d\", DefaultDestination=\"%s\", "
             "MenuFolder=\"%s\", FtpDataIniFile=%s",
             info.ProductName, info.ProductCode, info.UpgradeCode, info.ProductVersion,
             info.Manufacturer, info.ARPCONTACT, info.ProductLanguage, int(info.Debug),
             info.DefaultDestination, info.MenuFolder, info.FtpDataIniFile);
    log.info("Get general infos from inifile successfully");
}

} // namespace kvdsetup
