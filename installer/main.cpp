// The installer's program. For now it gathers its configuration and logs it; the install
// sequence and its windows build on this.
#include "GeneralInfo.h"
#include "InstallLog.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kvdsetup::InstallLog log(kvdsetup::InstallLog::defaultPath());
    log.info("Begin install");

    kvdsetup::GeneralInfo info;
    kvdsetup::GeneralInfoSources sources;
    sources.setupFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    sources.commandLine = kvdsetup::commandLineOf(QCoreApplication::arguments());
    kvdsetup::readGeneralInfo(info, sources, log);

    log.info("End install");
    return 0;
}
