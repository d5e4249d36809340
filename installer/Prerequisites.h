// The installer's own tasks around the package installation: prerequisites from [REQUIRED]
// before it, and after a successful installation the permission grants on the installed
// folder, the document types' ddeexec values and the update state in bin/invapp.ini.
#pragma once

#include "GeneralInfo.h"
#include "InstallEngine.h"
#include "InstallLog.h"
#include "Registry.h"
#include "SetupIni.h"
#include "WindowsVersion.h"

#include <QString>
#include <QStringList>

namespace kvdsetup {

// Whether `installed` is lower than `required`: both split at ".", compared as numbers from
// the left as far as the shorter one goes; equal throughout is not lower.
bool versionLower(const QString& installed, const QString& required);

// Files the installed programs write in their own folder: only these are writable by all.
const QStringList& filesProgramsWrite();

struct ProgramOutcome {
    bool started = false;
    bool timedOut = false;
    int exitCode = 0;
    int systemError = 0; // errno of a start failure, else 0
};
// Starts `program` with `arguments` and waits up to `timeoutMs`; a program still running then
// is stopped.
ProgramOutcome runProgram(const QString& program, const QStringList& arguments, int timeoutMs);

class PostInstall {
public:
    PostInstall(const GeneralInfo& info, const SetupIni& setupInf, const WindowsVersion& version,
                QString setupFolder, QString tempFolder, InstallEngine& engine, Registry& registry,
                InstallLog& log);

    // How long a prerequisite package may run before it counts as failed.
    int programTimeoutMs = 600000;

    bool checkSystem();
    void setPermissions();
    void fixDocumentTypes(const QStringList& documentTypes);
    void writeUpdateState();

private:
    bool runPackage(const QString& key, const QString& package, const QString& base);
    bool systemFile(const QString& key, const QString& value, const QString& base);
    void setPermissionsDir(const QString& folder);
    QString systemFolder();
    QString windowsFolder();

    const GeneralInfo& info_;
    const SetupIni& ini_;
    WindowsVersion version_;
    QString setupFolder_;
    QString tempFolder_;
    InstallEngine& engine_;
    Registry& registry_;
    InstallLog& log_;
    QString systemFolder_;
    QString windowsFolder_;
};

} // namespace kvdsetup
