/*
 * Runs the whole setup in a fixed order: check the three setup files, unpack Data.bin into a
 * private temporary folder, show the licence, remove an earlier installation of the same product
 * code, offer the driver, copy the content folders, turn Setup.dat into Setup.msi, prepare it,
 * install it through InstallEngine and finish with the post-install steps. `unpackZipFile` sets
 * `tempFolder_`, and every later step works inside that folder. `copiedFolders_` feeds the package
 * preparer, and `previousPackage_` feeds the removal. Each step that fails breaks out to
 * `commonEnd`, which always removes the temporary folder.
 */
#include "InstallSequence.h"

#include "InstallerErrors.h"
#include "PrepareDatabase.h"
#include "Prerequisites.h"
#include "SetupIni.h"
#include "Unzip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace kvdsetup {

namespace {

// Appends one trailing slash when missing: "a" becomes "a/", "a/" stays, and an empty string
// becomes "/".
QString slash(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Now as modification and access time, and plain owner read-write (a read-only medium leaves
// no read-only file behind); programs keep their execute bit.
void normalizeCopy(const QString& path) {
    QFile f(path);
    const QDateTime now = QDateTime::currentDateTime();
    // Times are set only when the file opens read-write; the permissions below are set either way.
    if (f.open(QIODevice::ReadWrite)) {
        f.setFileTime(now, QFileDevice::FileModificationTime);
        f.setFileTime(now, QFileDevice::FileAccessTime);
        f.close();
    }
    // The execute bit has to be read before `setPermissions`, which replaces every bit and drops
    // all group and other access.
    const bool exec = QFileInfo(path).isExecutable();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                     (exec ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
}

} // namespace

// --- the user interface without windows ----------------------------------------------------

void UnattendedUi::showStep(const QString& text) {
    // Steps and window visibility pass to the wrapped interface when there is one; nothing happens
    // without it.
    if (inner_)
        inner_->showStep(text);
}

void UnattendedUi::setWindowShown(bool shown) {
    if (inner_)
        inner_->setWindowShown(shown);
}

// Messages never reach the wrapped interface and the icon is ignored: title "T" and text "x" print
// "setup: T: x" on standard error.
void UnattendedUi::message(const QString& text, const QString& title, Icon) {
    const QByteArray line =
        (QStringLiteral("setup: ") + (title.isEmpty() ? QString() : title + QStringLiteral(": ")) +
         text + QLatin1Char('\n'))
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

InstallSetup InstallSetup::fromProcess(const QString& programFolder, const QStringList& arguments) {
    InstallSetup s;
    s.setupFolder = slash(programFolder);
    s.commandLine = commandLineOf(arguments);
    s.locations = SystemLocations::fromEnvironment();
    // Root may install for the machine; below a scratch root of KVD_SETUP_ROOT the user is the
    // administrator of that tree.
    s.administrator = ::geteuid() == 0 || !s.locations.root.isEmpty();
    // Only the exact value "1" turns the unattended mode on.
    s.unattended = qEnvironmentVariable("KVD_SETUP_UNATTENDED") == QLatin1String("1");
    return s;
}

// --- the sequence --------------------------------------------------------------------------

const QStringList& InstallSequence::contentFolders() {
    // `copyContentFolders` walks this list in order, so `copiedFolders_` keeps this order with
    // "bin" added last.
    static const QStringList names = {
        QStringLiteral("Data"), QStringLiteral("Manuals"), QStringLiteral("Einf"),
        QStringLiteral("Eip"),  QStringLiteral("Dev"),     QStringLiteral("App"),
        QStringLiteral("LPI"),  QStringLiteral("XPI"),     QStringLiteral("STP"),
        QStringLiteral("INP"),  QStringLiteral("setup"),
    };
    return names;
}

QString InstallSequence::errorBoxText(const QString& installErrorMessage, unsigned code) {
    return QStringLiteral("%1\n\nError:\n\n%2").arg(installErrorMessage, installerErrorText(code));
}

InstallSequence::InstallSequence(InstallSetup setup, InstallUi& ui, InstallLog& log)
    : setup_(std::move(setup)), ui_(ui), log_(log) {
    // The folder is slashed again because every path below is built by plain concatenation onto
    // it.
    setup_.setupFolder = slash(setup_.setupFolder);
    registry_ = std::make_unique<Registry>(setup_.locations.registryFile);
    // The engine keeps a reference to `*registry_`, so the registry is created first.
    engine_ = std::make_unique<InstallEngine>(setup_.locations, *registry_);
}

InstallSequence::~InstallSequence() = default;

unsigned InstallSequence::runInstall() {
    // Only a failed engine installation sets a nonzero result; each earlier break, a refusal and a
    // cancellation all return 0.
    unsigned result = 0;
    // 1
    log_.info("Begin install");
    info_.Debug = true;
    if (setup_.unattended)
        log_.info("Unattended install (KVD_SETUP_UNATTENDED=1): the licence counts as accepted "
                  "and every question is answered Yes");

    // The single-pass loop lets each step `break` straight to `commonEnd`.
    do {
        // 2
        HostVersionSource host;
        // A version source supplied in the setup takes precedence over the host's own.
        version_ = detectWindowsVersion(setup_.versionSource ? *setup_.versionSource : host, log_);
        log_.info("Windows version: %s", windowsVersionName(version_.code));
        if (version_.code == WindowsVersion::Windows95) {
            ui_.message(QStringLiteral("Windows 95 is not supported"),
                        QStringLiteral("Windows version not supported"), InstallUi::Icon::Warning);
            break;
        }
        // 3
        if (!setup_.administrator) {
            ui_.setWindowShown(false);
            ui_.message(QStringLiteral("You must have administrator rights for install! "
                                       "Installation will be canceled!"),
                        QString(), InstallUi::Icon::None);
            log_.info("No admistrator right for installation");
            break;
        }
        // 4
        ui_.showStep(QStringLiteral("Check files..."));
        if (!checkInstallFiles())
            break;
        // 5
        GeneralInfoSources sources;
        sources.setupFolder = setup_.setupFolder;
        sources.commandLine = setup_.commandLine;
        readGeneralInfo(info_, sources, log_);
        // The INI file is loaded once and shared by `PostInstall` and `PackagePreparer` further
        // on.
        const SetupIni ini = SetupIni::load(setup_.setupFolder + QStringLiteral("Setup.inf"));
        // 6
        ui_.showStep(QStringLiteral("Get product info..."));
        ui_.showStep(QStringLiteral("Unpack zip files..."));
        if (!unpackZipFile()) {
            log_.info("unpackZipFile failed");
            break;
        }
        // 7
        if (!licenceAccepted()) {
            log_.info("licence accept failed");
            break;
        }
        // 8
        checkInstalledProducts();
        // 9
        if (previousInstalled_) {
            if (!ui_.askYesNo(QStringLiteral("You have to deinstall previous installation "
                                             "package! Do you want to continue?"),
                              QString())) {
                log_.info("deinstallation not acceptedt");
                break;
            }
            ui_.setWindowShown(false);
            // The removal runs the earlier product's cached local package with "REMOVE=ALL"; any
            // nonzero code ends the setup.
            if (engine_->installProduct(previousPackage_, QStringLiteral("REMOVE=ALL")) != 0) {
                ui_.message(QStringLiteral("Deinstallation of previous installation package "
                                           "failed!"),
                            QString(), InstallUi::Icon::None);
                log_.info("MsiInstallProduct REMOVE=ALL failed");
                break;
            }
            previousInstalled_ = false;
            ui_.setWindowShown(true);
        }
        // 10
        offerDriver();
        // 11
        ui_.showStep(QStringLiteral("Prepare install files..."));
        if (!copyContentFolders())
            break;
        // 12
        ui_.showStep(QStringLiteral("Copy files..."));
        const QString templatePath = setup_.setupFolder + QStringLiteral("Setup.dat");
        const QString package = tempFolder_ + QStringLiteral("Setup.msi");
        // `QFile::copy` does not overwrite, so a stale Setup.msi is removed first.
        QFile::remove(package);
        if (!QFile::copy(templatePath, package)) {
            log_.error("Copy %s file to %s failed", templatePath, package);
            break;
        }
        normalizeCopy(package);
        packagePath_ = package;
        // 13
        ui_.showStep(QStringLiteral("Check system..."));
        PostInstall post(info_, ini, version_, setup_.setupFolder, tempFolder_, *engine_,
                         *registry_, log_);
        post.programTimeoutMs = setup_.programTimeoutMs;
        if (!post.checkSystem())
            break;
        // 14
        ui_.showStep(QStringLiteral("Set data..."));
        PackagePreparer preparer(info_, ini, tempFolder_, copiedFolders_, log_);
        if (!preparer.prepareDatabase(packagePath_))
            break;
        // 15
        engine_->enableLog(setup_.locations.logFolder.isEmpty()
                               ? QString()
                               : setup_.locations.logFolder + QStringLiteral("install.log"),
                           info_.Debug);
        engine_->setProgramTimeoutMs(setup_.programTimeoutMs);
        engine_->setCancelCheck(cancelled_);
        // 16
        ui_.showStep(QStringLiteral("Install..."));
        ui_.setWindowShown(false);
        const unsigned code = engine_->installProduct(packagePath_);
        // 17, 18
        if (code == InstallEngine::kSuccess) {
            if (info_.AdminMode != 0) {
                log_.info("Set file permissions");
                ui_.showStep(QStringLiteral("Set file permissions..."));
                ui_.setWindowShown(true);
                post.setPermissions();
            }
            log_.info("Install completed");
            post.fixDocumentTypes(preparer.documentTypes());
            status_ = Completed;
        } else if (code == InstallEngine::kUserExit) {
            log_.info("Install was canceled");
            status_ = Cancelled;
        } else {
            status_ = Failed;
            log_.error("Install failed, ErrNr: %d", int(code));
            result = code;
        }
        // 19
        if (result == 0 && status_ != Cancelled)
            post.writeUpdateState();
    } while (false);

    // 20
    commonEnd();
    return result;
}

bool InstallSequence::checkInstallFiles() {
    // The check stops at the first missing file, and a folder of the same name does not count.
    for (const char* name : {"Setup.inf", "Data.bin", "Setup.dat"}) {
        const QString path = setup_.setupFolder + QLatin1String(name);
        if (!QFileInfo(path).isFile()) {
            log_.error("File %s not found", path);
            log_.info("checkInstallFiles failed");
            return false;
        }
    }
    log_.info("End check install files");
    return true;
}

bool InstallSequence::unpackZipFile() {
    QString base = setup_.tempBase.isEmpty() ? userTempFolder() : setup_.tempBase;
    if (base.isEmpty()) {
        log_.error("No private temporary folder for the user");
        return false;
    }
    // `tempFolderName()` gives the subfolder below the given base or the user's temporary folder.
    tempFolder_ = slash(base) + tempFolderName() + QLatin1Char('/');
    QFileInfo existing(QDir::cleanPath(tempFolder_));
    // `cleanPath` drops the trailing slash so that `QFileInfo` looks at the link itself and not at
    // its target. A link or file there is deleted; an existing folder is emptied and kept.
    if (existing.isSymLink() || (existing.exists() && !existing.isDir())) {
        // Never work through a planted link or over a file.
        QFile::remove(QDir::cleanPath(tempFolder_));
    } else if (existing.isDir()) {
        removeContents(tempFolder_);
    }
    if (!QDir().mkpath(tempFolder_)) {
        log_.error("Temp folder %s cannot be created", tempFolder_);
        return false;
    }
    // Owner-only access: read, write and enter.
    QFile::setPermissions(tempFolder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    log_.info("Set temp folder for unzip files: %s", tempFolder_);
    return unpackArchive(setup_.setupFolder + QStringLiteral("Data.bin"), tempFolder_, log_);
}

bool InstallSequence::licenceAccepted() {
    const QString licence = tempFolder_ + QStringLiteral("bin/licence.txt");
    // A package without bin/licence.txt counts as accepted.
    if (!QFileInfo::exists(licence))
        return true;
    ui_.setWindowShown(false);
    QString text;
    QFile f(licence);
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.read(kLicenceBytes));
    const bool accepted = ui_.acceptLicence(text);
    // The window comes back only on acceptance; on refusal the setup ends with it hidden.
    if (accepted)
        ui_.setWindowShown(true);
    return accepted;
}

bool InstallSequence::checkInstalledProducts() {
    log_.info("Check installed products...");
    // Indices count up until the engine returns nothing. When the same code appears more than
    // once, the last `LocalPackage` wins.
    for (int i = 0;; ++i) {
        const std::optional<QString> code = engine_->enumProducts(i);
        if (!code)
            break;
        auto get = [&](const char* property) {
            // Each property is cut to 199 characters before it is logged or kept.
            return engine_->productInfo(*code, QLatin1String(property)).left(199);
        };
        const QString local = get("LocalPackage");
        log_.info("Product: %s, v.%s, date: %s, package : %s, local package : %s, product code: %s",
                  get("InstalledProductName"), get("VersionString"), get("InstallDate"),
                  get("PackageCode"), local, *code);
        if (*code == info_.ProductCode) {
            previousInstalled_ = true;
            previousPackage_ = local;
        }
    }
    log_.info("Product with product code \"%s\" is %s installed", info_.ProductCode,
              previousInstalled_ ? "already" : "not");
    return previousInstalled_;
}

void InstallSequence::offerDriver() {
    const QString driver = driverSetupFor(info_, version_.Is64);
    if (driver.isEmpty())
        return;
    QString path = setup_.setupFolder + driver;
    // The driver's name is relative to the setup folder and may use backslashes, which become
    // slashes here.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(path).isFile())
        return;
    if (!ui_.askYesNo(QStringLiteral("Do you want to install USB/COM-port drivers\nfor Marlo "
                                     "communication interface Z21?"),
                      QString()))
        return;
    ui_.setWindowShown(false);
    // The path serves as the whole command line; the driver's exit code does not matter.
    const ProgramOutcome out = runProgram(path, {}, setup_.programTimeoutMs);
    // Only a failed start or a timeout is logged.
    if (!out.started)
        log_.error("Driver program %s could not be started, ErrNr= %u", path,
                   unsigned(out.systemError));
    else if (out.timedOut)
        log_.error("Driver program %s did not end within %d s and was stopped", path,
                   setup_.programTimeoutMs / 1000);
    ui_.setWindowShown(true);
}

bool InstallSequence::copyContentFolders() {
    for (const QString& name : contentFolders()) {
        const QString source = setup_.setupFolder + name;
        if (!QFileInfo(source).isDir())
            continue;
        const QString target = tempFolder_ + name;
        QDir().mkpath(target);
        if (!copyFolder(source, target)) {
            log_.error("Copy %s folder to %s failed", slash(source), target);
            return false;
        }
        copiedFolders_ << name;
    }
    // "bin" is listed every time, with no check here.
    copiedFolders_ << QStringLiteral("bin");
    return true;
}

bool InstallSequence::copyFolder(const QString& from, const QString& to) {
    const QString src = slash(from);
    const QString dst = slash(to);
    // Hidden and system entries are included, sorted by name.
    const QFileInfoList entries = QDir(src).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries) {
        log_.info("Copy %s", e.filePath());
        const QString target = dst + e.fileName();
        if (e.isDir()) {
            // Linked folders are skipped, so the recursion cannot loop.
            if (e.isSymLink())
                continue; // a link to a folder could lead round in a circle
            if (!QDir().mkpath(target) || !copyFolder(e.filePath(), target))
                return false;
            continue;
        }
        // The target is removed first because `QFile::copy` does not overwrite.
        QFile::remove(target);
        QFile in(e.filePath());
        // The first failure stops the copy and leaves the files copied so far in place.
        if (!in.copy(target)) {
            log_.error("Copy %s file to %s failed, WinErrNr=%u", e.filePath(), target,
                       unsigned(in.error()));
            return false;
        }
        normalizeCopy(target);
    }
    return true;
}

// Empties a folder depth-first but keeps the folder itself. Only folders that cannot be removed
// make the result false; files that fail to go do not.
bool InstallSequence::removeContents(const QString& folder) {
    bool ok = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) {
            removeContents(e.filePath());
            if (!QDir().rmdir(e.filePath())) {
                log_.error("Temp folder %s cannot be removed, error Nr.: %d", e.filePath(), 5);
                ok = false;
            }
        } else {
            // Removing a link deletes the link only, never what it points to.
            QFile::remove(e.filePath()); // a link goes, never what it points to
        }
    }
    return ok;
}

void InstallSequence::commonEnd() {
    if (!tempFolder_.isEmpty()) {
        removeContents(tempFolder_);
        // `rmdir` removes only an empty folder, so it depends on the emptying just before.
        QDir().rmdir(tempFolder_);
        log_.info("Remove temp folder: %s ok", tempFolder_);
    }
    log_.info("End install");
}

} // namespace kvdsetup
