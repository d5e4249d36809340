// Trying a Setup.inf without installing: completes a package the way the installer does.
//
//   kvd-setup-prepare SETUP_FOLDER TEMP_FOLDER
//
// Reads [GENERAL] from SETUP_FOLDER/Setup.inf, copies SETUP_FOLDER/Setup.dat to
// TEMP_FOLDER/Setup.msi and completes it from the content folders already in TEMP_FOLDER.
// The log goes where the installer's goes ($KVD_SETUP_ROOT/Setup.LOG when set).
#include "GeneralInfo.h"
#include "InstallLog.h"
#include "PrepareDatabase.h"
#include "SetupIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kvd-setup-prepare SETUP_FOLDER TEMP_FOLDER\n");
        return 2;
    }
    const QString setupFolder = QDir(args.at(1)).absolutePath() + QLatin1Char('/');
    const QString tempFolder = QDir(args.at(2)).absolutePath() + QLatin1Char('/');
    kvdsetup::InstallLog log(kvdsetup::InstallLog::defaultPath());

    kvdsetup::GeneralInfo info;
    kvdsetup::GeneralInfoSources sources;
    sources.setupFolder = setupFolder;
    sources.commandLine = setupFolder + QStringLiteral("setup");
    kvdsetup::readGeneralInfo(info, sources, log);

    const QString package = tempFolder + QStringLiteral("Setup.msi");
    QFile::remove(package);
    if (!QFile::copy(setupFolder + QStringLiteral("Setup.dat"), package)) {
        log.error("Copy %s file to %s failed", setupFolder + QStringLiteral("Setup.dat"), package);
        return 1;
    }
    QFile::setPermissions(package, QFile::ReadOwner | QFile::WriteOwner);
    QStringList copied;
    for (const QString& name : kvdsetup::PackagePreparer::fileFolderOrder()) {
        if (QDir(tempFolder + name).exists())
            copied << name;
    }
    const kvdsetup::SetupIni ini =
        kvdsetup::SetupIni::load(setupFolder + QStringLiteral("Setup.inf"));
    kvdsetup::PackagePreparer preparer(info, ini, tempFolder, copied, log);
    return preparer.prepareDatabase(package) ? 0 : 1;
}
