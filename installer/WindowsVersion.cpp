/*
 * Sorts an operating-system version record into one of the WindowsVersion codes and names those
 * codes. detectWindowsVersion asks the source for the extended record, falls back to the basic
 * one, then asks about 64-bit and classifies the record. HostVersionSource always gives the fixed
 * NT-platform record 10.0, which classifyWindowsVersion maps to HigherThanVista.
 */
#include "WindowsVersion.h"

#include <QSysInfo>

namespace kvdsetup {

std::optional<OsVersionRecord> HostVersionSource::extendedRecord() {
    // Traced: platform 2, major 10 is not at most 4, not 5 and not 6.0, so the code is
    // HigherThanVista (10).
    return OsVersionRecord{2, 10, 0, QString()};
}

std::optional<OsVersionRecord> HostVersionSource::basicRecord() {
    return extendedRecord();
}

// Example: "x86_64" and "arm64" give true, "i386" gives false.
std::optional<bool> HostVersionSource::runsOn64Bit() {
    // The kernel's architecture, not this program's: what a 32-bit program would learn.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString windowsVersionName(int code) {
    static const char* const names[] = {
        "Unknown",
        "Windows 95",
        "Windows 98",
        "Windows 98SE",
        "WWindows ME",
        "Windows NT",
        "Windows 2000",
        "Windows SERVER2003",
        "Windows XP",
        "Windows Vista",
        "Windows Version higher as Vista",
    };
    // The table's positions match the enum values 0 to 10; a negative or larger code falls back to
    // entry 0.
    if (code < 0 || code >= int(std::size(names)))
        return QString::fromLatin1(names[0]);
    return QString::fromLatin1(names[code]);
}

int classifyWindowsVersion(const OsVersionRecord& r) {
    if (r.platformId == 1) {
        // On the 9x platform only major 4 is known.
        if (r.major != 4)
            return WindowsVersion::Unknown;
        switch (r.minor) {
        case 0:
            return WindowsVersion::Windows95;
        case 10:
            // 98SE is chosen when the second character of the service-pack text is 'A', as in "
            // A"; otherwise it is 98.
            return r.servicePack.size() > 1 && r.servicePack.at(1) == QLatin1Char('A')
                       ? WindowsVersion::Windows98SE
                       : WindowsVersion::Windows98;
        case 90:
            return WindowsVersion::WindowsME;
        default:
            return WindowsVersion::Unknown;
        }
    }
    if (r.platformId == 2) {
        // Every NT-platform major of 4 or below counts as NT.
        if (r.major <= 4)
            return WindowsVersion::WindowsNT;
        if (r.major == 5) {
            switch (r.minor) {
            case 0:
                return WindowsVersion::Windows2000;
            case 1:
                return WindowsVersion::WindowsXP;
            case 2:
                return WindowsVersion::WindowsServer2003;
            default:
                // Unknown 5.x minors are treated as newer systems.
                return WindowsVersion::HigherThanVista;
            }
        }
        if (r.major == 6 && r.minor == 0)
            return WindowsVersion::WindowsVista;
        return WindowsVersion::HigherThanVista;
    }
    return WindowsVersion::Unknown;
}

WindowsVersion detectWindowsVersion(VersionSource& source, InstallLog& log) {
    WindowsVersion result;
    std::optional<OsVersionRecord> record = source.extendedRecord();
    if (!record)
        record = source.basicRecord();
    if (!record) {
        log.error("Could not get Windows version");
        return result;
    }
    // A source that cannot tell counts as 32-bit.
    result.Is64 = source.runsOn64Bit().value_or(false);
    result.code = classifyWindowsVersion(*record);
    return result;
}

} // namespace kvdsetup
