/*
 * Installs and removes a product described by a package whose tables are read through SQLite. The
 * package's tables are replayed on this system: files are copied, shortcuts become .desktop files,
 * and registry and INI rows go through the injected Registry and IniText. installProduct parses
 * KEY=VALUE properties, loads a Package, lets the command line override its properties, and then
 * hands it to install or remove. install first resolves every folder and finds every source file.
 * Only then does it change anything, noting each change in a Done so that a failure or a cancel
 * can pass that Done to undo. remove rebuilds a Done from the package tables and the product
 * record, then runs the same undo.
 */
#include "InstallEngine.h"

#include "IniText.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>

namespace kvdsetup {

// Each product's record is the subkey named by its product code below this key. enumProducts,
// productInfo, install and remove all build "kUninstallKey\code" the same way.
const QString InstallEngine::kUninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
// Each system-folder file the product copied gets a value here, named by its full destination path
// and set to "1". remove deletes a system-folder file only when its value is present.
const QString InstallEngine::kSharedFilesKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");

namespace {

// The folder below the package's folder where the files for SystemFolder are looked up.
const QString kSystemFolderSource = QStringLiteral("System Folder");

// Windows installer folder names are "short|long"; a "target:source" pair names the target
// first.
QString longName(const QString& defaultDir) {
    // Only the text before the first ':' is kept, then the part after '|'. For example, "APP~1|My
    // App:SRC" gives "APP~1|My App", which gives "My App".
    QString name = defaultDir.section(QLatin1Char(':'), 0, 0);
    if (name.contains(QLatin1Char('|')))
        name = name.section(QLatin1Char('|'), 1);
    return name;
}

// Callers append names straight after the result, so a trailing '/' is added when missing; an
// empty string becomes "/".
QString slash(QString path) {
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// Backslashes become slashes, doubled slashes one.
QString nativePath(QString path) {
    // Repeated until no "//" is left, because one replace pass turns "///" into "//". For example,
    // "a\\\\b\\c" becomes "a/b/c".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.contains(QStringLiteral("//")))
        path.replace(QStringLiteral("//"), QStringLiteral("/"));
    return path;
}

// A name that is one file name: no folder separators, not "." or "..".
QString fileNameOnly(QString name) {
    // For example, "docs/readme" becomes "docs_readme". An empty name, "." or ".." becomes "_", so
    // joining the result to a folder names an entry directly inside that folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

// Only these leading bytes count as an image: the PNG signature, SVG or XML text, and XPM text.
// Any other icon data leaves the shortcut without an Icon line.
bool isImage(const QByteArray& data) {
    return data.startsWith("\x89PNG") || data.startsWith("<svg") || data.startsWith("<?xml") ||
           data.startsWith("/* XPM */");
}

// Owns one prepared statement; the destructor finalizes it, which SQLite allows on a null
// statement after a failed prepare. text gives a null QString for a NULL column.
struct Query {
    sqlite3_stmt* s = nullptr;
    ~Query() { sqlite3_finalize(s); }
    QString text(int i) const {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
    }
    int integer(int i) const { return sqlite3_column_int(s, i); }
};

// Every row of `sql`; false when the statement cannot run (a missing table).
bool eachRow(sqlite3* db, const char* sql, const std::function<void(const Query&)>& row) {
    // The Query finalizes the statement on every return path.
    Query q;
    if (sqlite3_prepare_v2(db, sql, -1, &q.s, nullptr) != SQLITE_OK)
        return false;
    int rc;
    // Stops at the first result that is not a row. Reaching SQLITE_DONE is the only way to return
    // true, so an error partway through a table also counts as failure.
    while ((rc = sqlite3_step(q.s)) == SQLITE_ROW)
        row(q);
    return rc == SQLITE_DONE;
}

// "KEY=VALUE KEY2=\"a b\"" into properties; false when a piece is not of that form.
bool parseCommandLine(const QString& commandLine, QHash<QString, QString>& into) {
    // splitCommand honours quotes, so KEY="a b" arrives as the single piece KEY=a b. An empty
    // command line yields no pieces and returns true.
    const QStringList pieces = QProcess::splitCommand(commandLine);
    for (const QString& p : pieces) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        // A piece with no '=' or one starting with '=' (such as "=x") rejects the whole line. A
        // later duplicate key overwrites an earlier one; keys are trimmed but values are not.
        if (eq <= 0)
            return false;
        into.insert(p.left(eq).trimmed(), p.mid(eq + 1));
    }
    return true;
}

QString quoteForExec(const QString& arg) {
    // Arguments made only of these characters go out bare. Any other argument is wrapped in double
    // quotes with backslash, quote, backtick and dollar escaped, as the desktop entry Exec key
    // requires. For example, /opt/My App/run becomes "/opt/My App/run".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
    if (plain.match(arg).hasMatch())
        return arg;
    QString q = arg;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    q.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    q.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A command line whose program path may hold blanks without quotes: the longest run of
// leading words that names an existing file is the program, as the system's process start
// reads such a line.
bool splitProgram(const QString& command, QString* program, QStringList* arguments) {
    const QString trimmed = command.trimmed();
    // A leading quote already marks where the program ends, so ordinary splitting is enough.
    if (trimmed.startsWith(QLatin1Char('"'))) {
        const QStringList parts = QProcess::splitCommand(trimmed);
        if (parts.isEmpty())
            return false;
        *program = parts.at(0);
        *arguments = parts.mid(1);
        return true;
    }
    // Tries the longest prefix first. For "/opt/My App/run.sh -x", the words are "/opt/My",
    // "App/run.sh" and "-x". Three words do not name a file, two do, so the program is "/opt/My
    // App/run.sh" and the arguments are ["-x"].
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype n = words.size(); n >= 1; --n) {
        const QString candidate = words.mid(0, n).join(QLatin1Char(' '));
        if (QFileInfo(candidate).isFile()) {
            *program = candidate;
            *arguments = QProcess::splitCommand(words.mid(n).join(QLatin1Char(' ')));
            return true;
        }
    }
    // When no prefix names a file, the first word is returned as the program; the caller then
    // checks it and skips the action. Blank input gives false.
    if (words.isEmpty())
        return false;
    *program = words.at(0);
    *arguments = words.mid(1);
    return true;
}

} // namespace

// The tables of one package, read once.
struct InstallEngine::Package {
    QString path;
    QString sourceRoot; // the folder of the package, with "/"
    // Stays empty when the summary row is missing; it is stored in the product record as
    // PackageCode.
    QString packageCode;
    // Filled from the Property table, then overwritten by command-line properties in
    // installProduct; format looks up unknown bracket names here.
    QHash<QString, QString> properties;
    struct Dir {
        // An empty parent makes the folder a root, which resolveFolders places under TARGETDIR.
        QString parent;
        // Kept raw; longName is applied when folders are resolved.
        QString defaultDir;
    };
    // Keyed by the Directory column; the parent chain is followed through this map.
    QHash<QString, Dir> dirs;
    // Component to directory key. Files, and format's "[$Component]", reach their folder through
    // it.
    QHash<QString, QString> componentDir;
    struct File {
        // name already holds the long part of the FileName column.
        QString key, component, name;
    };
    QList<File> files;
    struct Shortcut {
        // dir and workDir are directory keys, target is formatted text, and icon is a key into
        // icons.
        QString key, dir, name, component, target, arguments, icon, workDir;
    };
    QList<Shortcut> shortcuts;
    // Raw icon data by Icon name; only data that isImage accepts is written out.
    QHash<QString, QByteArray> icons;
    struct Reg {
        // -1 selects LocalMachine; other values are clamped to 0..3 and cast to Registry::Hive.
        int root = 0;
        // A name of "*", "+" or "-" makes a key row rather than a named value.
        QString key, name, value, component;
    };
    QList<Reg> registry;
    struct Ini {
        // dirProperty is a folder key or a property naming a folder; empty means TARGETDIR.
        QString fileName, dirProperty, section, key, value;
        // install treats 1 as "only when missing" and 3 as "add to a comma list"; any other value
        // sets the entry like 0.
        int action = 0;
    };
    QList<Ini> iniFiles;
    // Directory keys, each listed once, whose folders are made even when empty.
    QStringList createFolders;
    struct Action {
        // For type 34, source is the directory key of the working folder. For type 51, source is
        // the property being set and target its value.
        QString name, source, target, condition;
        // The low six bits select the kind (34 or 51); runPrograms additionally requires the 1024
        // bit.
        int type = 0;
        int sequence = 0;
    };
    QList<Action> actions; // deferred programs in sequence order
    QString targetDirAction;

    // Resolved folders, each with "/".
    QHash<QString, QString> folder;
    // Directory key to the folder inside the package's folder where that directory's files are
    // looked for.
    QHash<QString, QString> source;

    // load rejects a package without it, because the product record key is named by it.
    QString productCode() const { return properties.value(QStringLiteral("ProductCode")); }

    bool load(const QString& file) {
        path = QFileInfo(file).absoluteFilePath();
        sourceRoot = slash(QFileInfo(file).absolutePath());
        sqlite3* db = nullptr;
        const QByteArray name = QFile::encodeName(file);
        // On failure the handle is still closed, since SQLite can hand one back even when opening
        // fails; closing a null handle does nothing.
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return false;
        }
        // The && chain stops at the first table that cannot be read, so every one of these tables
        // must exist, even if empty.
        bool ok =
            eachRow(db, "select `Property`, `Value` from `Property`",
                    [&](const Query& q) { properties.insert(q.text(0), q.text(1)); }) &&
            eachRow(db, "select `Directory`, `Directory_Parent`, `DefaultDir` from `Directory`",
                    [&](const Query& q) {
                        dirs.insert(q.text(0), {q.text(1), q.text(2)});
                    }) &&
            eachRow(db, "select `Component`, `Directory_` from `Component`",
                    [&](const Query& q) { componentDir.insert(q.text(0), q.text(1)); }) &&
            eachRow(db, "select `File`, `Component_`, `FileName` from `File` order by `Sequence`",
                    [&](const Query& q) {
                        files.append({q.text(0), q.text(1), longName(q.text(2))});
                    }) &&
            eachRow(db,
                    "select `Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, "
                    "`Arguments`, `Icon_`, `WkDir` from `Shortcut`",
                    [&](const Query& q) {
                        shortcuts.append({q.text(0), q.text(1), longName(q.text(2)), q.text(3),
                                          q.text(4), q.text(5), q.text(6), q.text(7)});
                    }) &&
            eachRow(db, "select `Name`, `Data` from `Icon`",
                    [&](const Query& q) {
                        // The blob is copied right away, because SQLite's pointer is valid only
                        // until the next step.
                        icons.insert(q.text(0), QByteArray(static_cast<const char*>(
                                                               sqlite3_column_blob(q.s, 1)),
                                                           sqlite3_column_bytes(q.s, 1)));
                    }) &&
            eachRow(db,
                    "select `Root`, `Key`, `Name`, `Value`, `Component_` from `Registry` "
                    "order by `Registry`",
                    [&](const Query& q) {
                        // Ordered by primary key; undo walks the matching Done entries in reverse.
                        registry.append({q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4)});
                    }) &&
            eachRow(db,
                    "select `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action` "
                    "from `IniFile` order by `IniFile`",
                    [&](const Query& q) {
                        iniFiles.append(
                            {q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5)});
                    }) &&
            eachRow(db, "select distinct `Directory_` from `CreateFolder`",
                    [&](const Query& q) { createFolders << q.text(0); }) &&
            eachRow(db,
                    "select a.`Action`, a.`Type`, a.`Source`, a.`Target`, s.`Condition`, "
                    "s.`Sequence` from `CustomAction` a join `InstallExecuteSequence` s on "
                    "s.`Action` = a.`Action` order by s.`Sequence`",
                    [&](const Query& q) {
                        // The join keeps only custom actions listed in the execute sequence, in
                        // sequence order.
                        actions.append({q.text(0), q.text(2), q.text(3), q.text(4), q.integer(1),
                                        q.integer(5)});
                    });
        // Read only after the required tables succeed; a missing summary row does not fail the
        // load, and packageCode then stays empty.
        if (ok) {
            eachRow(db, "select `Value` from `_SummaryInformation` where `PropertyId` = 9",
                    [&](const Query& q) { packageCode = q.text(0); });
        }
        sqlite3_close(db);
        return ok && !productCode().isEmpty();
    }
};

// What an installation did, so that a failure or a cancel can take it back, and what a
// removal takes away.
struct InstallEngine::Done {
    // Each path is removed one by one by undo.
    QStringList files;
    QStringList sharedFiles; // system-folder files the product added
    QStringList folders;     // removed when empty, deepest first
    struct Value {
        // Named deletes one value, WholeKey deletes the key with its contents, and Key deletes
        // nothing itself. After each entry, undo removes the key if it is left empty.
        enum Kind { Named, Key, WholeKey };
        Registry::Hive hive;
        QString key, name;
        Kind kind = Named;
    };
    QList<Value> values;
    struct IniEntry {
        QString file, section, key;
    };
    // install records only entries it created, so a take-back removes those alone.
    QList<IniEntry> iniEntries;
    // When set, undo also deletes localPackage and the product record key.
    bool recorded = false;
    QString localPackage;
};

// registry is held by reference, so it must outlive the engine.
InstallEngine::InstallEngine(SystemLocations locations, Registry& registry)
    : locations_(std::move(locations)), registry_(registry) {}

InstallEngine::~InstallEngine() = default;

QString InstallEngine::version() {
    return QStringLiteral("5.0.0.0");
}

// An empty path turns logging off.
void InstallEngine::enableLog(const QString& path, bool verbose) {
    logPath_ = path;
    verbose_ = verbose;
}

// Detail lines are written only in verbose mode. The file is opened and appended to for every
// line, and a failure to open is silent.
void InstallEngine::note(const QString& text, bool detail) {
    if (logPath_.isEmpty() || (detail && !verbose_))
        return;
    QDir().mkpath(QFileInfo(logPath_).absolutePath());
    QFile f(logPath_);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                 QStringLiteral(" MSI: ") + text + QLatin1Char('\n'))
                    .toUtf8());
}

// --- products ------------------------------------------------------------------------------

std::optional<QString> InstallEngine::enumProducts(int index) {
    // The index counts only subkeys whose WindowsInstaller value is "1". For example, with subkeys
    // A(1), B(none) and C(1), index 1 gives C; an index past the end gives nullopt. A missing
    // value compares unequal and is skipped.
    int at = 0;
    for (const QString& code : registry_.subKeys(Registry::LocalMachine, kUninstallKey)) {
        if (registry_.value(Registry::LocalMachine, kUninstallKey + QLatin1Char('\\') + code,
                            QStringLiteral("WindowsInstaller")) != QStringLiteral("1"))
            continue;
        if (at++ == index)
            return code;
    }
    return std::nullopt;
}

QString InstallEngine::productInfo(const QString& productCode, const QString& property) {
    // Maps the public property names to value names in the product record; any other property, or
    // an empty code, gives an empty string.
    static const QHash<QString, QString> names = {
        {QStringLiteral("InstalledProductName"), QStringLiteral("DisplayName")},
        {QStringLiteral("VersionString"), QStringLiteral("DisplayVersion")},
        {QStringLiteral("InstallDate"), QStringLiteral("InstallDate")},
        {QStringLiteral("PackageCode"), QStringLiteral("PackageCode")},
        {QStringLiteral("LocalPackage"), QStringLiteral("LocalPackage")},
        {QStringLiteral("InstallLocation"), QStringLiteral("InstallLocation")},
        {QStringLiteral("Publisher"), QStringLiteral("Publisher")},
    };
    const QString name = names.value(property);
    if (name.isEmpty() || productCode.isEmpty())
        return {};
    // A missing value also gives an empty string.
    return registry_
        .value(Registry::LocalMachine, kUninstallKey + QLatin1Char('\\') + productCode, name)
        .value_or(QString());
}

// --- formatting and folders ------------------------------------------------------------------

QString InstallEngine::format(const Package& p, const QString& text) const {
    // Replaces each [Name] token and copies other text unchanged. For example, with TARGETDIR
    // "/opt/App/", "[TARGETDIR]bin" gives "/opt/App/bin". "[\[]" gives "[", and "[$Comp]" gives
    // the folder of Comp's directory. An unclosed '[' copies the rest as it is.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != QLatin1Char('[')) {
            out += text.at(i++);
            continue;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        const QString name = text.mid(i + 1, close - i - 1);
        if (name.startsWith(QLatin1Char('\\')) && name.size() == 2)
            out += name.at(1); // [\[] and the like: the character itself
        else if (name.startsWith(QLatin1Char('$')))
            out += p.folder.value(p.componentDir.value(name.mid(1)));
        else if (p.folder.contains(name))
            out += p.folder.value(name);
        else
            out += p.properties.value(name); // unknown properties format as nothing
        i = close + 1;
    }
    return out;
}

QString InstallEngine::formatPath(const Package& p, const QString& text) const {
    return nativePath(format(p, text));
}

// Sets TARGETDIR first, then resolves every directory row, then works out source folders. It
// returns false only when a directory row cannot be resolved.
bool InstallEngine::resolveFolders(Package& p, const QString& targetDir) {
    // The 64-bit names map to the same folders as their plain names.
    const QHash<QString, QString> standard = {
        {QStringLiteral("ProgramFilesFolder"), locations_.programFiles},
        {QStringLiteral("ProgramFiles64Folder"), locations_.programFiles},
        {QStringLiteral("SystemFolder"), locations_.systemFolder},
        {QStringLiteral("System64Folder"), locations_.systemFolder},
        {QStringLiteral("WindowsFolder"), locations_.windowsFolder},
        {QStringLiteral("ProgramMenuFolder"), locations_.programMenu},
        {QStringLiteral("DesktopFolder"), locations_.desktop},
    };
    // Replaces any earlier resolution of this package.
    p.folder = standard;
    p.folder.insert(QStringLiteral("SourceDir"), p.sourceRoot);
    // The target is chosen in this order: the argument (the TARGETDIR property or the recorded
    // install location); then type-51 actions setting TARGETDIR, where the last one wins because
    // the loop does not break; then programFiles plus ProductName. At this point, format sees only
    // the standard folders and SourceDir.
    QString target = targetDir;
    if (target.isEmpty()) {
        for (const Package::Action& a : p.actions) {
            if ((a.type & 0x3f) == 51 && a.source == QLatin1String("TARGETDIR"))
                target = formatPath(p, a.target);
        }
    }
    if (target.isEmpty())
        target = locations_.programFiles + p.properties.value(QStringLiteral("ProductName"));
    // A drive letter or a relative folder has no place here: it goes below the program files.
    if (target.size() >= 2 && target.at(1) == QLatin1Char(':'))
        target = target.mid(2);
    // When a root is configured, a target outside it is also placed below programFiles.
    if (!target.startsWith(QLatin1Char('/')) ||
        (!locations_.root.isEmpty() && !target.startsWith(locations_.root)))
        target = locations_.programFiles + target;
    // cleanPath drops "." and ".." segments and the trailing slash; slash adds the slash back
    // before storing.
    target = QDir::cleanPath(nativePath(target));
    p.folder.insert(QStringLiteral("TARGETDIR"), slash(target));

    // Every other folder follows its parent chain.
    std::function<std::optional<QString>(const QString&, int)> resolve =
        [&](const QString& key, int depth) -> std::optional<QString> {
        // Results are memoized in p.folder, which also short-circuits standard folders and
        // TARGETDIR.
        if (p.folder.contains(key))
            return p.folder.value(key);
        // The depth limit stops cycles in the parent chain.
        if (depth > 64 || !p.dirs.contains(key))
            return std::nullopt;
        // For example, with TARGETDIR "/opt/pf/App/", APPDIR{"", "MyApp"} gives
        // "/opt/pf/App/MyApp/", and BIN{APPDIR, "bin"} gives "/opt/pf/App/MyApp/bin/".
        const Package::Dir d = p.dirs.value(key);
        const std::optional<QString> parent =
            d.parent.isEmpty() ? std::optional<QString>(p.folder.value(QStringLiteral("TARGETDIR")))
                               : resolve(d.parent, depth + 1);
        if (!parent)
            return std::nullopt;
        const QString name = longName(d.defaultDir);
        // A name of "." or an empty name shares its parent's folder.
        if (name.isEmpty() || name == QLatin1String(".")) {
            p.folder.insert(key, *parent);
            return *parent;
        }
        if (name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
            name.contains(QLatin1Char('\\')))
            return std::nullopt; // a folder name never leads elsewhere
        const QString path = *parent + name + QLatin1Char('/');
        p.folder.insert(key, path);
        return path;
    };
    // A single row that cannot be resolved fails the whole install or removal, after logging its
    // key.
    for (const QString& key : p.dirs.keys()) {
        if (!resolve(key, 0)) {
            note(QStringLiteral("Folder %1 cannot be resolved").arg(key));
            return false;
        }
    }

    // Source folders: the same chains below the package's folder; the system folder's files
    // come from "System Folder".
    std::function<QString(const QString&, int)> source = [&](const QString& key,
                                                             int depth) -> QString {
        // No memoizing here. Standard folders, unknown keys and over-deep chains fall back to the
        // package's own folder.
        if (key == QLatin1String("TARGETDIR") || key == QLatin1String("SourceDir"))
            return p.sourceRoot;
        if (key == QLatin1String("SystemFolder"))
            return p.sourceRoot + kSystemFolderSource + QLatin1Char('/');
        if (standard.contains(key) || depth > 64 || !p.dirs.contains(key))
            return p.sourceRoot;
        const Package::Dir d = p.dirs.value(key);
        const QString parent = d.parent.isEmpty() ? p.sourceRoot : source(d.parent, depth + 1);
        const QString name = longName(d.defaultDir);
        if (name.isEmpty() || name == QLatin1String("."))
            return parent;
        return parent + name + QLatin1Char('/');
    };
    for (const QString& key : p.dirs.keys())
        p.source.insert(key, source(key, 0));
    // Gives SystemFolder a source entry even when the package has no row for it.
    p.source.insert(QStringLiteral("SystemFolder"), source(QStringLiteral("SystemFolder"), 0));
    return true;
}

// --- running programs ----------------------------------------------------------------------

void InstallEngine::runPrograms(const Package& p, bool installing) {
    // Accepts only "$Name op number" conditions. The number is compared with 3 while installing
    // and 2 while removing. For example, "$Main>2" holds on install but not on removal, and
    // "$Main=2" holds only on removal.
    static const QRegularExpression stateTest(
        QStringLiteral("^\\s*\\$(\\w+)\\s*(>=|<=|<>|=|>|<)\\s*(\\d+)\\s*$"));
    for (const Package::Action& a : p.actions) {
        // Deferred programs run in a folder (type 34 and its flags); type 51 sets a folder.
        if ((a.type & 0x3f) != 34 || (a.type & 1024) == 0)
            continue;
        const QRegularExpressionMatch m = stateTest.match(a.condition);
        // A non-empty condition of another form skips the action and logs it. An empty condition
        // runs the action only while installing.
        if (!m.hasMatch()) {
            if (!a.condition.isEmpty())
                note(QStringLiteral("Action %1 skipped: condition %2").arg(a.name, a.condition));
            if (!a.condition.isEmpty() || !installing)
                continue;
        } else {
            const int state = installing ? 3 : 2;
            const int value = m.captured(3).toInt();
            const QString op = m.captured(2);
            const bool holds = op == QLatin1String(">")    ? state > value
                               : op == QLatin1String("<")  ? state < value
                               : op == QLatin1String(">=") ? state >= value
                               : op == QLatin1String("<=") ? state <= value
                               : op == QLatin1String("<>") ? state != value
                                                           : state == value;
            if (!holds)
                continue;
        }
        QString program;
        QStringList arguments;
        const QString command = formatPath(p, a.target);
        // A missing program is logged and skipped; nothing in this method changes the install or
        // removal result.
        if (!splitProgram(command, &program, &arguments) || !QFileInfo(program).isFile()) {
            note(QStringLiteral("Action %1: program of \"%2\" not found, ignored")
                     .arg(a.name, command));
            continue;
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // The working folder is the folder of the action's source key, or TARGETDIR when that key
        // has no folder.
        process.setWorkingDirectory(p.folder.value(a.source, p.folder.value("TARGETDIR")));
        // Error output goes to this process's stderr, and standard output is discarded.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        // The XDG overrides make the program use the configured data and config homes.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!locations_.dataHome.isEmpty())
            env.insert(QStringLiteral("XDG_DATA_HOME"), locations_.dataHome);
        if (!locations_.configHome.isEmpty())
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), locations_.configHome);
        process.setProcessEnvironment(env);
        note(QStringLiteral("Action %1: %2").arg(a.name, command));
        process.start();
        if (!process.waitForStarted(30000)) {
            note(
                QStringLiteral("Action %1 could not start: %2").arg(a.name, process.errorString()));
            continue;
        }
        // After programTimeoutMs_ the program is killed and given 5 seconds to be reaped, and the
        // next action runs.
        if (!process.waitForFinished(programTimeoutMs_)) {
            process.kill();
            process.waitForFinished(5000);
            note(
                QStringLiteral("Action %1 stopped after %2 ms").arg(a.name).arg(programTimeoutMs_));
            continue;
        }
        // The return code is ignored, as the action's type asks.
        note(QStringLiteral("Action %1 ended with %2").arg(a.name).arg(process.exitCode()));
    }
}

// --- install and remove --------------------------------------------------------------------

unsigned InstallEngine::installProduct(const QString& packagePath, const QString& commandLine) {
    note(QStringLiteral("Install of %1, command line \"%2\"").arg(packagePath, commandLine));
    QHash<QString, QString> given;
    // A malformed command line is rejected before the package is opened.
    if (!parseCommandLine(commandLine, given)) {
        note(QStringLiteral("Invalid command line"));
        return kInvalidCommandLine;
    }
    Package p;
    if (!p.load(packagePath)) {
        note(QStringLiteral("Package %1 cannot be opened").arg(packagePath));
        return kBadPackage;
    }
    // Command-line values override package properties; install reads TARGETDIR from this merged
    // set.
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        p.properties.insert(it.key(), it.value());
    // The key "REMOVE" must match exactly, but its value is compared without case. "REMOVE=all"
    // removes, while "remove=ALL" installs.
    if (given.value(QStringLiteral("REMOVE")).compare(QLatin1String("ALL"), Qt::CaseInsensitive) ==
        0)
        return remove(p);
    return install(p);
}

unsigned InstallEngine::install(Package& p) {
    const QString code = p.productCode();
    // An existing record returns kAlreadyInstalled before anything changes.
    if (registry_.openKey(Registry::LocalMachine, kUninstallKey + QLatin1Char('\\') + code) ==
        Registry::kSuccess) {
        note(QStringLiteral("Product %1 is already installed").arg(code));
        return kAlreadyInstalled;
    }
    if (!resolveFolders(p, p.properties.value(QStringLiteral("TARGETDIR"))))
        return kInstallFailure;
    const QString targetDir = p.folder.value(QStringLiteral("TARGETDIR"));
    const QStringList standardFolders = {locations_.programFiles, locations_.systemFolder,
                                         locations_.windowsFolder, locations_.programMenu,
                                         locations_.desktop};

    // Every source must be there before anything changes.
    struct Copy {
        QString from, to;
        bool system = false;
    };
    QList<Copy> copies;
    // Fails with nothing changed when any file lacks a folder or a source.
    for (const Package::File& f : p.files) {
        const QString dirKey = p.componentDir.value(f.component);
        const QString to = p.folder.value(dirKey);
        if (to.isEmpty()) {
            note(QStringLiteral("File %1: no folder").arg(f.key));
            return kInstallFailure;
        }
        // Candidates are the mapped source folder first, then the package folder plus the
        // directory key with SystemFolder renamed System32. For example, "x.dll" in SystemFolder
        // also tries "<root>System32/x.dll", and a file in BIN tries "<root>BIN/x.dll".
        QStringList candidates = {p.source.value(dirKey) + f.name,
                                  p.sourceRoot +
                                      QString(dirKey).replace(QStringLiteral("SystemFolder"),
                                                              QStringLiteral("System32")) +
                                      QLatin1Char('/') + f.name};
        if (dirKey == QLatin1String("SystemFolder")) {
            // A system file may also sit anywhere below "System Folder"; the iterator's first
            // match is taken.
            QDirIterator it(p.sourceRoot + kSystemFolderSource, {f.name}, QDir::Files,
                            QDirIterator::Subdirectories);
            if (it.hasNext())
                candidates << it.next();
        }
        QString from;
        for (const QString& c : candidates) {
            if (QFileInfo(c).isFile()) {
                from = c;
                break;
            }
        }
        if (from.isEmpty()) {
            note(QStringLiteral("Source of file %1 (%2) not found").arg(f.key, candidates.at(0)));
            return kInstallFailure;
        }
        copies.append({from, to + f.name, to == locations_.systemFolder});
    }

    // Each change is added to done as soon as it happens, so fail undoes exactly what was done so
    // far.
    Done done;
    auto fail = [&](unsigned result) {
        undo(p, done);
        return result;
    };
    // Walks up to the first existing ancestor, prepending each missing level. For example, with
    // /opt existing, "/opt/a/b/" records "/opt/a/" and "/opt/a/b/" once mkpath succeeds.
    auto makeFolder = [&](const QString& folder) {
        // Record each level made here, so a take-back removes exactly those.
        QStringList made;
        QString at = folder;
        while (!at.isEmpty() && !QFileInfo::exists(at)) {
            made.prepend(at);
            at = QFileInfo(QDir::cleanPath(at)).path();
        }
        if (!QDir().mkpath(folder))
            return false;
        for (const QString& m : made)
            done.folders << slash(QDir::cleanPath(m));
        return true;
    };

    // TARGETDIR is made even when no file goes into it.
    if (!makeFolder(targetDir))
        return fail(kInstallFailure);
    for (const QString& key : p.createFolders) {
        if (!makeFolder(p.folder.value(key)))
            return fail(kInstallFailure);
    }
    const QString sharedKey = kSharedFilesKey;
    for (const Copy& c : copies) {
        // Cancel is checked before each copy; cancelled_ may be empty.
        if (cancelled_ && cancelled_()) {
            note(QStringLiteral("Installation cancelled by the user"));
            return fail(kUserExit);
        }
        // A system file that already exists is kept and gets no shared-file value, so a later
        // removal leaves it.
        if (c.system && QFileInfo::exists(c.to)) {
            note(QStringLiteral("System file %1 exists, kept").arg(c.to), true);
            continue;
        }
        if (!makeFolder(QFileInfo(c.to).path())) {
            note(QStringLiteral("Folder of %1 cannot be made").arg(c.to));
            return fail(kInstallFailure);
        }
        // QFile::copy does not overwrite, so the destination is removed first.
        QFile::remove(c.to);
        if (!QFile::copy(c.from, c.to)) {
            note(QStringLiteral("Copy of %1 to %2 failed").arg(c.from, c.to));
            return fail(kInstallFailure);
        }
        // Gives 0644, or 0755 when the source is executable.
        const bool executable = QFileInfo(c.from).isExecutable();
        QFile::setPermissions(
            c.to,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                QFileDevice::ReadOther |
                (executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                            : QFileDevice::Permissions()));
        if (c.system) {
            done.sharedFiles << c.to;
            // The shared-file value is named by the full destination path.
            registry_.setValue(Registry::LocalMachine, sharedKey, c.to, QStringLiteral("1"));
        } else {
            done.files << c.to;
        }
        note(QStringLiteral("Installed %1").arg(c.to), true);
    }

    // Shortcuts: one .desktop file each; the icon when the package's icon is an image.
    for (const Package::Shortcut& s : p.shortcuts) {
        const QString folder = p.folder.value(s.dir);
        // A shortcut whose folder is unknown or cannot be made fails the install.
        if (folder.isEmpty() || !makeFolder(folder))
            return fail(kInstallFailure);
        const QString file = folder + fileNameOnly(s.name) + QStringLiteral(".desktop");
        const QString target = formatPath(p, s.target);
        QString icon;
        const QByteArray image = p.icons.value(s.icon);
        // The icon goes to installerCache/<ProductCode>/<icon name>. If the write fails, the
        // shortcut is written without an icon rather than failing.
        if (!s.icon.isEmpty() && isImage(image)) {
            const QString iconFolder =
                locations_.installerCache + p.productCode() + QLatin1Char('/');
            icon = iconFolder + fileNameOnly(s.icon);
            QSaveFile out(icon);
            if (!makeFolder(iconFolder) || !out.open(QIODevice::WriteOnly) ||
                out.write(image) != image.size() || !out.commit())
                icon.clear();
            else
                done.files << icon;
        }
        // The target is quoted for Exec; the formatted arguments are appended unquoted.
        QString exec = quoteForExec(target);
        const QString args = format(p, s.arguments).trimmed();
        if (!args.isEmpty())
            exec += QLatin1Char(' ') + args;
        // Name keeps the raw shortcut name; only the file name passes through fileNameOnly.
        QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                           .arg(s.name, exec);
        if (!s.workDir.isEmpty())
            text += QStringLiteral("Path=%1\n").arg(p.folder.value(s.workDir));
        if (!icon.isEmpty())
            text += QStringLiteral("Icon=%1\n").arg(icon);
        text += QStringLiteral("Terminal=false\n");
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
            note(QStringLiteral("Shortcut %1 cannot be written").arg(file));
            return fail(kInstallFailure);
        }
        // Gives 0744 to the .desktop file.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
        done.files << file;
    }

    // Registry rows: "*" and "+" make the key, "-" only marks it for removal.
    for (const Package::Reg& r : p.registry) {
        // For example, a root of 7 is clamped to 3.
        const Registry::Hive hive =
            r.root == -1 ? Registry::LocalMachine : Registry::Hive(std::clamp(r.root, 0, 3));
        const QString key = format(p, r.key);
        int rc;
        if (r.name == QLatin1String("*") || r.name == QLatin1String("+") ||
            r.name == QLatin1String("-")) {
            // "*" and "-" record WholeKey and "+" records Key. "-" writes nothing, but undo still
            // deletes the key.
            rc = r.name == QLatin1String("-") ? Registry::kSuccess : registry_.createKey(hive, key);
            done.values.append(
                {hive,
                 key,
                 {},
                 r.name == QLatin1String("+") ? Done::Value::Key : Done::Value::WholeKey});
        } else {
            // The entry is recorded before rc is checked, so fail's undo also visits a value whose
            // write failed.
            rc = registry_.setValue(hive, key, format(p, r.name), format(p, r.value));
            done.values.append({hive, key, format(p, r.name), Done::Value::Named});
        }
        if (rc != Registry::kSuccess) {
            note(QStringLiteral("Registry key %1 cannot be written (%2)").arg(key).arg(rc));
            return fail(kInstallFailure);
        }
    }

    // INI rows: action 0 sets the entry, 1 only when it is missing, 3 adds a tag to a list.
    for (const Package::Ini& e : p.iniFiles) {
        // A dirProperty with no folder is formatted as "[dirProperty]", so a property holding a
        // path can name the folder.
        const QString folder =
            e.dirProperty.isEmpty()
                ? targetDir
                : p.folder.value(e.dirProperty, formatPath(p, QLatin1Char('[') + e.dirProperty +
                                                                  QLatin1Char(']')));
        // The folder must be absolute before any INI file is touched.
        if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/'))) {
            note(QStringLiteral("INI folder %1 unknown").arg(e.dirProperty));
            return fail(kInstallFailure);
        }
        const QString file = slash(folder) + fileNameOnly(e.fileName);
        const QString value = format(p, e.value);
        QString old;
        const bool had = readProfileString(file, e.section, e.key, &old);
        QString write = value;
        // Action 1 leaves an existing entry as it is.
        if (e.action == 1 && had)
            continue;
        // For example, old "a,b" with value "c" gives "a,b,c", while value "b" keeps "a,b". An
        // empty old value is simply replaced.
        if (e.action == 3 && had && !old.isEmpty())
            write =
                old.split(QLatin1Char(',')).contains(value) ? old : old + QLatin1Char(',') + value;
        if (!makeFolder(slash(folder)) || !writeProfileString(file, e.section, e.key, write)) {
            note(QStringLiteral("INI file %1 cannot be written").arg(file));
            return fail(kInstallFailure);
        }
        if (!had)
            done.iniEntries.append({file, e.section, e.key});
    }

    // Runs after files, registry and INI rows are in place and before the record is written; its
    // outcome does not affect the result.
    runPrograms(p, true);

    // The product record and the cached package.
    if (!makeFolder(locations_.installerCache))
        return fail(kInstallFailure);
    // A random 32-bit number in hex, padded to 8 digits; for example 0x1a2b gives "00001a2b.msi".
    const QString local =
        locations_.installerCache +
        QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
        QStringLiteral(".msi");
    if (!QFile::copy(p.path, local)) {
        note(QStringLiteral("Package cannot be cached at %1").arg(local));
        return fail(kInstallFailure);
    }
    QFile::setPermissions(local, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
    done.localPackage = local;
    // Set before the record values are written, so a failure partway deletes both the cached
    // package and the partial record.
    done.recorded = true;
    const QString record = kUninstallKey + QLatin1Char('\\') + code;
    const struct {
        const char* name;
        QString value;
    } values[] = {
        {"DisplayName", p.properties.value(QStringLiteral("ProductName"))},
        {"DisplayVersion", p.properties.value(QStringLiteral("ProductVersion"))},
        {"Publisher", p.properties.value(QStringLiteral("Manufacturer"))},
        {"Contact", p.properties.value(QStringLiteral("ARPCONTACT"))},
        {"InstallDate", QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))},
        {"PackageCode", p.packageCode},
        {"LocalPackage", local},
        {"InstallLocation", targetDir},
        {"UpgradeCode", p.properties.value(QStringLiteral("UpgradeCode"))},
        {"WindowsInstaller", QStringLiteral("1")},
    };
    for (const auto& v : values) {
        if (registry_.setValue(Registry::LocalMachine, record, QLatin1String(v.name), v.value) !=
            Registry::kSuccess) {
            note(QStringLiteral("Product record cannot be written"));
            return fail(kInstallFailure);
        }
    }
    note(QStringLiteral("Product %1 installed in %2").arg(code, targetDir));
    return kSuccess;
}

unsigned InstallEngine::remove(Package& p) {
    const QString code = p.productCode();
    const QString record = kUninstallKey + QLatin1Char('\\') + code;
    // A product without a record returns kUnknownProduct with nothing changed.
    if (registry_.openKey(Registry::LocalMachine, record) != Registry::kSuccess) {
        note(QStringLiteral("Product %1 is not installed").arg(code));
        return kUnknownProduct;
    }
    // The recorded location passes through the same placement rules; an empty one falls back to
    // the actions and ProductName.
    const QString location = productInfo(code, QStringLiteral("InstallLocation"));
    if (!resolveFolders(p, location))
        return kInstallFailure;
    // Programs run with the removal state (2) before any file is taken away.
    runPrograms(p, false);

    Done done;
    for (const Package::File& f : p.files) {
        const QString folder = p.folder.value(p.componentDir.value(f.component));
        if (folder.isEmpty())
            continue;
        // A system-folder file is removed only when its shared-file value is present.
        if (folder == locations_.systemFolder) {
            if (registry_.value(Registry::LocalMachine, kSharedFilesKey, folder + f.name))
                done.sharedFiles << folder + f.name;
        } else {
            done.files << folder + f.name;
        }
    }
    for (const Package::Shortcut& s : p.shortcuts) {
        done.files << p.folder.value(s.dir) + fileNameOnly(s.name) + QStringLiteral(".desktop");
        done.folders << p.folder.value(s.dir);
    }
    // Every icon key is listed, whether or not it was written; removing a missing file is
    // harmless.
    const QString iconFolder = locations_.installerCache + code + QLatin1Char('/');
    for (const QString& icon : p.icons.keys())
        done.files << iconFolder + fileNameOnly(icon);
    done.folders << iconFolder;
    // The same kind mapping as install, so undo treats each row as install recorded it.
    for (const Package::Reg& r : p.registry) {
        const Registry::Hive hive =
            r.root == -1 ? Registry::LocalMachine : Registry::Hive(std::clamp(r.root, 0, 3));
        const bool keyRow = r.name == QLatin1String("*") || r.name == QLatin1String("-") ||
                            r.name == QLatin1String("+");
        done.values.append({hive, format(p, r.key), keyRow ? QString() : format(p, r.name),
                            !keyRow                        ? Done::Value::Named
                            : r.name == QLatin1String("+") ? Done::Value::Key
                                                           : Done::Value::WholeKey});
    }
    for (const Package::Ini& e : p.iniFiles) {
        const QString folder = e.dirProperty.isEmpty() ? p.folder.value(QStringLiteral("TARGETDIR"))
                                                       : p.folder.value(e.dirProperty);
        if (!folder.isEmpty())
            done.iniEntries.append({slash(folder) + fileNameOnly(e.fileName), e.section, e.key});
    }
    for (const QString& key : p.createFolders)
        done.folders << p.folder.value(key);
    // Iterating the hash yields its values, the directory key of every component.
    for (const QString& key : p.componentDir)
        done.folders << p.folder.value(key);
    // The installation folder and the empty folders above it, up to the program files.
    for (QString at = location;
         !at.isEmpty() && at.startsWith(locations_.programFiles) && at != locations_.programFiles;
         at = slash(QFileInfo(QDir::cleanPath(at)).path()))
        done.folders << slash(at);
    done.localPackage = productInfo(code, QStringLiteral("LocalPackage"));
    done.recorded = true;
    // undo performs the removal; the result is kSuccess whatever the individual removals return.
    undo(p, done);
    note(QStringLiteral("Product %1 removed").arg(code));
    return kSuccess;
}

// Order: files, shared files with their values, then the shared-file key if it is empty, registry
// entries in reverse, INI entries, the cached package and record, and folders last, once their
// contents are gone.
void InstallEngine::undo(const Package& p, Done& done) {
    for (const QString& f : done.files)
        QFile::remove(f);
    for (const QString& f : done.sharedFiles) {
        QFile::remove(f);
        registry_.deleteValue(Registry::LocalMachine, kSharedFilesKey, f);
    }
    if (registry_.isEmptyKey(Registry::LocalMachine, kSharedFilesKey))
        registry_.deleteKey(Registry::LocalMachine, kSharedFilesKey);
    // Reverse order takes later entries, such as subkeys, away before the entries written before
    // them.
    for (auto it = done.values.crbegin(); it != done.values.crend(); ++it) {
        if (it->kind == Done::Value::WholeKey)
            registry_.deleteKey(it->hive, it->key);
        else if (it->kind == Done::Value::Named)
            registry_.deleteValue(it->hive, it->key, it->name);
        // A key left without values and subkeys goes with the product.
        if (registry_.openKey(it->hive, it->key) == Registry::kSuccess &&
            registry_.isEmptyKey(it->hive, it->key))
            registry_.deleteKey(it->hive, it->key);
    }
    for (const Done::IniEntry& e : done.iniEntries)
        removeProfileString(e.file, e.section, e.key);
    if (done.recorded) {
        if (!done.localPackage.isEmpty())
            QFile::remove(done.localPackage);
        registry_.deleteKey(Registry::LocalMachine,
                            kUninstallKey + QLatin1Char('\\') + p.productCode());
    }
    // Folders deepest first, and only when nothing else is left in them.
    const QStringList keep = {locations_.programFiles,  locations_.systemFolder,
                              locations_.windowsFolder, locations_.programMenu,
                              locations_.desktop,       locations_.installerCache};
    QStringList folders = done.folders;
    folders.removeDuplicates();
    // Longer paths first, so "/a/b/" is tried before "/a/". rmdir removes only empty folders, so
    // anything still holding entries stays.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& f : folders) {
        if (!f.isEmpty() && !keep.contains(slash(f)))
            QDir().rmdir(f);
    }
}

} // namespace kvdsetup
