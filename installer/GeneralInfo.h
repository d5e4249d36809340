// What the installer knows about the product it installs: the [GENERAL] section of Setup.inf
// with a default for every missing key, and the update-state file from the command line.
#pragma once

#include "InstallLog.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kvdsetup {

struct GeneralInfo {
    int AdminMode = 1;
    QString ProductName;
    QString PackageCode;
    QString ProductCode;
    QString UpgradeCode;
    QString FTDISetupx86;
    QString FTDISetupx64;
    QString ProductVersion;
    QString Manufacturer;
    QString ARPCONTACT;
    int ProductLanguage = 0;
    // On from the start of the run until [GENERAL] says otherwise.
    bool Debug = true;
    QString DefaultDestination;
    QString MenuFolder;
    QString InstallErrorMessage;
    QString FtpDataIniFile;
};

// The driver program to offer, relative to the setup folder: FTDISetupx64 on a 64-bit system,
// FTDISetupx86 otherwise; empty when that key is empty (the other key is never used).
QString driverSetupFor(const GeneralInfo& info, bool is64);

// A fresh GUID in registry form: braces, 38 characters, upper-case digits.
QString newGuid();

struct GeneralInfoSources {
    // The folder of the running program, with a trailing separator.
    QString setupFolder;
    // The process's command line as the system shows it: the program path, then the
    // arguments, separated by blanks.
    QString commandLine;
    // Makes the GUID of a missing PackageCode; tests replace it.
    std::function<QString()> makeGuid = newGuid;
};

// The command line of a process from its arguments, each argument holding a blank quoted.
QString commandLineOf(const QStringList& arguments);

// Fills `info` from Setup.inf in the setup folder and from the command line, logging each
// default it takes; ends with "Get general infos from inifile successfully".
void readGeneralInfo(GeneralInfo& info, const GeneralInfoSources& sources, InstallLog& log);

} // namespace kvdsetup
