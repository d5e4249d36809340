/*
 * Wraps one SQLite connection as the installer's package database. open() first makes sure the
 * file exists and really is a database, then starts an immediate transaction. execute(), insert()
 * and value() each prepare a statement, bind the caller's values through bindAll() and step it,
 * and a local Statement finalizes it on every return path. commit() makes the changes lasting, and
 * close() rolls back anything that was not committed. Failures come back as SQLite extended codes
 * and are logged together with the statement text.
 */
#include "PackageDatabase.h"

#include <QFile>

#include <sqlite3.h>

namespace kvdsetup {

namespace {

// One prepared statement, finalized on every path.
struct Statement {
    // Null until prepare() succeeds. sqlite3_finalize accepts a null statement and does nothing
    // with it, so a failed prepare needs no special case here.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// The byte length is passed explicitly, so SQLite reads exactly the UTF-8 text of `sql`. If
// preparing fails, s.stmt stays null and the destructor does nothing.
int prepare(sqlite3* db, const QString& sql, Statement& s) {
    const QByteArray text = sql.toUtf8();
    return sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.stmt, nullptr);
}

// SQLite numbers its parameters from 1, so value i is bound at position i + 1. Every integer type
// is bound as a 64-bit integer.
int bindAll(sqlite3_stmt* stmt, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        int rc = SQLITE_OK;
        const int at = i + 1;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(stmt, at, v.toLongLong());
            break;
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. This is needed because `bytes` is
        // a local that is destroyed when the case ends.
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, at, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        // Every other type is bound as its toString() text. A null variant or an empty text
        // becomes SQL NULL. For example, QString() passed as the Upgrade table's Language value is
        // stored as NULL, not as ''.
        default: {
            const QString text = v.toString();
            if (v.isNull() || text.isEmpty()) {
                rc = sqlite3_bind_null(stmt, at);
            } else {
                const QByteArray utf8 = text.toUtf8();
                rc = sqlite3_bind_text64(stmt, at, utf8.constData(), sqlite3_uint64(utf8.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        }
        }
        // The first failing bind ends the loop and its code is returned; the parameters after it
        // stay unbound.
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

PackageDatabase::~PackageDatabase() {
    close();
}

// The mode argument is ignored, so both modes behave the same. Calling close() first means that
// reopening rolls back and releases any previous handle. Without SQLITE_OPEN_CREATE, a missing
// file fails here instead of being created.
int PackageDatabase::open(const QString& path, Mode) {
    close();
    const QByteArray name = QFile::encodeName(path);
    int rc = sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_extended_result_codes(db_, 1);
    // Opening is lazy: reading the schema shows whether the file is a database at all.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db_, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    // "begin immediate" takes the write lock right away, so another writer is turned away now
    // rather than partway through the later changes.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db_, "begin immediate", nullptr, nullptr, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails. That is why the handle is
    // checked, used for its extended code, and closed.
    if (rc != SQLITE_OK) {
        if (db_ != nullptr)
            rc = sqlite3_extended_errcode(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        // If the extended code should read OK, SQLITE_ERROR is returned instead, so a caller never
        // sees 0 for a failed open.
        return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }
    inTransaction_ = true;
    return 0;
}

// If the commit fails, inTransaction_ stays true, so the close() that follows rolls the changes
// back.
int PackageDatabase::commit() {
    if (db_ == nullptr || !inTransaction_)
        return SQLITE_MISUSE;
    const int rc = sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return sqlite3_extended_errcode(db_);
    inTransaction_ = false;
    return 0;
}

// Can be called any number of times; a closed database returns at once.
void PackageDatabase::close() {
    if (db_ == nullptr)
        return;
    if (inTransaction_)
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    sqlite3_close(db_);
    db_ = nullptr;
}

// Returns true only when stepping ends with SQLITE_DONE. Rows that a statement produces are
// stepped through and thrown away.
bool PackageDatabase::execute(const QString& sql, const QVariantList& values) {
    if (db_ == nullptr) {
        log_.error("Open view \"%s\" failed, ErrNr: %u", sql, unsigned(SQLITE_MISUSE));
        return false;
    }
    Statement s;
    int rc = prepare(db_, sql, s);
    if (rc != SQLITE_OK) {
        log_.error("Open view \"%s\" failed, ErrNr: %u", sql,
                   unsigned(sqlite3_extended_errcode(db_)));
        return false;
    }
    rc = bindAll(s.stmt, values);
    if (rc == SQLITE_OK) {
        do
            rc = sqlite3_step(s.stmt);
        while (rc == SQLITE_ROW);
    }
    if (rc != SQLITE_DONE) {
        log_.error("Exec view \"%s\" failed, ErrNr: %u", sql,
                   unsigned(sqlite3_extended_errcode(db_)));
        return false;
    }
    return true;
}

// Table and column names are only wrapped in backquotes, while the values are bound. The number of
// values should match the number of columns. Extra values make binding fail with a range error,
// and missing ones leave their parameters as NULL.
bool PackageDatabase::insert(const QString& table, const QStringList& columns,
                             const QVariantList& values) {
    QStringList quoted;
    QStringList marks;
    for (const QString& c : columns) {
        quoted << QLatin1Char('`') + c + QLatin1Char('`');
        marks << QStringLiteral("?");
    }
    return execute(
        QStringLiteral("insert into `%1` (%2) values (%3)")
            .arg(table, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values);
}

// Reads only the first row. The Statement holder discards any further rows.
QString PackageDatabase::value(const QString& sql, const QVariantList& values) {
    if (db_ == nullptr) {
        log_.error("Open view [%s] failed, ErrNr: %d", sql, SQLITE_MISUSE);
        return {};
    }
    Statement s;
    if (prepare(db_, sql, s) != SQLITE_OK) {
        log_.error("Open view [%s] failed, ErrNr: %d", sql, sqlite3_extended_errcode(db_));
        return {};
    }
    if (bindAll(s.stmt, values) != SQLITE_OK) {
        log_.error("Exec view [%s] failed, ErrNr: %d", sql, sqlite3_extended_errcode(db_));
        return {};
    }
    const int rc = sqlite3_step(s.stmt);
    // No row gives the same empty result as a NULL field, and nothing is logged, so callers cannot
    // tell the two apart.
    if (rc == SQLITE_DONE)
        return {}; // simply no row
    if (rc != SQLITE_ROW) {
        log_.error("Fetch view [%s] failed, ErrNr: %d", sql, sqlite3_extended_errcode(db_));
        return {};
    }
    const unsigned char* text = sqlite3_column_text(s.stmt, 0);
    const QString result = text ? QString::fromUtf8(reinterpret_cast<const char*>(text),
                                                    sqlite3_column_bytes(s.stmt, 0))
                                : QString();
    // The check counts QString characters. For example, a 72-character field is logged with
    // kMoreData and returned as empty.
    if (result.size() > kMaxValue) {
        log_.error("Get string [%s] failed, ErrNr: %d", sql, kMoreData);
        return {};
    }
    return result;
}

} // namespace kvdsetup
