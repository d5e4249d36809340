// The installer's program. For now it gathers its configuration and logs it; the install
// sequence and its windows build on this.
#include "GeneralInfo.h"
#include "InstallLog.h"
#include "WindowsVersion.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kvdsetup::InstallLog log(kvdsetup::InstallLog::defaultPath());
    log.info("Begin install");
    kvdsetup::HostVersionSource host;
    const kvdsetup::WindowsVersion version = kvdsetup::detectWindowsVersion(host, log);
    log.info("Windows version: %s", kvdsetup::windowsVersionName(version.code));

    kvdsetup::GeneralInfo info;
    kvdsetup::GeneralInfoSources sources;
    sources.setupFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    sources.commandLine = kvdsetup::commandLineOf(QCoreApplication::arguments());
    kvdsetup::readGeneralInfo(info, sources, log);

    log.info("End install");
    return 0;
}
