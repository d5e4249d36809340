// Removes an installed product as "REMOVE=ALL" on its cached package does.
//
//   kvd-setup-remove                 lists the installed products
//   kvd-setup-remove PRODUCT_CODE    removes that product
//
// The locations follow KVD_SETUP_ROOT as the installer's do. Exit status: 0 done, 1 the
// removal failed or the product is not installed, 2 usage.
#include "InstallEngine.h"
#include "InstallLog.h"
#include "InstallerErrors.h"
#include "Registry.h"
#include "SystemLocations.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2 || (args.size() == 2 && args.at(1).startsWith(QLatin1Char('-')))) {
        std::fprintf(stderr, "usage: kvd-setup-remove [PRODUCT_CODE]\n");
        return 2;
    }
    const kvdsetup::SystemLocations locations = kvdsetup::SystemLocations::fromEnvironment();
    kvdsetup::Registry registry(locations.registryFile);
    kvdsetup::InstallEngine engine(locations, registry);
    if (args.size() == 1) {
        for (int i = 0;; ++i) {
            const std::optional<QString> code = engine.enumProducts(i);
            if (!code)
                break;
            std::printf(
                "%s  %s %s  %s\n", qPrintable(*code),
                qPrintable(engine.productInfo(*code, QStringLiteral("InstalledProductName"))),
                qPrintable(engine.productInfo(*code, QStringLiteral("VersionString"))),
                qPrintable(engine.productInfo(*code, QStringLiteral("InstallLocation"))));
        }
        return 0;
    }
    const QString code = args.at(1).toUpper();
    const QString package = engine.productInfo(code, QStringLiteral("LocalPackage"));
    kvdsetup::InstallLog log(kvdsetup::InstallLog::defaultPath());
    if (package.isEmpty()) {
        log.error("Product %s is not installed", code);
        return 1;
    }
    engine.enableLog(locations.logFolder + QStringLiteral("install.log"), false);
    const unsigned rc = engine.installProduct(package, QStringLiteral("REMOVE=ALL"));
    if (rc != 0) {
        log.error("MsiInstallProduct REMOVE=ALL failed, ErrNr: %d (%s)", int(rc),
                  kvdsetup::installerErrorText(rc));
        return 1;
    }
    log.info("Product %s removed", code);
    return 0;
}
