/*
 * Fills a template package database with one product's data. prepareDatabase() opens the package,
 * runs the seven set* steps in a fixed order within the database's single transaction, commits,
 * and then writes the package code through a second open. The order matters: setFileData() creates
 * the File, Component and Directory rows, and it records each component's source file and
 * directory chain. The later steps find components by file name through componentOfFile() and
 * directoryOfComponent(). The counters and sequence numbers kept in the preparer continue from one
 * call to the next, so generated keys stay distinct for the lifetime of the object.
 */
#include "PrepareDatabase.h"

#include "FileVersion.h"
#include "SplitText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace kvdsetup {

namespace {

// Key values that are fixed in the template's tables and are referred to by the rows written here.
const QString kTargetDir = QStringLiteral("TARGETDIR");
const QString kMenuFolder = QStringLiteral("MyProgramMenuFolder");
const QString kSystemFolder = QStringLiteral("SystemFolder");
const QString kFeature = QStringLiteral("AlwaysInstall");

// Formats one unsigned number into a key. For example, "F_%.4u" with 7 gives "F_0007". The
// precision sets only a minimum width, so 12345 gives "F_12345".
QString keyed(const char* format, unsigned n) {
    return QString::asprintf(format, n);
}

// Removes every double quote anywhere in the text, not only at its ends: "a"b" becomes ab.
QString withoutQuotes(QString text) {
    text.remove(QLatin1Char('"'));
    return text;
}

// The key and value of a "key = value" line, trimmed; the value is empty without "=".
struct KeyValue {
    bool hasSeparator = false;
    QString key;
    QString value;
};
// hasSeparator is checked on the whole line, independently of splitText(). Only the first two
// pieces are used, so any text in pieces after the second is not part of the value.
KeyValue keyValue(const QString& line) {
    KeyValue kv;
    kv.hasSeparator = line.contains(QLatin1Char('='));
    const QStringList pieces = splitText(line, QStringLiteral("="));
    if (!pieces.isEmpty())
        kv.key = pieces.at(0).trimmed();
    if (pieces.size() > 1)
        kv.value = pieces.at(1).trimmed();
    return kv;
}

// Files below `folder`, by name as the system lists them, subfolders in their place.
void collect(const QString& folder, QStringList& into) {
    // Hidden and system entries are listed too, and names are sorted without regard to case. The
    // walk goes depth first, so a subfolder's files appear at that subfolder's place among its
    // siblings. Only entries that are files are collected.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& e : entries) {
        if (e.isDir()) {
            if (!e.isSymLink()) // a link to a folder could lead round in a circle
                collect(e.filePath(), into);
        } else if (e.isFile()) {
            into << e.filePath();
        }
    }
}

} // namespace

// Builds the "short|long" name. "Read Me.txt" has 11 characters, so it gives "ReadMe.txt|Read
// Me.txt". "Application Setup.exe" has 21 characters; its compact form is "ApplicationSetup.exe",
// which gives "Applica~.exe|Application Setup.exe". The length test uses the name with its spaces,
// not the compact form.
QString shortLongName(const QString& name) {
    QString compact = name;
    compact.remove(QLatin1Char(' '));
    if (name.size() < 13)
        return compact + QLatin1Char('|') + name;
    return compact.left(7) + QLatin1Char('~') + compact.right(4) + QLatin1Char('|') + name;
}

// Fixes the order in which setFileData() collects folders, and with it the order of the Sequence
// numbers. Only the folders that are also in copiedFolders_ are read.
const QStringList& PackagePreparer::fileFolderOrder() {
    static const QStringList order = {
        QStringLiteral("Data"), QStringLiteral("Manuals"), QStringLiteral("Einf"),
        QStringLiteral("Dev"),  QStringLiteral("Eip"),     QStringLiteral("App"),
        QStringLiteral("LPI"),  QStringLiteral("XPI"),     QStringLiteral("STP"),
        QStringLiteral("INP"),  QStringLiteral("setup"),   QStringLiteral("bin"),
    };
    return order;
}

// The database object is created here but only opened in prepareDatabase().
PackagePreparer::PackagePreparer(const GeneralInfo& info, const SetupIni& setupInf,
                                 QString tempFolder, QStringList copiedFolders, InstallLog& log)
    : info_(info), ini_(setupInf), tempFolder_(std::move(tempFolder)),
      copiedFolders_(std::move(copiedFolders)), log_(log), db_(log) {
    // Ensures a trailing slash, so that tempFolder_ + name forms a path and relativeFilePath()
    // gives paths without a leading slash.
    if (!tempFolder_.endsWith(QLatin1Char('/')))
        tempFolder_ += QLatin1Char('/');
}

// Direct mode is asked for, but PackageDatabase treats both modes the same: every change waits for
// commit().
bool PackagePreparer::prepareDatabase(const QString& packagePath) {
    const int rc = db_.open(packagePath, PackageDatabase::Mode::Direct);
    if (rc != 0) {
        log_.error("Open file %s failed, ErrNr: %d", packagePath, rc);
        return false;
    }
    bool ok = false;
    // Only std::exception is caught; any other exception thrown by a step passes through
    // unchanged.
    try {
        struct Part {
            bool (PackagePreparer::*run)();
            const char* failure;
        };
        static const Part parts[] = {
            {&PackagePreparer::setGeneralData, "Set general data failed"},
            {&PackagePreparer::setFileData, "Set file data from Data folder failed"},
            {&PackagePreparer::setShortcuts, "Set shortcuts data failed"},
            {&PackagePreparer::setOleData, "Set COM data failed"},
            {&PackagePreparer::setUserActions, "Set user action data failed"},
            {&PackagePreparer::setExtensions, "Set extension data failed"},
            {&PackagePreparer::setIniFiles, "Set inifile data failed"},
        };
        ok = true;
        for (const Part& part : parts) {
            // The first step that fails stops the sequence. Its failure text is logged after
            // whatever the step logged itself.
            if (!(this->*part.run)()) {
                log_.error("%s", part.failure);
                ok = false;
                break;
            }
        }
    } catch (const std::exception&) {
        log_.error("Unknown error. Set data failed");
        ok = false;
    }
    // The commit happens only when every step succeeded. Otherwise close() rolls back, and the
    // file stays as the template was.
    if (ok) {
        const int commit = db_.commit();
        if (commit != 0) {
            log_.error("Commit of %s failed, ErrNr: %d", packagePath, commit);
            ok = false;
        }
    }
    db_.close();
    if (!ok)
        return false;
    // The package code is written after close(), in a transaction of its own. If this fails, the
    // product data committed above stays in the file.
    if (!setPackageCode(packagePath)) {
        log_.error("Set package code failed");
        return false;
    }
    return true;
}

// "insert or replace" overwrites an existing row with the same PropertyId. execute() gives only a
// bool, so a failure is recorded as rc = 1 in order to reach the same log line and return path.
bool PackagePreparer::setPackageCode(const QString& packagePath) {
    PackageDatabase db(log_);
    int rc = db.open(packagePath, PackageDatabase::Mode::Transacted);
    if (rc == 0 && !db.execute(QStringLiteral("insert or replace into `_SummaryInformation` "
                                              "(`PropertyId`, `Value`) values (9, ?)"),
                               {info_.PackageCode}))
        rc = 1;
    if (rc == 0)
        rc = db.commit();
    db.close();
    if (rc != 0) {
        log_.error("setPackageCode() failed (Err.No:%ld)", long(rc));
        return false;
    }
    return true;
}

// --- general data --------------------------------------------------------------------------

bool PackagePreparer::setGeneralData() {
    // The property names come from this fixed list and are formatted into the statement, while the
    // values are bound. An update that matches no Property row changes nothing and still counts as
    // success.
    const struct {
        const char* property;
        QVariant value;
    } properties[] = {
        {"ProductName", info_.ProductName},   {"ProductVersion", info_.ProductVersion},
        {"ProductCode", info_.ProductCode},   {"UpgradeCode", info_.UpgradeCode},
        {"ARPCONTACT", info_.ARPCONTACT},     {"ProductLanguage", info_.ProductLanguage},
        {"Manufacturer", info_.Manufacturer},
    };
    for (const auto& p : properties) {
        if (!db_.execute(QStringLiteral("update `Property` set `Value`=? where `Property`='%1'")
                             .arg(QLatin1String(p.property)),
                         {p.value}))
            return false;
    }

    // Start menu: "A|B;comment" gives the folder A with B inside it.
    QString menu = info_.MenuFolder;
    // For example, MenuFolder "Vendor|Tool" ; x is cut to "Vendor|Tool" , its quotes are removed,
    // and its trailing space is chopped, leaving Vendor|Tool. Leading spaces are kept.
    const qsizetype semicolon = menu.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        menu.truncate(semicolon);
    menu = withoutQuotes(menu);
    while (!menu.isEmpty() && menu.back().isSpace())
        menu.chop(1);
    const QStringList levels = splitText(menu, QStringLiteral("|"));
    // The first level renames the template's MyProgramMenuFolder row. With no levels, that row is
    // left as it is.
    if (!levels.isEmpty()) {
        if (!db_.execute(QStringLiteral("update `Directory` set `Directory_Parent`="
                                        "'ProgramMenuFolder', `DefaultDir`=? where "
                                        "`Directory`='MyProgramMenuFolder'"),
                         {levels.at(0)}))
            return false;
        QString parent = kMenuFolder;
        // Each further level becomes MyProgramMenuSubFolder1, MyProgramMenuSubFolder2 and so on,
        // each one a child of the one before it.
        for (int i = 1; i < levels.size(); ++i) {
            const QString key = QStringLiteral("MyProgramMenuSubFolder%1").arg(i);
            if (!db_.insert(QStringLiteral("Directory"),
                            {QStringLiteral("Directory"), QStringLiteral("Directory_Parent"),
                             QStringLiteral("DefaultDir")},
                            {key, parent, levels.at(i)}))
                return false;
            parent = key;
        }
    }

    // An empty DefaultDestination leaves the template's target for the custom action unchanged.
    if (!info_.DefaultDestination.isEmpty() &&
        !db_.execute(QStringLiteral("update `CustomAction` set `Target`=? where "
                                    "`Action`='DIRCA_TARGETDIR'"),
                     {info_.DefaultDestination}))
        return false;

    const QStringList upgradeColumns = {
        QStringLiteral("UpgradeCode"),   QStringLiteral("VersionMin"), QStringLiteral("VersionMax"),
        QStringLiteral("Language"),      QStringLiteral("Attributes"), QStringLiteral("Remove"),
        QStringLiteral("ActionProperty")};
    // The template's Upgrade rows are replaced by two rows for the same UpgradeCode. The first
    // covers versions from 0.0.1 up to this version and sets UPGRADEFOUND; the second covers this
    // version upwards and sets NEWPRODUCTFOUND. The empty texts are stored as NULL.
    if (!db_.execute(QStringLiteral("delete from `Upgrade`")) ||
        !db_.insert(QStringLiteral("Upgrade"), upgradeColumns,
                    {info_.UpgradeCode, QStringLiteral("0.0.1"), info_.ProductVersion, QString(),
                     256, QString(), QStringLiteral("UPGRADEFOUND")}) ||
        !db_.insert(QStringLiteral("Upgrade"), upgradeColumns,
                    {info_.UpgradeCode, info_.ProductVersion, QString(), QString(), 2, QString(),
                     QStringLiteral("NEWPRODUCTFOUND")}))
        return false;
    log_.info("Set property data successfully");
    return true;
}

// --- files ---------------------------------------------------------------------------------

bool PackagePreparer::setFileData() {
    // Files from "System Folder" are inserted first, so they take the lowest sequence numbers. The
    // other folders follow in fileFolderOrder().
    QStringList systemFiles;
    const QString systemFolder = tempFolder_ + QStringLiteral("System Folder");
    if (QFileInfo(systemFolder).isDir())
        collect(systemFolder, systemFiles);
    QStringList otherFiles;
    for (const QString& name : fileFolderOrder()) {
        if (copiedFolders_.contains(name))
            collect(tempFolder_ + name, otherFiles);
    }

    auto describe = [this](const QString& path) {
        CollectedFile f;
        const QFileInfo fi(path);
        f.name = fi.fileName();
        // For example, with the temp folder "/tmp/1.tmp/" and the file "/tmp/1.tmp/App/sub/x.dll",
        // the folder becomes "App\sub".
        f.folder = QDir(tempFolder_).relativeFilePath(fi.path());
        f.folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
        f.path = path;
        f.size = fi.size();
        return f;
    };
    for (const QString& path : systemFiles) {
        if (!insertFile(describe(path), true))
            return false;
    }
    for (const QString& path : otherFiles) {
        if (!insertFile(describe(path), false))
            return false;
    }
    log_.info("Set files info successfully");
    return true;
}

bool PackagePreparer::insertFile(const CollectedFile& file, bool systemFolder) {
    log_.info(systemFolder ? "insertSys32FileIntoDB: cName='%s', cPath='%s', cFile='%s'"
                           : "insertFileIntoDB: cName='%s', cPath='%s', cFile='%s'",
              file.name, file.folder, file.path);
    // Before the first file is written, the sequence starts at the smallest Sequence already in
    // File, or at 1 when the table is empty or the query fails.
    if (!sequenceStarted_) {
        const QString first =
            db_.value(QStringLiteral("select `Sequence` from `File` order by `Sequence`"));
        sequence_ = first.isEmpty() ? 1 : first.toInt();
        sequenceStarted_ = true;
    }
    const unsigned seq = unsigned(sequence_);
    // With sequence 7, a file gets the keys "F_0007" and "C_0007", or "SF_0007" and "SC_0007" for
    // a system-folder file. One component is created per file.
    const QString fileKey = keyed(systemFolder ? "SF_%.4u" : "F_%.4u", seq);
    const QString componentKey = keyed(systemFolder ? "SC_%.4u" : "C_%.4u", seq);
    const FileVersion version = readFileVersion(file.path);

    if (!db_.insert(QStringLiteral("File"),
                    {QStringLiteral("File"), QStringLiteral("Component_"),
                     QStringLiteral("FileName"), QStringLiteral("FileSize"),
                     QStringLiteral("Version"), QStringLiteral("Language"),
                     QStringLiteral("Attributes"), QStringLiteral("Sequence")},
                    {fileKey, componentKey, shortLongName(file.name), file.size, version.version,
                     version.language, 1024, sequence_}))
        return false;

    // A system-folder file goes straight into SystemFolder. Any other file gets a chain of
    // Directory rows built from its relative folder.
    QString directory = kSystemFolder;
    if (!systemFolder) {
        const std::optional<QString> chainEnd = directoryChain(componentKey, file.folder);
        if (!chainEnd)
            return false;
        directory = *chainEnd;
    }
    if (!db_.insert(QStringLiteral("Component"),
                    {QStringLiteral("Component"), QStringLiteral("ComponentId"),
                     QStringLiteral("Directory_"), QStringLiteral("Attributes"),
                     QStringLiteral("Condition"), QStringLiteral("KeyPath")},
                    {componentKey, newGuid(), directory, 0, QString(), fileKey}))
        return false;
    // Records the source path for each component, so that setShortcuts() can read an icon image
    // from it.
    sourceOfComponent_.insert(componentKey, file.path);
    // Only files outside the system folder can be moved by DIFFERENT_DESTINATION.
    if (!systemFolder && !applyDifferentDestination(file, componentKey, directory))
        return false;
    // Every Media row's LastSequence is set on each file, so after the last file it holds the last
    // sequence number used.
    if (!db_.insert(QStringLiteral("FeatureComponents"),
                    {QStringLiteral("Feature_"), QStringLiteral("Component_")},
                    {kFeature, componentKey}) ||
        !db_.execute(QStringLiteral("update `Media` set `LastSequence`=?"), {sequence_}))
        return false;
    // The sequence advances only after all of this file's rows exist. A failure returns early and
    // leaves it unchanged.
    ++sequence_;
    return true;
}

// Creates one Directory row and one CreateFolder row for each piece of the path, keyed
// componentKey_i and each under the one before, starting at TARGETDIR. For "C_0007" and "App\sub"
// this creates C_0007_0 (App, under TARGETDIR) and C_0007_1 (sub, under C_0007_0), and returns
// "C_0007_1". With no pieces, TARGETDIR itself is returned.
std::optional<QString> PackagePreparer::directoryChain(const QString& componentKey,
                                                       const QString& path) {
    QString p = path;
    p.replace(QStringLiteral("%system32%"), kSystemFolder);
    const QStringList pieces = splitText(p, QStringLiteral("\\"));
    QString parent = kTargetDir;
    QStringList chain;
    for (int i = 0; i < pieces.size(); ++i) {
        // The system folder is a folder of its own, not one below the target folder.
        if (i == 0 && pieces.at(0) == kSystemFolder) {
            parent = kSystemFolder;
            continue;
        }
        // The key uses the index of the piece. In "%system32%\x", the skipped first piece leaves x
        // keyed with _1, under SystemFolder.
        const QString key = QStringLiteral("%1_%2").arg(componentKey).arg(i);
        if (!db_.insert(QStringLiteral("Directory"),
                        {QStringLiteral("Directory"), QStringLiteral("Directory_Parent"),
                         QStringLiteral("DefaultDir")},
                        {key, parent, pieces.at(i)}) ||
            !db_.insert(QStringLiteral("CreateFolder"),
                        {QStringLiteral("Directory_"), QStringLiteral("Component_")},
                        {key, componentKey}))
            return std::nullopt;
        chain << key;
        parent = key;
    }
    // Replaces any chain recorded earlier for this component, so after a move it holds the chain
    // to the new destination.
    chainOfComponent_.insert(componentKey, chain);
    return parent;
}

bool PackagePreparer::applyDifferentDestination(const CollectedFile& file,
                                                const QString& componentKey, const QString&) {
    // Only the first line whose key equals the file's name is applied, since every path through
    // the loop body returns after it.
    for (const QString& line : ini_.sectionLines(QStringLiteral("DIFFERENT_DESTINATION"))) {
        const KeyValue kv = keyValue(line);
        if (kv.key != file.name)
            continue;
        // A line without a destination is logged as an error, but the build goes on with the file
        // in its original place.
        if (kv.value.isEmpty()) {
            log_.error("Missing destination path in this line: \"%s\"", line);
            return true;
        }
        log_.info("New destination path in this line: \"%s\"", line);
        // The component moves: its first chain gives way to the destination's.
        for (const QString& key : chainOfComponent_.value(componentKey)) {
            if (!db_.execute(QStringLiteral("delete from `CreateFolder` where `Directory_`=? and "
                                            "`Component_`=?"),
                             {key, componentKey}) ||
                !db_.execute(QStringLiteral("delete from `Directory` where `Directory`=?"), {key}))
                return false;
        }
        const std::optional<QString> chainEnd = directoryChain(componentKey, kv.value);
        if (!chainEnd)
            return false;
        // The folder under the temp folder is named after the last key of the new chain, with
        // SystemFolder replaced by System32. An existing copy of the file there is left alone,
        // since QFile::copy does not overwrite.
        QString folder = tempFolder_ + *chainEnd;
        log_.info("cTemp: \"%s\" cTmp: \"%s\"", folder, *chainEnd);
        folder.replace(kSystemFolder, QStringLiteral("System32"));
        log_.info("cTemp: \"%s\" cTmp: \"%s\"", folder, *chainEnd);
        QDir().mkpath(folder);
        const QString copy = folder + QLatin1Char('/') + file.name;
        if (!QFileInfo::exists(copy))
            QFile::copy(file.path, copy);
        log_.info("cDestDirectory: \"%s\" cComponentKey: \"%s\"", *chainEnd, componentKey);
        // Points the component at the last directory of the new chain.
        return db_.execute(
            QStringLiteral("update `Component` set `Directory_`=? where  `Component`=?"),
            {*chainEnd, componentKey});
    }
    return true;
}

// Looks the file up by the same "short|long" form that insertFile() stored, so a name that
// includes a folder part finds nothing. There is no order by clause, so when two files share a
// name, which component is returned is not fixed.
QString PackagePreparer::componentOfFile(const QString& fileName) {
    return db_.value(QStringLiteral("select `Component_` from `File` where `FileName`=?"),
                     {shortLongName(fileName)});
}

QString PackagePreparer::directoryOfComponent(const QString& component) {
    return db_.value(QStringLiteral("select `Directory_` from `Component` where `Component`=?"),
                     {component});
}

// --- shortcuts -----------------------------------------------------------------------------

bool PackagePreparer::setShortcuts() {
    // Each line reads "file = location, name". A line without "=", or with nothing after it, makes
    // the whole step fail.
    for (const QString& line : ini_.sectionLines(QStringLiteral("SHORTCUTS"))) {
        const KeyValue kv = keyValue(line);
        if (!kv.hasSeparator) {
            log_.error("Missing informations for shortcut \"%s\"", line);
            return false;
        }
        if (kv.value.isEmpty()) {
            log_.error("Missing another informations for shortcut \"%s\"", line);
            return false;
        }
        const QStringList parts = splitText(kv.value, QStringLiteral(","));
        const QString location = parts.value(0).trimmed();

        QString menuDirectory;
        // "%ProgramMenuFolder%\Tool" looks for a Directory row whose DefaultDir is "Tool", such as
        // a menu level made by setGeneralData(). If none is found, the shortcut goes into
        // MyProgramMenuFolder.
        if (location.contains(QLatin1String("%ProgramMenuFolder%"))) {
            menuDirectory = kMenuFolder;
            const QString below = splitText(location, QStringLiteral("\\")).value(1).trimmed();
            if (!below.isEmpty()) {
                const QString found = db_.value(
                    QStringLiteral("select `Directory` from `Directory` where `DefaultDir`=?"),
                    {below});
                if (!found.isEmpty())
                    menuDirectory = found;
            }
        } else if (location.contains(QLatin1String("%DesktopFolder%"))) {
            menuDirectory = QStringLiteral("DesktopFolder");
        } else {
            log_.error("Unknown folder \"%s\" for component \"%s\"", location, kv.key);
            return false;
        }

        // Quotes are removed from the name, and everything up to its first backslash is dropped:
        // "Tools\Viewer" gives Viewer. Without a name the key is used, so "App\viewer.exe" gives
        // viewer.exe.
        QString name = parts.size() > 1 ? withoutQuotes(parts.at(1)).trimmed() : kv.key;
        const qsizetype nameSlash = name.indexOf(QLatin1Char('\\'));
        if (nameSlash >= 0)
            name = name.mid(nameSlash + 1);

        // "folder\file" or "file", relative to the installation folder.
        QString target;
        // "App\viewer.exe" gives the target "[TARGETDIR]App\viewer.exe". "App\bin\v.exe" gives
        // "[TARGETDIR]App\bin\\v.exe", since only the backslashes after the first one are doubled.
        QString file = kv.key;
        const qsizetype slash = kv.key.indexOf(QLatin1Char('\\'));
        if (slash >= 0) {
            file = kv.key.mid(slash + 1);
            QString doubled = file;
            doubled.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
            target = QStringLiteral("[TARGETDIR]%1\\%2").arg(kv.key.left(slash), doubled);
        } else {
            target = QStringLiteral("[TARGETDIR]%1").arg(file);
        }
        const QString fileName = file.section(QLatin1Char('\\'), -1);
        const QString component = componentOfFile(fileName);
        if (component.isEmpty()) {
            log_.error("No component info for this file [%s] in the table Component_ found",
                       kv.key);
            return false;
        }
        const QString workingFolder = directoryOfComponent(component);

        // An icon already linked to the component through another shortcut is reused. Otherwise
        // the whole file is stored as the next ICONn. If the file cannot be read, this is logged,
        // and the shortcut is still added, with no icon.
        QString icon = db_.value(
            QStringLiteral("select `Icon_` from `Shortcut` where `Component_`=?"), {component});
        if (icon.isEmpty()) {
            // The icon's image is the file itself, as the package received it.
            const QString source = sourceOfComponent_.value(
                component,
                tempFolder_ + QString(kv.key).replace(QLatin1Char('\\'), QLatin1Char('/')));
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly)) {
                log_.error("Set record stream from \"%s\" failed", source);
            } else {
                const QString iconName = keyed("ICON%u", iconCount_);
                if (db_.insert(QStringLiteral("Icon"),
                               {QStringLiteral("Name"), QStringLiteral("Data")},
                               {iconName, in.readAll()})) {
                    icon = iconName;
                    ++iconCount_;
                } else {
                    log_.error("View modify failed by set new icon for \"%s\"", source);
                }
            }
        }

        if (!db_.insert(QStringLiteral("Shortcut"),
                        {QStringLiteral("Shortcut"), QStringLiteral("Directory_"),
                         QStringLiteral("Name"), QStringLiteral("Component_"),
                         QStringLiteral("Target"), QStringLiteral("Arguments"),
                         QStringLiteral("Description"), QStringLiteral("Hotkey"),
                         QStringLiteral("Icon_"), QStringLiteral("IconIndex"),
                         QStringLiteral("ShowCmd"), QStringLiteral("WkDir")},
                        {keyed("S%u", shortcutCount_), menuDirectory, shortLongName(name),
                         component, target, QString(), QString(), 0, icon, 0, 1, workingFolder}))
            return false;
        // The counter rises only after the row is in place, so the keys run S0, S1 and so on
        // without gaps.
        ++shortcutCount_;
    }
    log_.info("Set shortkeys data successfully");
    return true;
}

// --- registered programs and user programs --------------------------------------------------

bool PackagePreparer::addProgramPair(const QString& component, const QString& directory,
                                     const QString& install, const QString& uninstall) {
    // Adds an install action for every component, and an uninstall action only when an uninstall
    // command is given. Both are run from the component's directory.
    const QString installAction = QStringLiteral("CA_INST_") + component;
    const QString uninstallAction = QStringLiteral("CA_UNINST_") + component;
    const QStringList actionColumns = {QStringLiteral("Action"), QStringLiteral("Type"),
                                       QStringLiteral("Source"), QStringLiteral("Target")};
    if (!db_.insert(QStringLiteral("CustomAction"), actionColumns,
                    {installAction, 3170, directory, install}))
        return false;
    if (!uninstall.isEmpty() && !db_.insert(QStringLiteral("CustomAction"), actionColumns,
                                            {uninstallAction, 3170, directory, uninstall}))
        return false;

    // The sequence starts once per preparer: at the first existing Sequence strictly between 5600
    // and 5700, or at 5600 when there is none. The same is done between 2200 and 2300 for
    // uninstall actions.
    if (!installSequence_) {
        const QString first = db_.value(
            QStringLiteral("select `Sequence` from `InstallExecuteSequence` where `Sequence` > "
                           "5600 and `Sequence` < 5700"));
        installSequence_ = first.isEmpty() ? 5600 : first.toInt();
    }
    if (!uninstallSequence_) {
        const QString first = db_.value(
            QStringLiteral("select `Sequence` from `InstallExecuteSequence` where `Sequence`> "
                           "2200 and `Sequence` < 2300"));
        uninstallSequence_ = first.isEmpty() ? 2200 : first.toInt();
    }
    const QStringList sequenceColumns = {QStringLiteral("Action"), QStringLiteral("Condition"),
                                         QStringLiteral("Sequence")};
    // The counter is increased before each use, and again for each table. So with no existing
    // rows, the first component gets 5601 and 2201 in AdminExecuteSequence, then 5602 and 2202 in
    // InstallExecuteSequence.
    for (const char* table : {"AdminExecuteSequence", "InstallExecuteSequence"}) {
        if (!db_.insert(
                QLatin1String(table), sequenceColumns,
                {installAction, QStringLiteral("$%1>2").arg(component), ++*installSequence_}))
            return false;
        if (!uninstall.isEmpty() &&
            !db_.insert(
                QLatin1String(table), sequenceColumns,
                {uninstallAction, QStringLiteral("$%1=2").arg(component), ++*uninstallSequence_}))
            return false;
    }
    return true;
}

// Each line is a file name. regsvr32 registers it on install and unregisters it on uninstall.
bool PackagePreparer::setOleData() {
    for (const QString& line : ini_.sectionLines(QStringLiteral("OLE"))) {
        const QString file = line.trimmed();
        const QString component = componentOfFile(file);
        if (component.isEmpty()) {
            log_.error("No component info for this file [%s] in the table Component found", file);
            return false;
        }
        if (!addProgramPair(component, directoryOfComponent(component),
                            QStringLiteral("\"[SystemFolder]regsvr32.exe\" /s %1").arg(file),
                            QStringLiteral("\"[SystemFolder]regsvr32.exe\" /u /s %1").arg(file)))
            return false;
    }
    log_.info("Set OLE data successfully");
    return true;
}

// Each line reads "file = install arguments | uninstall arguments". For example, "tool.exe =
// /init" with the directory key C_0007_1 gives the command "[C_0007_1]tool.exe /init" and no
// uninstall action. A line without "=" gives an install command with empty arguments.
bool PackagePreparer::setUserActions() {
    const QString section = QStringLiteral("USER_ACTION_START");
    const QStringList lines = ini_.sectionLines(section);
    if (lines.isEmpty()) {
        log_.info("Section %s is empty", section);
        return true;
    }
    for (const QString& line : lines) {
        const KeyValue kv = keyValue(line);
        const QStringList arguments = splitText(kv.value, QStringLiteral("|"));
        const QString installArguments = withoutQuotes(arguments.value(0)).trimmed();
        const QString uninstallArguments = withoutQuotes(arguments.value(1)).trimmed();
        const QString component = componentOfFile(kv.key);
        if (component.isEmpty()) {
            log_.error("No component info for this file [%s] in the table Component found", kv.key);
            return false;
        }
        const QString directory = directoryOfComponent(component);
        const QString command = QStringLiteral("[%1]%2 %3");
        if (!addProgramPair(component, directory, command.arg(directory, kv.key, installArguments),
                            uninstallArguments.isEmpty()
                                ? QString()
                                : command.arg(directory, kv.key, uninstallArguments)))
            return false;
    }
    log_.info("Set user action start info successfully");
    return true;
}

// --- extensions and INI entries ------------------------------------------------------------

bool PackagePreparer::setExtensions() {
    // Each line reads "extension = file". The document type is the file name up to its first dot,
    // so "viewer.exe" gives "viewer.Document".
    for (const QString& line : ini_.sectionLines(QStringLiteral("EXTENSIONS"))) {
        const KeyValue kv = keyValue(line);
        if (!kv.hasSeparator) {
            log_.error("No argument for this extenshion [%s] in inifile", line);
            return false;
        }
        const QString& extension = kv.key;
        const QString& file = kv.value;
        const QString component = componentOfFile(file);
        if (component.isEmpty()) {
            log_.error("No component name for this file [%s] found in the table File", file);
            return false;
        }
        const QString directory = directoryOfComponent(component);
        if (directory.isEmpty()) {
            log_.error("No component directory for this file [%s] found in the table Component",
                       file);
            return false;
        }
        const QString type = file.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".Document");
        const QString program = QLatin1Char('[') + directory + QLatin1Char(']') + file;
        const QString dotted = QLatin1Char('.') + extension;
        const QString star = QStringLiteral("*");
        // Ten Registry rows are written for each extension. The rows named "*" have no value,
        // while the other rows set a key's default value. The "%1" placeholders are stored as
        // literal text.
        const struct {
            QString key, name, value;
        } rows[] = {
            {type, star, {}},
            {type + QStringLiteral("\\DefaultIcon"), star, {}},
            {type + QStringLiteral("\\DefaultIcon"), {}, program + QStringLiteral(",0")},
            {type + QStringLiteral("\\shell\\open\\command"), star, {}},
            {type + QStringLiteral("\\shell\\open\\command"),
             {},
             program + QStringLiteral(" \"%1\"")},
            {type + QStringLiteral("\\shell\\open\\ddeexec"), star, {}},
            {type + QStringLiteral("\\shell\\open\\ddeexec"), {}, QStringLiteral("[open(\"%1\")]")},
            {dotted, star, {}},
            {dotted, {}, type},
            {dotted + QStringLiteral("\\ShellNew"), QStringLiteral("NullFile"), {}},
        };
        // Extensions are numbered from 1, and their rows are keyed R_n_1 through R_n_10.
        const unsigned n = ++extensionCount_;
        unsigned row = 0;
        for (const auto& r : rows) {
            if (!db_.insert(
                    QStringLiteral("Registry"),
                    {QStringLiteral("Registry"), QStringLiteral("Root"), QStringLiteral("Key"),
                     QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Component_")},
                    {QString::asprintf("R_%u_%u", n, ++row), 0, r.key, r.name, r.value, component}))
                return false;
        }
        documentTypes_ << type;
    }
    log_.info("Set file extensions successfully");
    return true;
}

// Each line reads "file = directory|section|key|value|action". At least five parts are required,
// and any extra parts are ignored. The action is read with toInt(), so text that is not a number
// gives 0. Every entry is linked to DEF_COMPONENT.
bool PackagePreparer::setIniFiles() {
    static const struct {
        const char* given;
        const char* directory;
    } folders[] = {
        {"%ProgramMenuFolder%", "MyProgramMenuFolder"},
        {"%DesktopFolder%", "DesktopFolder"},
        {"%system32%", "SystemFolder"},
        {"%WindowsFolder%", "WindowsFolder"},
    };
    for (const QString& line : ini_.sectionLines(QStringLiteral("INIFILE"))) {
        const KeyValue kv = keyValue(line);
        if (!kv.hasSeparator) {
            log_.error("No arguments in [%s] in inifile", line);
            return false;
        }
        const QStringList args = splitText(kv.value, QStringLiteral("|"));
        if (args.size() < 5) {
            log_.error("Too few arguments in [%s] in inifile", line);
            return false;
        }
        QString directory = args.at(0);
        // Only a whole, exact match is replaced; any other directory text, such as
        // "%system32%\sub", is stored as given.
        for (const auto& f : folders) {
            if (directory == QLatin1String(f.given))
                directory = QLatin1String(f.directory);
        }
        if (!db_.insert(
                QStringLiteral("IniFile"),
                {QStringLiteral("IniFile"), QStringLiteral("FileName"),
                 QStringLiteral("DirProperty"), QStringLiteral("Section"), QStringLiteral("Key"),
                 QStringLiteral("Value"), QStringLiteral("Action"), QStringLiteral("Component_")},
                {keyed("I_%u", iniCount_), kv.key, directory, args.at(1), args.at(2), args.at(3),
                 args.at(4).trimmed().toInt(), QStringLiteral("DEF_COMPONENT")}))
            return false;
        ++iniCount_;
    }
    log_.info("Set inifiles data successfully");
    return true;
}

} // namespace kvdsetup
