/*
 * Every message goes to standard error and, when a path is set, is appended with a local timestamp
 * to the log file, which rotates to a single older generation once it grows past the limit. The
 * header's templates turn each argument into a form that lives through the variadic call before
 * `write` is reached.
 */
#include "InstallLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace kvdsetup {

InstallLog::InstallLog(QString path) : path_(std::move(path)) {}

// Precedence is the scratch root first, then root's system log folder, then the per-user data
// folder.
QString InstallLog::defaultPath() {
    const QString root = qEnvironmentVariable("KVD_SETUP_ROOT");
    if (!root.isEmpty())
        return QDir(root).filePath(QStringLiteral("Setup.LOG"));
    if (geteuid() == 0)
        return QStringLiteral("/var/log/kvd-setup/Setup.LOG");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kvd-setup/Setup.LOG");
}

QString InstallLog::olderPath() const {
    if (path_.isEmpty())
        return path_;
    // With "Setup.LOG" this gives "Setup.LO$"; an empty path stays empty, so no rotation target
    // exists.
    return path_.left(path_.size() - 1) + QLatin1Char('$');
}

QString InstallLog::formatMessage(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    QString message = QString::vasprintf(format, ap);
    va_end(ap);
    return message;
}

namespace {

// The local date and time as the user's locale writes them, with seconds and no time zone.
QString localStamp() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The letter 't' is the time-zone field of a Qt time format; removing it and trimming leaves
    // the separator before it out as well.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           now.time().toString(timeFormat.trimmed());
}

} // namespace

void InstallLog::write(Level level, QString message) {
    // The limit applies to the message alone, before the "INSTALL:" prefix and the timestamp are
    // added.
    if (message.size() > kMaxMessage)
        message.truncate(kMaxMessage);
    const QString line = (level == Error ? QStringLiteral("INSTALL:\tERROR: %1\n")
                                         : QStringLiteral("INSTALL:\t%1\n"))
                             .arg(message);
    const QByteArray bytes = line.toUtf8();
    // Standard error stands in for the debugger output.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);

    if (path_.isEmpty())
        return;
    // The folder is created for every line, so a log folder removed while the installer runs comes
    // back.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(localStamp().toUtf8() + bytes);
    file.close();
    // Rotation happens after the write, so the line that crossed the limit ends up in the older
    // generation. The older file is removed first because `QFile::rename` does not overwrite an
    // existing target.
    if (QFileInfo(path_).size() > kRotateAbove) {
        QFile::remove(olderPath());
        QFile::rename(path_, olderPath());
    }
}

} // namespace kvdsetup
