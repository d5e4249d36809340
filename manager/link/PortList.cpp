/*
 * Builds the connection dialog's entries from serial port descriptions and maps an entry back to
 * its port text. It matches saved settings to an entry by text first, then by the device behind
 * it. It turns a checkPortAccess result into advice text through ResourceLibrary strings.
 */
#include "link/PortList.h"

#include "core/ResourceLibrary.h"
#include "link/PortAccess.h"
#include "link/PortNames.h"
#include "resources/StringIds.h"

#include <QDir>
#include <QFile>
#include <QSerialPortInfo>

#include <algorithm>

namespace kvd {
namespace {

// com is the COM number, or 0; port is the shown port text; entry is the full "<port> :
// <description>" line.
struct Row {
    int com; // 0: none
    QString port;
    QString entry;
};

// The device a port text names, empty when it names none; lets "COM33" and "/dev/ttyUSB0"
// compare equal.
QString deviceOf(const QString& port) {
    return QString::fromStdString(portDevice(port.toStdString()));
}

} // namespace

QStringList portEntries(const QList<SerialPortDescription>& ports) {
    std::vector<Row> rows;
    for (const SerialPortDescription& p : ports) {
        // Devices outside the three COM families give 0 and keep their path. For example,
        // /dev/ttyUSB2 gives 35 and shows as "COM35", while /dev/pts/4 stays as it is.
        const int com = comNumberForDevice(p.device.toStdString());
        const QString port = com > 0 ? QStringLiteral("COM%1").arg(com) : p.device;
        QString description = p.description.trimmed();
        // An empty description falls back to the last path segment, so "/dev/ttyUSB0" shows
        // "ttyUSB0".
        if (description.isEmpty())
            description = p.device.section(u'/', -1);
        rows.push_back({com, port, port + QStringLiteral(" : ") + description});
    }
    // COM rows come before all others and sort by number, so COM2 precedes COM10, which text order
    // would not give. The other rows sort by port text, and stable_sort keeps ties in input order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if ((a.com > 0) != (b.com > 0))
            return a.com > 0;
        return a.com > 0 ? a.com < b.com : a.port < b.port;
    });
    QStringList entries;
    for (const Row& r : rows)
        entries.append(r.entry);
    entries.append(QString::fromLatin1(kTcpPortName));
    return entries;
}

QStringList availablePortEntries() {
    QList<SerialPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(), info.description()});
    return portEntries(ports);
}

QString portOfEntry(const QString& entry) {
    // " : " with its blanks: a device path may itself hold a colon (/dev/serial/by-path).
    const qsizetype sep = entry.indexOf(QStringLiteral(" : "));
    // An entry without the separator is taken whole.
    return (sep < 0 ? entry : entry.left(sep)).trimmed();
}

QString savedPortText(const ConnectionSettings& s) {
    if (!s.portDevice.isEmpty())
        return s.portDevice;
    if (s.portSelection == -1)
        return QString::fromLatin1(kTcpPortName);
    // comNumberOfSelection adds one, so selection 2 gives "COM3".
    return QStringLiteral("COM%1").arg(comNumberOfSelection(s.portSelection));
}

int findPortEntry(const QStringList& entries, const ConnectionSettings& s) {
    const QString saved = savedPortText(s);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (portOfEntry(entries[i]) == saved)
            return static_cast<int>(i);
    // The fallback compares devices, so a saved "/dev/ttyUSB0" finds the "COM33 : ..." entry. A
    // saved text that names no device, such as "TCPIP", stops here with -1.
    const QString device = deviceOf(saved);
    if (device.isEmpty())
        return -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (deviceOf(portOfEntry(entries[i])) == device)
            return static_cast<int>(i);
    return -1;
}

QString portAccessAdvice(const QString& device) {
    if (device.isEmpty())
        return {};
    // encodeName gives the path in the local file-name encoding that stat and access expect.
    const PortAccess a = checkPortAccess(QFile::encodeName(device).toStdString());
    const QString where = QDir::toNativeSeparators(device);
    const QString group = QString::fromStdString(a.group);
    ResourceLibrary& r = ResourceLibrary::instance();
    switch (a.problem) {
    case PortProblem::None:
        return {};
    case PortProblem::Missing:
        return r.format(ids::PortMissing, {where});
    case PortProblem::Folder:
        return r.format(ids::PortIsFolder, {where});
    case PortProblem::RegularFile:
        return r.format(ids::PortIsRegularFile, {where});
    case PortProblem::NotADevice:
        return r.format(ids::PortNotADevice, {where});
    case PortProblem::NoPermission:
        // The group fills two of the string's arguments, with the user's login name between them.
        return r.format(ids::PortNoPermission,
                        {where, group, QString::fromStdString(currentUserName()), group});
    }
    return {};
}

PortRights portRights(const QString& device) {
    const PortAccess a = checkPortAccess(QFile::encodeName(device).toStdString());
    // mayOpen is true only when checkPortAccess found no problem at all.
    return {QString::fromStdString(a.group), a.problem == PortProblem::None};
}

} // namespace kvd
