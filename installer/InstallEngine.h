// The engine that installs a completed package: it reads the package's tables, resolves the
// directory chains to folders of this machine, copies each component's files from the source
// folder (the folder of the package), writes the registry and INI rows, makes the shortcuts
// as .desktop files, runs the deferred programs, and records the product under the Uninstall
// key of the registry layer with a copy of the package in the installer cache. The command
// line "REMOVE=ALL" takes all of it away again. Results are the installer's codes.
#pragma once

#include "Registry.h"
#include "SystemLocations.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kvdsetup {

class InstallEngine {
public:
    static constexpr unsigned kSuccess = 0;
    static constexpr unsigned kUserExit = 1602;
    static constexpr unsigned kInstallFailure = 1603;
    static constexpr unsigned kUnknownProduct = 1605;
    static constexpr unsigned kBadPackage = 1619;
    static constexpr unsigned kAlreadyInstalled = 1638;
    static constexpr unsigned kInvalidCommandLine = 1639;

    // The key below which installed products are recorded (machine hive).
    static const QString kUninstallKey;
    // Files of the system folder that an installation added, with their use count.
    static const QString kSharedFilesKey;

    InstallEngine(SystemLocations locations, Registry& registry);
    ~InstallEngine();

    // The engine's own version, in four pieces.
    static QString version();

    // Writes the engine's own log to `path` (appending); `verbose` logs every file and row.
    void enableLog(const QString& path, bool verbose);
    // Asked before each file; true cancels the installation (result 1602, nothing left).
    void setCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }
    // How long a program the package runs may take before it is stopped.
    void setProgramTimeoutMs(int ms) { programTimeoutMs_ = ms; }

    // Installs the package, or removes its product with "REMOVE=ALL".
    unsigned installProduct(const QString& packagePath, const QString& commandLine = {});

    // The product code at `index` of the installed products, nothing past the last one.
    std::optional<QString> enumProducts(int index);
    // "InstalledProductName", "VersionString", "InstallDate", "PackageCode", "LocalPackage",
    // "InstallLocation", "Publisher"; empty when unknown.
    QString productInfo(const QString& productCode, const QString& property);

    const SystemLocations& locations() const { return locations_; }

private:
    struct Package;
    struct Done;

    unsigned install(Package& package);
    unsigned remove(Package& package);
    bool resolveFolders(Package& package, const QString& targetDir);
    QString format(const Package& package, const QString& text) const;
    QString formatPath(const Package& package, const QString& text) const;
    void runPrograms(const Package& package, bool installing);
    void undo(const Package& package, Done& done);
    void note(const QString& text, bool detail = false);

    SystemLocations locations_;
    Registry& registry_;
    QString logPath_;
    bool verbose_ = false;
    std::function<bool()> cancelled_;
    int programTimeoutMs_ = 300000;
};

} // namespace kvdsetup
