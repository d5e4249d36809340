// lcomfile.ini is shared with other programs and may hold anything. Loading it, and using
// what it loaded for the port text and the dialog's port list, must not fail on any bytes;
// settings of the shapes the file can carry must save and load back equal. The module
// address text (KVD_MODULE_ADDRESS) gets the same treatment.
#include "FuzzSupport.h"

#include "link/ConnectionSettings.h"
#include "link/PortList.h"

#include <QString>

#include <sys/stat.h>

using namespace kvd;

namespace {

bool endsInReturn(const QString& s) {
    return s.endsWith(u'\r');
}

// What one line of the file can hold back: no line break, no carriage return at its end
// (the reader takes it for a CRLF line end), and three single digits for the frame line.
bool fitsTheFile(const ConnectionSettings& s) {
    const auto digit = [](int v) { return v >= 0 && v <= 9; };
    return digit(s.dataBitsIndex) && digit(s.parityIndex) && digit(s.stopBitsIndex) &&
           !s.stationText.contains(u'\n') && !endsInReturn(s.stationText) &&
           !s.portDevice.contains(u'\n') && !endsInReturn(s.portDevice);
}

void checkModuleAddress(const QString& text) {
    QString host = QStringLiteral("unchanged");
    int port = -7;
    if (!parseModuleAddress(text, host, port)) {
        FUZZ_CHECK(host == QStringLiteral("unchanged") && port == -7);
        return;
    }
    FUZZ_CHECK(!host.isEmpty() && host == host.trimmed());
    FUZZ_CHECK(port >= 1 && port <= 65535);
    // What it took, written back as host:port, reads the same.
    QString host2;
    int port2 = 0;
    FUZZ_CHECK(parseModuleAddress(host + u':' + QString::number(port), host2, port2));
    FUZZ_CHECK(host2 == host && port2 == port);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The environment would change what a load gives.
    ::unsetenv("KVD_MODULE_ADDRESS");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString folder = QString::fromStdString(kvdfuzz::privateSubfolder("in"));
    static const QString saved = QString::fromStdString(kvdfuzz::privateSubfolder("out"));

    kvdfuzz::writeFile(folder.toStdString(), kConnectionFile, data, size);
    ConnectionSettings s;
    LoadConnectionSettings(s, folder, QString());
    // The derived values stay within what the link accepts, whatever the indexes hold.
    FUZZ_CHECK(s.dataBits() == 7 || s.dataBits() == 8);
    FUZZ_CHECK(s.parity() >= 0 && s.parity() <= 2);
    FUZZ_CHECK(s.stopBits() == 1.0f || s.stopBits() == 2.0f);
    const int baud = s.baud();
    FUZZ_CHECK(baud == 4800 || baud == 9600 || baud == 19200 || baud == 38400);
    (void)s.portText();
    // The connection dialog preselects the saved port among those present.
    static const QStringList entries =
        portEntries({{QStringLiteral("/dev/ttyS2"), QString()},
                     {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB Serial Port")},
                     {QStringLiteral("/dev/pts/4"), QString()}});
    const int selected = findPortEntry(entries, s);
    FUZZ_CHECK(selected >= -1 && selected < entries.size());
    // A device path on line 1 is kept as it stands.
    FUZZ_CHECK(s.portDevice.isEmpty() || s.portDevice.startsWith(u'/'));

    if (fitsTheFile(s)) {
        FUZZ_CHECK(SaveConnectionSettings(s, saved, QString()));
        ConnectionSettings back;
        back.stationText = QStringLiteral("not read");
        LoadConnectionSettings(back, saved, QString());
        FUZZ_CHECK(back == s);
    }

    checkModuleAddress(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
