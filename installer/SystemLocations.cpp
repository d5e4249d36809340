/*
 * Works out where the installer puts files, either below one scratch root or from the real
 * environment, and finds a private per-user temporary folder. below() derives every folder from a
 * single absolute root that ends with "/". fromEnvironment() uses that root when $KVD_SETUP_ROOT
 * is set. Otherwise it picks fixed system paths for effective uid 0, and the home and generic data
 * and config locations for anyone else. privateFolder() backs userTempFolder() for both of its
 * candidate folders.
 */
#include "SystemLocations.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kvdsetup {

namespace {

// Adds one "/" so that callers can join names by plain concatenation: "/tmp" becomes "/tmp/", and
// "/tmp/" stays as it is.
QString slash(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// lstat does not follow links, so a symbolic link, even one that points at a folder, counts as no
// folder. Only ownership by the effective uid and the group and other write bits are tested.
bool privateFolder(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

// Example: "t" with the working folder "/work" gives "/work/t/", so programMenu is
// "/work/t/share/applications/". dataHome and configHome are set only here; fromEnvironment()
// leaves them and root empty.
SystemLocations SystemLocations::below(const QString& rootFolder) {
    const QString r = slash(QDir(rootFolder).absolutePath());
    SystemLocations l;
    l.root = r;
    l.programFiles = r + QStringLiteral("Program Files/");
    l.systemFolder = r + QStringLiteral("System32/");
    l.windowsFolder = r + QStringLiteral("Windows/");
    l.dataHome = r + QStringLiteral("share/");
    l.configHome = r + QStringLiteral("config/");
    l.programMenu = l.dataHome + QStringLiteral("applications/");
    l.desktop = r + QStringLiteral("Desktop/");
    l.installerCache = r + QStringLiteral("Installer/");
    l.registryFile = r + QStringLiteral("registry.db");
    // Logs sit directly in the root, beside registry.db.
    l.logFolder = r;
    return l;
}

SystemLocations SystemLocations::fromEnvironment() {
    const QString root = qEnvironmentVariable("KVD_SETUP_ROOT");
    // A non-empty root wins even for uid 0, so a test never touches the system folders.
    if (!root.isEmpty())
        return below(root);
    SystemLocations l;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop is resolved before the uid split, so root and users alike get their own desktop
    // folder, with home + "/Desktop" when Qt reports none.
    l.desktop = slash(desktop.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : desktop);
    if (::geteuid() == 0) {
        l.programFiles = QStringLiteral("/opt/");
        l.systemFolder = QStringLiteral("/usr/local/lib/");
        l.windowsFolder = QStringLiteral("/etc/");
        l.programMenu = QStringLiteral("/usr/local/share/applications/");
        l.installerCache = QStringLiteral("/var/lib/kvd-setup/Installer/");
        l.registryFile = QStringLiteral("/var/lib/kvd-setup/registry.db");
        l.logFolder = QStringLiteral("/var/log/kvd-setup/");
        return l;
    }
    // For users the data location holds the menu, the cache, the registry and the logs together
    // below "kvd-setup/".
    const QString home = slash(QDir::homePath());
    const QString data =
        slash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    l.programFiles = home + QStringLiteral(".local/opt/");
    l.systemFolder = home + QStringLiteral(".local/lib/");
    l.windowsFolder =
        slash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    l.programMenu = data + QStringLiteral("applications/");
    l.installerCache = data + QStringLiteral("kvd-setup/Installer/");
    l.registryFile = data + QStringLiteral("kvd-setup/registry.db");
    l.logFolder = data + QStringLiteral("kvd-setup/");
    return l;
}

QString userTempFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolder(runtime))
        return QString::fromLocal8Bit(runtime);
    // Example: uid 1000 with "/tmp" as the temporary path gives "/tmp/kvd-1000".
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("kvd-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(path);
    // The umask can only narrow 0700. EEXIST lets an existing folder go on to the ownership check;
    // any other failure gives an empty result.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // An existing folder must be ours and closed to others: it could have been planted.
    return privateFolder(native) ? path : QString();
}

} // namespace kvdsetup
