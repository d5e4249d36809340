// The package database: an SQLite file with the installer's tables. Statements keep their
// text form, values travel as bound parameters, so no value can change a statement.
#pragma once

#include "InstallLog.h"

#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

namespace kvdsetup {

class PackageDatabase {
public:
    // Both modes collect every change in one transaction that only commit() makes lasting;
    // closing without it leaves the file as it was.
    enum class Mode { Direct, Transacted };

    // A single value is at most this many characters (a buffer of 72 with its terminator).
    static constexpr int kMaxValue = 71;
    // The code a too-long value reports, as the record call does for a small buffer.
    static constexpr int kMoreData = 234;

    explicit PackageDatabase(InstallLog& log) : log_(log) {}
    ~PackageDatabase();
    PackageDatabase(const PackageDatabase&) = delete;
    PackageDatabase& operator=(const PackageDatabase&) = delete;

    // 0, or the database's error code: the file must exist and be a database.
    int open(const QString& path, Mode mode);
    // 0, or the error code.
    int commit();
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs `sql` with `values` bound to its "?" in order (an empty text binds as no value,
    // a QByteArray as bytes). Logs "Open view ..." or "Exec view ..." and fails on error.
    bool execute(const QString& sql, const QVariantList& values = {});
    // "insert into `table` (`c1`, ...) values (?, ...)" through execute().
    bool insert(const QString& table, const QStringList& columns, const QVariantList& values);
    // The first field of the first row; empty when there is none, when it is longer than
    // kMaxValue, or on an error (which is logged).
    QString value(const QString& sql, const QVariantList& values = {});

    sqlite3* handle() const { return db_; }

private:
    InstallLog& log_;
    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
};

} // namespace kvdsetup
