// The installer's log: every step writes one line, and the file is opened and closed for each
// line so that it is complete whenever the installer stops.
#pragma once

#include <QByteArray>
#include <QString>

#include <tuple>
#include <type_traits>

namespace kvdsetup {

class InstallLog {
public:
    enum Level { Info = 1, Error = 2 };

    // Logs to `path`; its older generation is `path` with the last letter replaced by "$"
    // (Setup.LOG -> Setup.LO$).
    explicit InstallLog(QString path);

    // Where the log lives: $KVD_SETUP_ROOT/Setup.LOG when that variable is set, else
    // /var/log/kvd-setup/Setup.LOG for root, else the user's data folder.
    static QString defaultPath();

    const QString& path() const { return path_; }
    QString olderPath() const;

    // One message, printf-style ("%s" takes a QString or text, "%d", "%u", "%ld").
    template <class... Args> void log(Level level, const char* format, const Args&... args) {
        auto held = std::make_tuple(hold(args)...);
        std::apply([&](const auto&... h) { write(level, formatMessage(format, pass(h)...)); },
                   held);
    }
    template <class... Args> void info(const char* format, const Args&... args) {
        log(Info, format, args...);
    }
    template <class... Args> void error(const char* format, const Args&... args) {
        log(Error, format, args...);
    }

    // Files above this size move to the older generation after the line that crossed it.
    static constexpr qint64 kRotateAbove = 1048576;
    // A message keeps at most this many characters.
    static constexpr int kMaxMessage = 599;

private:
    static QByteArray hold(const QString& s) { return s.toUtf8(); }
    static QByteArray hold(const char* s) { return QByteArray(s); }
    static QByteArray hold(const QByteArray& s) { return s; }
    template <class T> static T hold(T v) requires std::is_arithmetic_v<T> { return v; }
    static const char* pass(const QByteArray& s) { return s.constData(); }
    template <class T> static T pass(T v) requires std::is_arithmetic_v<T> { return v; }

    static QString formatMessage(const char* format, ...);
    void write(Level level, QString message);

    QString path_;
};

} // namespace kvdsetup
