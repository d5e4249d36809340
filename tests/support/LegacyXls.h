// Old binary workbooks (.xls) for the import tests, made by tests/support/make_legacy_xls.py
// with Debian's xlwt: a file another program wrote, not bytes of our own.
#pragma once

#include <QProcess>
#include <QString>

#ifndef KVD_TESTS_SOURCE_DIR
#error "KVD_TESTS_SOURCE_DIR must name the tests folder"
#endif

namespace kvdtest {

// Writes `xls` from the JSON description in `json` ({"Sheet": [[cell, ...], ...]}).
inline bool makeLegacyXls(const QString& json, const QString& xls) {
    QProcess p;
    // The system's Python, which has the Debian module (a user's own Python may not).
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(KVD_TESTS_SOURCE_DIR "/support/make_legacy_xls.py"), xls, json});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("make_legacy_xls.py: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace kvdtest
