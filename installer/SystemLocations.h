// Where the installer puts things on this machine: the folders that stand in for the program
// files folder, the system and Windows folders, the start menu and the desktop, the installer
// cache and the registry layer. With $KVD_SETUP_ROOT set they all sit below that folder, so a
// trial or a test installs into a scratch tree; otherwise they are the system's locations for
// root and the user's own locations for anyone else.
#pragma once

#include <QString>

namespace kvdsetup {

struct SystemLocations {
    QString root;         // $KVD_SETUP_ROOT, or empty
    QString programFiles; // every folder ends with "/"
    QString systemFolder;
    QString windowsFolder;
    QString programMenu; // .desktop files of the menu
    QString desktop;
    QString installerCache; // cached packages and shortcut icons
    QString registryFile;   // the registry layer
    QString logFolder;      // Setup.LOG and the engine's install.log
    // Data and configuration folders for programs the installation starts (custom actions),
    // so that what they register lands below the root too; empty: their own environment.
    QString dataHome;
    QString configHome;

    static SystemLocations fromEnvironment();
    static SystemLocations below(const QString& root);
};

// The user's private temporary folder (mode 0700): $XDG_RUNTIME_DIR when it is private,
// else a per-user folder below the system's temporary folder, created if needed and refused
// when another user owns it or others may write to it. Empty when no safe folder exists.
QString userTempFolder();

} // namespace kvdsetup
