/*
 * Reads and writes the four-line lcomfile.ini, the separate kvdmodule.ini and two environment
 * variables, and maps the stored radio indices to serial-line values. `LoadConnectionSettings`
 * applies lcomfile.ini, then kvdmodule.ini, then KVD_MODULE_ADDRESS, so a later source overrides
 * an earlier one for the module port. Each reader leaves a field unchanged when its source is
 * missing or invalid.
 */
#include "link/ConnectionSettings.h"

#include "core/TextLines.h"
#include "link/PortNames.h"
#include "link/SerialLink.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace kvd {

namespace {
// This is the upper bound, in milliseconds, accepted for ReplyTimeout in kvdmodule.ini.
constexpr int kMaxModuleReplyTimeoutMs = 60000;
} // namespace

QString ConnectionSettings::portText() const {
    // A stored device path takes precedence over both the TCP marker and the COM selection.
    if (!portDevice.isEmpty())
        return portDevice;
    if (portSelection == -1)
        return QStringLiteral("TCPIP");
    return QString::fromStdString(comPortText(comNumberOfSelection(portSelection)));
}

int ConnectionSettings::baud() const {
    static constexpr int kBauds[] = {4800, 9600, 19200, 38400};
    // An index outside 0..3 falls back to 19200, the same as the default index 2.
    return baudIndex >= 0 && baudIndex < 4 ? kBauds[baudIndex] : 19200;
}

int ConnectionSettings::dataBits() const {
    return dataBitsIndex == 0 ? 7 : 8;
}

int ConnectionSettings::parity() const {
    // Radio order is even, odd, none; the link counts none, odd, even.
    return parityIndex == 0 ? 2 : parityIndex == 1 ? 1 : 0;
}

float ConnectionSettings::stopBits() const {
    return stopBitsIndex == 0 ? 1.0f : 2.0f;
}

void LoadConnectionSettings(ConnectionSettings& s, const QString& folder,
                            const QString& fallbackFolder) {
    auto lines = readTextLines(QDir(folder).filePath(kConnectionFile));
    if (!lines && !fallbackFolder.isEmpty())
        lines = readTextLines(QDir(fallbackFolder).filePath(kConnectionFile));
    // Module settings and the environment address are applied even when no lcomfile.ini opens.
    loadModuleSettings(s, folder, fallbackFolder);
    applyModuleAddressFromEnvironment(s);
    if (!lines)
        return;
    const QStringList& l = *lines;
    if (l.size() > 0) {
        if (isDevicePath(l[0].toStdString())) {
            s.portDevice = l[0];
            // The selection is derived from the device path, so it is -1 whenever the path maps to
            // COM number 0.
            s.portSelection = comNumberForDevice(l[0].toStdString()) - 1;
        } else {
            s.portDevice.clear();
            s.portSelection = leadingInt(l[0]);
        }
    }
    if (l.size() > 1)
        s.baudIndex = leadingInt(l[1]);
    if (l.size() > 2 && l[2].size() == 3) {
        const int v = leadingInt(l[2]);
        s.dataBitsIndex = v / 100;
        s.parityIndex = v / 10 % 10;
        s.stopBitsIndex = v % 10;
    }
    if (l.size() > 3)
        s.stationText = l[3];
}

bool parseModuleAddress(const QString& text, QString& host, int& port) {
    const QString t = text.trimmed();
    const qsizetype colon = t.lastIndexOf(u':');
    const QString h = colon < 0 ? t : t.left(colon).trimmed();
    int p = SerialLink::kDefaultModulePort;
    if (colon >= 0) {
        bool ok = false;
        p = t.mid(colon + 1).trimmed().toInt(&ok);
        // A port that is not a number or is out of range fails before `host` and `port` are
        // touched.
        if (!ok || p < 1 || p > 65535)
            return false;
    }
    if (h.isEmpty())
        return false;
    host = h;
    port = p;
    return true;
}

void applyModuleAddressFromEnvironment(ConnectionSettings& s) {
    const QString v = qEnvironmentVariable("KVD_MODULE_ADDRESS");
    if (!v.isEmpty())
        parseModuleAddress(v, s.moduleHost, s.modulePort);
}

void loadModuleSettings(ConnectionSettings& s, const QString& folder,
                        const QString& fallbackFolder) {
    QString path = QDir(folder).filePath(kModuleSettingsFile);
    if (!QFileInfo(path).isFile() && !fallbackFolder.isEmpty())
        path = QDir(fallbackFolder).filePath(kModuleSettingsFile);
    if (!QFileInfo(path).isFile())
        return;
    const QSettings ini(path, QSettings::IniFormat);
    const QString address = ini.value(QStringLiteral("Module/SearchAddress")).toString().trimmed();
    // The address is kept only if `parseSearchAddress` accepts it; the trimmed text is stored as
    // written.
    if (parseSearchAddress(address.toStdString()))
        s.searchAddress = address;
    bool ok = false;
    const int port = ini.value(QStringLiteral("Module/Port")).toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        s.modulePort = port;
    const int timeout = ini.value(QStringLiteral("Module/ReplyTimeout")).toInt(&ok);
    if (ok && timeout >= 1 && timeout <= kMaxModuleReplyTimeoutMs)
        s.moduleReplyTimeoutMs = timeout;
}

SearchTarget searchTargetOf(const ConnectionSettings& s) {
    const QString env = qEnvironmentVariable("KVD_SEARCH_ADDRESS").trimmed();
    // The environment variable wins when it parses; an invalid value falls through to the
    // settings' address.
    if (const auto t = parseSearchAddress(env.toStdString()))
        return *t;
    if (const auto t = parseSearchAddress(s.searchAddress.trimmed().toStdString()))
        return *t;
    return SearchTarget{};
}

static bool writeSettings(const ConnectionSettings& s, const QString& path) {
    // `QSaveFile` replaces the file only on `commit`, so a failed write leaves the old file
    // intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString line1 = s.portDevice.isEmpty() ? QString::number(s.portSelection) : s.portDevice;
    // The three indices are written without separators, which matches the three-character check in
    // `LoadConnectionSettings` when each index is a single digit.
    const QString text = line1 + u'\n' + QString::number(s.baudIndex) + u'\n' +
                         QString::number(s.dataBitsIndex) + QString::number(s.parityIndex) +
                         QString::number(s.stopBitsIndex) + u'\n' + s.stationText + u'\n';
    f.write(text.toUtf8());
    return f.commit();
}

bool SaveConnectionSettings(const ConnectionSettings& s, const QString& folder,
                            const QString& fallbackFolder) {
    if (writeSettings(s, QDir(folder).filePath(kConnectionFile)))
        return true;
    // The fallback folder is tried only when writing in `folder` fails and a fallback is given.
    return !fallbackFolder.isEmpty() &&
           writeSettings(s, QDir(fallbackFolder).filePath(kConnectionFile));
}

} // namespace kvd
