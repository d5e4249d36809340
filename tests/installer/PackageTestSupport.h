// A scratch medium for the package tests: a copy of the built template, a temp folder with
// application files, Setup.inf text, and the completed database read back through SQLite.
#pragma once

#include "GeneralInfo.h"
#include "InstallLog.h"
#include "PrepareDatabase.h"
#include "SetupIni.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace kvdsetuptest {

// Each test gets its own temporary directory. SetUp copies the built Setup.dat template to
// tmp/Setup.msi and fills GeneralInfo with fixed values. A test then adds files with addFile, may
// set setupInf, calls prepare, and inspects the result with rows or one.
class PackageFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    kvdsetup::GeneralInfo info;
    QString setupInf;
    QStringList documentTypes;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(tempFolder()));
        // QFile::copy does not overwrite an existing file, so it can only succeed here because dir
        // is new; the permission call then makes the copy owner-writable whatever modes came from
        // the template.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVD_BIN_DIR "/Setup.dat"), package()));
        QFile::setPermissions(package(), QFile::ReadOwner | QFile::WriteOwner);
        info.ProductName = QStringLiteral("Product");
        info.PackageCode = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        info.ProductCode = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
        info.UpgradeCode = QStringLiteral("{99999999-8888-7777-6666-555555555555}");
        info.ProductVersion = QStringLiteral("1.34.0");
        info.Manufacturer = QStringLiteral("Maker");
        info.ARPCONTACT = QStringLiteral("service");
        info.ProductLanguage = 1033;
        info.DefaultDestination = QStringLiteral("[ProgramFilesFolder]\\[ProductName]");
        info.MenuFolder = QStringLiteral("Maker");
    }

    // The trailing slash lets package(), addFile and prepare append relative names directly; the
    // prepared package itself lives inside this temp folder.
    QString tempFolder() const { return dir.filePath(QStringLiteral("tmp")) + QLatin1Char('/'); }
    QString package() const { return tempFolder() + QStringLiteral("Setup.msi"); }
    QString logPath() const { return dir.filePath(QStringLiteral("Setup.LOG")); }
    QStringList log() const { return logMessages(logPath()); }

    // A file below the temp folder ("Data/Sub/a.txt").
    void addFile(const QString& relative, const QByteArray& bytes = "data") {
        const QString path = tempFolder() + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A new InstallLog and SetupIni are built from the current logPath and setupInf on every call.
    // documentTypes is stored even when prepareDatabase fails, so a test can check both outcomes.
    bool prepare(const QStringList& copied = {QStringLiteral("Data"), QStringLiteral("bin")}) {
        kvdsetup::InstallLog installLog(logPath());
        const kvdsetup::SetupIni ini = kvdsetup::SetupIni::fromText(setupInf);
        kvdsetup::PackagePreparer preparer(info, ini, tempFolder(), copied, installLog);
        const bool ok = preparer.prepareDatabase(package());
        documentTypes = preparer.documentTypes();
        return ok;
    }

    // The rows of `sql` on the package, fields joined by "|" (NULL as an empty field).
    QStringList rows(const QString& sql, const QString& path = {}) const {
        QStringList out;
        sqlite3* db = nullptr;
        const QByteArray name = QFile::encodeName(path.isEmpty() ? package() : path);
        // SQLite may hand back a handle even when opening fails, so it is closed before the marker
        // row is returned; opening read-only keeps a query from changing the package under test.
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return {QStringLiteral("<cannot open>")};
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            // A prepare error becomes a single "<error> ..." row, so an EXPECT_EQ on rows prints
            // the reason instead of an empty list.
            out << QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList fields;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    const unsigned char* t = sqlite3_column_text(stmt, i);
                    // A NULL column gives a null pointer and so an empty field, which looks the
                    // same as an empty text.
                    fields << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString());
                }
                out << fields.join(QLatin1Char('|'));
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }
    // Returns the first row, or an empty QString when the query yields none.
    QString one(const QString& sql) const { return rows(sql).value(0); }
};

} // namespace kvdsetuptest
