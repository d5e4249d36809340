/*
 * Stores registry keys and values as rows of two SQLite tables in one file, opened lazily on first
 * use and kept open until destruction. Every public call first runs ensureOpen: writers pass true
 * so the file and its folder get created, while readers pass false so a missing file reads as
 * empty or not found. Key paths pass through normalized() before binding, and the hive enum is
 * stored as its number in text form. createKey writes a row for each level of a path, so setValue,
 * subKeys and isEmptyKey can rely on the parent rows existing.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace kvdsetup {

namespace {

// Finalizes the statement when it leaves scope, so each early return below releases it; finalizing
// a null statement does nothing.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Binds each string as text to placeholders 1, 2, ... in order. SQLITE_TRANSIENT makes SQLite copy
// the bytes, which is needed because each UTF-8 buffer is destroyed at the end of its loop pass.
bool prepare(sqlite3* db, const char* sql, Stmt& st, const QStringList& binds) {
    if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK)
        return false;
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray b = binds.at(i).toUtf8();
        if (sqlite3_bind_text(st.s, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            return false;
    }
    return true;
}

// Runs a statement to its end; true when it completed.
bool run(sqlite3* db, const char* sql, const QStringList& binds) {
    Stmt st;
    if (!prepare(db, sql, st, binds))
        return false;
    // Rows are stepped over and discarded, so this also suits statements that return rows but
    // whose results are not needed.
    int rc;
    do
        rc = sqlite3_step(st.s);
    while (rc == SQLITE_ROW);
    return rc == SQLITE_DONE;
}

// The enum's number as text, e.g. LocalMachine becomes "2".
QString hiveName(Registry::Hive hive) {
    return QString::number(int(hive));
}

} // namespace

Registry::Registry(QString file) : file_(std::move(file)) {}

Registry::~Registry() {
    sqlite3_close(db_);
}

// Gives the stored form of a path, e.g. "/Software//Kvd/" becomes "Software\Kvd". The empty string
// is the hive root, which is also the Parent of top-level keys.
QString Registry::normalized(const QString& key) {
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.contains(QStringLiteral("\\\\")))
        k.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k;
}

bool Registry::ensureOpen(bool create) {
    if (db_ != nullptr)
        return true;
    // Readers never create a file: a registry that was never written stays absent.
    if (!create && !QFileInfo::exists(file_))
        return false;
    if (create && !QDir().mkpath(QFileInfo(file_).absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(file_);
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // sqlite3_open_v2 can leave a handle even when it fails, so that handle is closed and db_ is
    // reset; a later call then tries again.
    if (sqlite3_open_v2(name.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // Waits up to 10 seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db_, 10000);
    // The "collate nocase" columns make every path and name lookup case-insensitive, including the
    // primary keys, so "Software" and "SOFTWARE" are the same key.
    if (!run(db_,
             "create table if not exists `Key` (`Hive` text not null, `Path` text not null "
             "collate nocase, `Parent` text collate nocase, `Name` text collate nocase, "
             "primary key (`Hive`, `Path`))",
             {}) ||
        !run(db_,
             "create table if not exists `Value` (`Hive` text not null, `Path` text not null "
             "collate nocase, `Name` text not null collate nocase, `Data` text, "
             "primary key (`Hive`, `Path`, `Name`))",
             {})) {
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

int Registry::createKey(Hive hive, const QString& key) {
    if (!ensureOpen(true))
        return kAccessDenied;
    const QString path = normalized(key);
    // An empty path is the root, which needs no row.
    if (path.isEmpty())
        return kSuccess;
    // Every level of the path is a key of its own, so subKeys() finds the levels.
    const QStringList pieces = path.split(QLatin1Char('\\'));
    // For "A\B\C" this inserts rows (A, parent "", A), (A\B, A, B) and (A\B\C, A\B, C). "insert or
    // ignore" leaves existing rows and their rowids in place, which keeps subKeys in creation
    // order.
    QString parent;
    for (const QString& piece : pieces) {
        const QString here = parent.isEmpty() ? piece : parent + QLatin1Char('\\') + piece;
        if (!run(db_,
                 "insert or ignore into `Key` (`Hive`, `Path`, `Parent`, `Name`) values "
                 "(?, ?, ?, ?)",
                 {hiveName(hive), here, parent, piece}))
            return kAccessDenied;
        parent = here;
    }
    return kSuccess;
}

int Registry::openKey(Hive hive, const QString& key) {
    if (!ensureOpen(false))
        return QFileInfo::exists(file_) ? kAccessDenied : kNotFound;
    Stmt st;
    if (!prepare(db_, "select 1 from `Key` where `Hive`=? and `Path`=?", st,
                 {hiveName(hive), normalized(key)}))
        return kAccessDenied;
    return sqlite3_step(st.s) == SQLITE_ROW ? kSuccess : kNotFound;
}

int Registry::setValue(Hive hive, const QString& key, const QString& name, const QString& value) {
    // Creating the key first means every value has its key row, so openKey in value() finds it.
    // "insert or replace" then overwrites the value with the same name, compared without regard to
    // case.
    const int rc = createKey(hive, key);
    if (rc != kSuccess)
        return rc;
    return run(db_,
               "insert or replace into `Value` (`Hive`, `Path`, `Name`, `Data`) values "
               "(?, ?, ?, ?)",
               {hiveName(hive), normalized(key), name, value})
               ? kSuccess
               : kAccessDenied;
}

std::optional<QString> Registry::value(Hive hive, const QString& key, const QString& name,
                                       int* error) {
    auto fail = [&](int code) -> std::optional<QString> {
        if (error)
            *error = code;
        return std::nullopt;
    };
    const int open = openKey(hive, key);
    if (open != kSuccess)
        return fail(open);
    Stmt st;
    if (!prepare(db_, "select `Data` from `Value` where `Hive`=? and `Path`=? and `Name`=?", st,
                 {hiveName(hive), normalized(key), name}))
        return fail(kAccessDenied);
    if (sqlite3_step(st.s) != SQLITE_ROW)
        return fail(kNotFound);
    // error is set to kSuccess only when a row was found. A NULL Data column gives an empty
    // string.
    if (error)
        *error = kSuccess;
    const unsigned char* t = sqlite3_column_text(st.s, 0);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
}

int Registry::deleteValue(Hive hive, const QString& key, const QString& name) {
    if (!ensureOpen(false))
        return kNotFound;
    // Deleting a value that does not exist still gives kSuccess.
    return run(db_, "delete from `Value` where `Hive`=? and `Path`=? and `Name`=?",
               {hiveName(hive), normalized(key), name})
               ? kSuccess
               : kAccessDenied;
}

int Registry::deleteKey(Hive hive, const QString& key) {
    if (!ensureOpen(false))
        return kNotFound;
    const QString path = normalized(key);
    if (path.isEmpty())
        return kAccessDenied; // never the whole hive
    // Plain prefix comparison: "like" would treat "_" in a key as a wild card.
    const QStringList b = {hiveName(hive), path};
    const bool values = run(db_,
                            "delete from `Value` where `Hive`=?1 and (`Path`=?2 or "
                            "substr(`Path`, 1, length(?2) + 1) = (?2 || '\\') collate nocase)",
                            b);
    const bool keys = run(db_,
                          "delete from `Key` where `Hive`=?1 and (`Path`=?2 or "
                          "substr(`Path`, 1, length(?2) + 1) = (?2 || '\\') collate nocase)",
                          b);
    return values && keys ? kSuccess : kAccessDenied;
}

QStringList Registry::subKeys(Hive hive, const QString& key) {
    QStringList names;
    if (!ensureOpen(false))
        return names;
    Stmt st;
    if (!prepare(db_, "select `Name` from `Key` where `Hive`=? and `Parent`=? order by rowid", st,
                 {hiveName(hive), normalized(key)}))
        return names;
    while (sqlite3_step(st.s) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
    return names;
}

// A registry that is missing or cannot be queried counts as empty, and so does a key that does not
// exist.
bool Registry::isEmptyKey(Hive hive, const QString& key) {
    if (!ensureOpen(false))
        return true;
    Stmt st;
    if (!prepare(db_, "select count(*) from `Value` where `Hive`=? and `Path`=?", st,
                 {hiveName(hive), normalized(key)}) ||
        sqlite3_step(st.s) != SQLITE_ROW)
        return true;
    return sqlite3_column_int(st.s, 0) == 0 && subKeys(hive, key).isEmpty();
}

} // namespace kvdsetup
