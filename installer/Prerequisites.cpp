/*
 * Checks the prerequisites listed in the [REQUIRED] section of Setup.inf and does the fix-ups that
 * follow an installation. PostInstall keeps references to the general info, Setup.inf, the Windows
 * version, the install engine, the registry and the log, so all of them must outlive it.
 * checkSystem walks [REQUIRED]. It hands MSI and MDAC entries to runPackage, which launches the
 * package through runProgram, and passes every other key to systemFile, which copies a missing
 * system file into place. After the installation, setPermissions sets file modes under the install
 * location, fixDocumentTypes writes DDE open commands, and writeUpdateState copies the FTP data
 * into bin/invapp.ini. The system and Windows folders are asked of the engine once and then
 * cached.
 */
#include "Prerequisites.h"

#include "IniText.h"
#include "InstallerErrors.h"
#include "SplitText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>

namespace kvdsetup {

namespace {

// Turns every backslash into a slash, then collapses runs of slashes until none are left, so
// "C:\\a\\\\b" becomes "C:/a/b".
QString nativePath(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// Strips trailing slashes but never shortens below one character, so a lone "/" stays as it is.
QString withoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// Compares dot-separated numbers piece by piece, only over the length of the shorter string: "2.0"
// against "3.1" stops at 2 < 3 and gives true.
bool versionLower(const QString& installed, const QString& required) {
    const QStringList a = installed.split(QLatin1Char('.'));
    const QStringList b = required.split(QLatin1Char('.'));
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // A piece that is not a number converts to 0, so "beta" counts as 0.
        const qlonglong x = a.at(i).trimmed().toLongLong();
        const qlonglong y = b.at(i).trimmed().toLongLong();
        if (x != y)
            return x < y;
    }
    // When all shared pieces are equal the result is false, so "2.5" is not lower than "2.5.1" and
    // never triggers an install.
    return false;
}

// These names are matched case-insensitively in setPermissionsDir, and those files get mode 0666
// instead of 0644 or 0755.
const QStringList& filesProgramsWrite() {
    static const QStringList names = {QStringLiteral("lcomfile.ini"),
                                      QStringLiteral("sg2comfile.ini"),
                                      QStringLiteral("invapp.ini")};
    return names;
}

// Runs the program from its own folder, with its output forwarded to this process's channels. The
// result tells four cases apart: a missing file, a failed start, a timeout and an exit code.
ProgramOutcome runProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
    ProgramOutcome out;
    // A path that is not a regular file is reported as ENOENT without trying to start it.
    if (!QFileInfo(program).isFile()) {
        out.systemError = ENOENT;
        return out;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // If the process has not started after 30 s, the error is EACCES when the file lacks execute
    // permission and EIO otherwise.
    if (!process.waitForStarted(30000)) {
        out.systemError = QFileInfo(program).isExecutable() ? EIO : EACCES;
        return out;
    }
    out.started = true;
    // On timeout the process is killed, and the extra 5 s wait lets it be reaped before the
    // QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        out.timedOut = true;
        return out;
    }
    // A crash yields -1, so it can never be mistaken for the success code 1 that runPackage
    // expects.
    out.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return out;
}

PostInstall::PostInstall(const GeneralInfo& info, const SetupIni& setupInf,
                         const WindowsVersion& version, QString setupFolder, QString tempFolder,
                         InstallEngine& engine, Registry& registry, InstallLog& log)
    : info_(info), ini_(setupInf), version_(version), setupFolder_(std::move(setupFolder)),
      tempFolder_(std::move(tempFolder)), engine_(engine), registry_(registry), log_(log) {}

// Cached after the first call. An empty answer from the engine is not cached, so the engine is
// asked again on the next call.
QString PostInstall::systemFolder() {
    if (systemFolder_.isEmpty()) {
        systemFolder_ = withoutSlash(engine_.locations().systemFolder);
        log_.info("System folder: \"%s\"", systemFolder_);
    }
    return systemFolder_;
}

QString PostInstall::windowsFolder() {
    if (windowsFolder_.isEmpty()) {
        windowsFolder_ = withoutSlash(engine_.locations().windowsFolder);
        log_.info("Windows folder: \"%s\"", windowsFolder_);
    }
    return windowsFolder_;
}

// --- prerequisites -------------------------------------------------------------------------

bool PostInstall::checkSystem() {
    // A missing or empty [REQUIRED] section passes. Otherwise the first entry that fails stops the
    // check with false.
    const QStringList lines = ini_.sectionLines(QStringLiteral("REQUIRED"));
    if (lines.isEmpty())
        return true;

    // Package paths are resolved against the setup folder when it has SYS, else the temp folder.
    // If neither has SYS, base stays empty and the paths are used as written.
    QString base;
    if (QFileInfo(setupFolder_ + QStringLiteral("SYS")).isDir()) {
        base = setupFolder_;
    } else {
        log_.info("Folder %s not found, check SYS folder from zip-file",
                  setupFolder_ + QStringLiteral("SYS"));
        if (QFileInfo(tempFolder_ + QStringLiteral("SYS")).isDir())
            base = tempFolder_;
        else
            log_.error("SYS folder %s not found", tempFolder_ + QStringLiteral("SYS"));
    }

    // Each line reads "key=version,package". Lines without an "=" are logged and skipped.
    for (const QString& line : lines) {
        const QStringList pieces = splitText(line, QStringLiteral("="));
        if (pieces.size() < 2) {
            log_.info("No info for key \"%s\", ignore", line);
            continue;
        }
        const QString key = pieces.at(0).trimmed();
        const QString value = pieces.at(1).trimmed();
        const QStringList versionAndPackage = splitText(value, QStringLiteral(","));
        const QString version = versionAndPackage.value(0).trimmed();
        const QString package = versionAndPackage.value(1).trimmed();

        // MSI needs a package part. The engine's own version is compared with the required one,
        // and the package runs only when the engine's version is lower.
        if (key == QLatin1String("MSI")) {
            if (package.isEmpty()) {
                log_.error("No pakage information for this component found: \"%s\"", key);
                return false;
            }
            // The engine stands in for the system's installer: its own version is installed.
            const QString installed = InstallEngine::version();
            log_.info("MSI version is installed on this system: %s, min. required: %s", installed,
                      version);
            if (!versionLower(installed, version)) {
                log_.info("Don't need install MSI");
                continue;
            }
            if (!runPackage(key, package, base)) {
                log_.error("Install system component \"%s\" failed", key);
                return false;
            }
        } else if (key == QLatin1String("MDAC")) {
            // When the DataAccess Version value cannot be read, nothing is installed and the entry
            // counts as satisfied. Otherwise the value is cut to 80 characters before it is
            // compared.
            const QString dataAccess = QStringLiteral("Software\\Microsoft\\DataAccess");
            const int open = registry_.openKey(Registry::LocalMachine, dataAccess);
            int error = 0;
            std::optional<QString> installed;
            if (open != Registry::kSuccess) {
                log_.error("Could not open key \"%s\", ErrNr= %d", dataAccess, open);
            } else {
                installed = registry_.value(Registry::LocalMachine, dataAccess,
                                            QStringLiteral("Version"), &error);
                if (!installed)
                    log_.error("Could not find key value \"%s\"\"%s\", ErrNr=%u", dataAccess,
                               QStringLiteral("Version"), unsigned(error));
            }
            if (installed) {
                *installed = installed->left(80);
                log_.info("MDAC version is installed on this system: %s, min. required: %s",
                          *installed, version);
            }
            if (!installed || !versionLower(*installed, version)) {
                log_.info("Don't need install MDAC");
                continue;
            }
            if (!runPackage(key, package, base)) {
                log_.error("Install system component \"%s\" failed", key);
                return false;
            }
        } else if (!systemFile(key, value, base)) {
            return false;
        }
    }
    return true;
}

// Chooses the flag NT or WIN9X from the OS family. For MSI, that flag selects the path inside the
// package part, and the package runs quietly with the configured timeout. Only exit code 1 counts
// as success.
bool PostInstall::runPackage(const QString& key, const QString& package, const QString& base) {
    const bool msi = key == QLatin1String("MSI");
    const QString flag = version_.isNtFamily() ? QStringLiteral("NT") : QStringLiteral("WIN9X");
    QString program;
    QStringList arguments;
    if (msi) {
        if (!package.contains(flag)) {
            log_.error("Missing package argument for this flag: \"%s\"", flag);
            return false;
        }
        // For example, "NT:SYS\\msi_nt.exe|WIN9X:SYS\\msi_9x.exe" on an NT system runs base +
        // "SYS/msi_nt.exe".
        const QStringList pieces = splitText(package, QStringLiteral("|"));
        QString path;
        bool matched = false;
        // Only the first two "|" pieces are searched, and the first one whose flag matches wins. A
        // match with an empty path fails at once.
        for (int i = 0; i < std::min<qsizetype>(2, pieces.size()) && !matched; ++i) {
            const QStringList flagAndPath = splitText(pieces.at(i), QStringLiteral(":"));
            if (flagAndPath.value(0).trimmed() != flag)
                continue;
            matched = true;
            path = flagAndPath.value(1).trimmed();
            if (path.isEmpty()) {
                log_.error("To few arguments in this line: \"%s\"", flag);
                return false;
            }
        }
        if (!matched) {
            log_.error("Missing package argument for this flag: \"%s\"", flag);
            return false;
        }
        // MSI packages get "/Q" as their only argument.
        program = nativePath(base + path);
        arguments << QStringLiteral("/Q");
    } else {
        // For MDAC the whole package text is the path, and no arguments are passed.
        program = nativePath(base + package);
    }

    const ProgramOutcome out = runProgram(program, arguments, programTimeoutMs);
    if (!out.started) {
        if (msi)
            log_.error("MSI Installation failed, ErrNr= %u", unsigned(out.systemError));
        else
            log_.error("MDAC Installation failed, ErrNr= %u", unsigned(out.systemError));
        return false;
    }
    if (out.timedOut) {
        log_.error("%s package %s did not end within %d s and was stopped", key, program,
                   programTimeoutMs / 1000);
        return false;
    }
    // These packages report a completed installation with 1.
    if (out.exitCode == 1) {
        log_.info(msi ? "MSI is installed successfully" : "MDAC is installed successfully");
        return true;
    }
    // No system error is available here, so the logged winerr is always 0.
    if (msi)
        log_.error("Error on intalling MSI, exit code = %u winerr = %u", unsigned(out.exitCode),
                   0u);
    else
        log_.error("Error on intalling MDAC, exit code = %u winerr = %u", unsigned(out.exitCode),
                   0u);
    return false;
}

// The key is the target path and the value names the source below base. The copy happens only when
// the target does not exist yet.
bool PostInstall::systemFile(const QString& key, const QString& value, const QString& base) {
    // The placeholders are replaced without regard to case, so "%SYSTEM32%\\x.dll" with a system
    // folder of "/sys" becomes "/sys/x.dll".
    QString target = key;
    if (target.contains(QLatin1String("%system32%"), Qt::CaseInsensitive))
        target.replace(QStringLiteral("%system32%"), systemFolder(), Qt::CaseInsensitive);
    if (target.contains(QLatin1String("%WindowsFolder%"), Qt::CaseInsensitive))
        target.replace(QStringLiteral("%WindowsFolder%"), windowsFolder(), Qt::CaseInsensitive);
    target = nativePath(target);

    // The form "NT:src|WIN9X:src" is position-bound. On NT the first piece must carry NT, and
    // elsewhere the second piece must carry WIN9X, or the entry fails.
    const QStringList pieces = splitText(value, QStringLiteral("|"));
    QString source;
    if (pieces.size() >= 2) {
        const QStringList first = splitText(pieces.at(0), QStringLiteral(":"));
        const QStringList second = splitText(pieces.at(1), QStringLiteral(":"));
        if (version_.isNtFamily() && first.value(0).trimmed() == QLatin1String("NT") &&
            first.size() > 1) {
            source = nativePath(base + first.at(1).trimmed());
            log_.info("Get NT version: \"%s\"", source);
        } else if (!version_.isNtFamily() && second.value(0).trimmed() == QLatin1String("WIN9X") &&
                   second.size() > 1) {
            source = nativePath(base + second.at(1).trimmed());
            log_.info("Get WINME/9X version: \"%s\"", source);
        } else {
            log_.error("Unknown flag in inifile: \"%s\" for this os:\"%s\" in line \"%s\"",
                       second.value(0).trimmed(), windowsVersionName(version_.code), key);
            return false;
        }
    } else {
        // A value without "|" is used as the source on every OS family.
        source = nativePath(base + value);
    }

    // A system file that is there already stays as it is, whatever its version.
    if (QFileInfo::exists(target))
        return true;
    log_.info("Copy file \"%s\" to \"%s\"", source, target);
    // Parent folders are created first. Either step failing makes the whole check fail.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) {
        log_.error("Check system file \"%s\" failed", key);
        return false;
    }
    log_.info("Check system file \"%s\" successfully", key);
    return true;
}

// --- after the installation ----------------------------------------------------------------

void PostInstall::setPermissions() {
    // Reads InstallLocation under the product's uninstall key, cut to 260 characters. A key that
    // cannot be opened is logged, and an empty location returns silently.
    const QString key = InstallEngine::kUninstallKey + QLatin1Char('\\') + info_.ProductCode;
    if (registry_.openKey(Registry::LocalMachine, key) != Registry::kSuccess) {
        log_.error("open %s for set permission failed", key);
        return;
    }
    const QString location =
        registry_.value(Registry::LocalMachine, key, QStringLiteral("InstallLocation"))
            .value_or(QString())
            .left(260);
    if (location.isEmpty())
        return;
    setPermissionsDir(location);
}

// Everyone may read and run the installed programs; only the files the programs themselves
// write are writable by all, so no user can replace a program that an administrator runs.
void PostInstall::setPermissionsDir(const QString& folder) {
    // Walks the tree in name order: folders get 0755, the files listed in filesProgramsWrite get
    // 0666, executables get 0755, and all other files get 0644.
    const QString here = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // A failed chmod is only logged as info, and the walk goes on.
    auto grant = [this](const QString& path, mode_t mode) {
        if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
            log_.info("Failed to add ACE to object, error = %u", unsigned(errno));
    };
    grant(here, 0755);
    const QFileInfoList entries = QDir(here).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries) {
        // Dot-named entries and symbolic links are left out, so the recursion never follows a link
        // out of the install folder.
        if (e.fileName().startsWith(QLatin1Char('.')) || e.isSymLink())
            continue;
        if (e.isDir()) {
            setPermissionsDir(here + e.fileName() + QLatin1Char('/'));
        } else if (e.isFile()) {
            const bool writable = filesProgramsWrite().contains(e.fileName(), Qt::CaseInsensitive);
            const bool executable = e.isExecutable();
            grant(e.filePath(), writable ? 0666 : executable ? 0755 : 0644);
            log_.info("setPermissionsDir '%s%s'", here, e.fileName());
        }
    }
}

// Sets the default value of TYPE\\shell\\open\\ddeexec under ClassesRoot for each listed document
// type.
void PostInstall::fixDocumentTypes(const QStringList& documentTypes) {
    // No arg() is applied, so %1 is written literally into the registry.
    const QString text = QStringLiteral("[open(\"%1\")]");
    for (const QString& type : documentTypes) {
        const QString key = type + QStringLiteral("\\shell\\open\\ddeexec");
        // Only keys that already exist are changed. A missing key is logged, and the loop goes on
        // with the next type.
        if (registry_.openKey(Registry::ClassesRoot, key) != Registry::kSuccess) {
            log_.error("open %s for set ddeexec failed", key);
            continue;
        }
        if (registry_.setValue(Registry::ClassesRoot, key, QString(), text) != Registry::kSuccess)
            log_.error("set %s for key %s failed", text, key);
    }
}

// Copies every section and key of the FTP data ini file into bin/invapp.ini below the product's
// InstallLocation. It stops early when there is no source file, no local package or no section.
void PostInstall::writeUpdateState() {
    if (info_.FtpDataIniFile.isEmpty()) {
        log_.error("Write ftp infodata failed: source file is invalid");
        return;
    }
    log_.info("Get actual MsiFile...");
    // LocalPackage is the engine's cached copy of the installed package, cut to 511 characters.
    const QString local =
        engine_.productInfo(info_.ProductCode, QStringLiteral("LocalPackage")).left(511);
    if (local.isEmpty()) {
        log_.error("Write ftp infodata failed: msi file is invalid");
        return;
    }
    QString target;
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(local);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so that handle is closed
        // here. Closing a null handle does nothing.
        sqlite3_close(db);
        log_.error("Open msi file %s failed, error: %s", local,
                   installerErrorText(InstallEngine::kBadPackage));
        return;
    }
    sqlite3_stmt* stmt = nullptr;
    // The target stays empty when the query fails, returns no row or returns NULL.
    if (sqlite3_prepare_v2(db,
                           "select `Target` from `CustomAction` where `Action`='DIRCA_TARGETDIR'",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
        target = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // The package keeps the target as a formatted text ("[ProgramFilesFolder]\[ProductName]");
    // the folder it gave is the product's installation folder.
    const QString location =
        engine_.productInfo(info_.ProductCode, QStringLiteral("InstallLocation"));
    QString file;
    // Both branches build the same path. The target only decides whether the fallback is logged as
    // an error.
    if (target.isEmpty()) {
        file = nativePath(location + QStringLiteral("/bin/invapp.ini"));
        log_.error("Get install destination path failed, set default path:%s", file);
    } else {
        file = nativePath(location + QStringLiteral("/bin/invapp.ini"));
    }

    const QStringList sections = profileSections(info_.FtpDataIniFile);
    if (sections.isEmpty()) {
        log_.error("No sections in file %s found", info_.FtpDataIniFile);
        return;
    }
    log_.info("Write ftp data from file %s to file: %s", info_.FtpDataIniFile, file);
    for (const QString& section : sections) {
        QString written;
        for (const QString& line : profileSectionLines(info_.FtpDataIniFile, section)) {
            // A line without "=" is written with an empty value.
            const QStringList kv = splitText(line, QStringLiteral("="));
            const QString key = kv.value(0).trimmed();
            const QString value = kv.value(1).trimmed();
            if (!writeProfileString(file, section, key, value))
                log_.error("Write ftp data failed: [%s] %s", section, key);
            // Collects "key=value ," pairs so each section gets a single log line.
            written += QStringLiteral("%1=%2 ,").arg(key, value);
        }
        log_.info("Write ftp data: [%s] -> %s", section, written);
    }
    // The program keeps its update state here, so it stays writable for the program's users.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther);
}

} // namespace kvdsetup
