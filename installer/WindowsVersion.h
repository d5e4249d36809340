// Which family of system the installer runs on. The answers come through a small source so
// that tests can play every system; the host's own source reports the newest family.
#pragma once

#include "InstallLog.h"

#include <QString>

#include <optional>

namespace kvdsetup {

struct OsVersionRecord {
    int platformId = 0; // 1 the 9x platform, 2 the NT platform
    unsigned major = 0;
    unsigned minor = 0;
    QString servicePack; // the service-pack text
};

class VersionSource {
public:
    virtual ~VersionSource() = default;
    virtual std::optional<OsVersionRecord> extendedRecord() = 0;
    virtual std::optional<OsVersionRecord> basicRecord() = 0;
    // Whether this 32-bit process runs on a 64-bit system; nothing when the system cannot
    // tell (older systems).
    virtual std::optional<bool> runsOn64Bit() = 0;
};

// This machine: a system of the newest family, 64-bit when its kernel is.
class HostVersionSource : public VersionSource {
public:
    std::optional<OsVersionRecord> extendedRecord() override;
    std::optional<OsVersionRecord> basicRecord() override;
    std::optional<bool> runsOn64Bit() override;
};

struct WindowsVersion {
    enum Code {
        Unknown = 0,
        Windows95 = 1,
        Windows98 = 2,
        Windows98SE = 3,
        WindowsME = 4,
        WindowsNT = 5,
        Windows2000 = 6,
        WindowsServer2003 = 7,
        WindowsXP = 8,
        WindowsVista = 9,
        HigherThanVista = 10,
    };
    int code = Unknown;
    bool Is64 = false;

    // Codes 5 and above; 0 to 4 count as the 9x family.
    bool isNtFamily() const { return code >= WindowsNT; }
};

// The display name of a code; "Unknown" for a code outside the table.
QString windowsVersionName(int code);

// The code of a version record.
int classifyWindowsVersion(const OsVersionRecord& record);

// Asks `source`; logs "Could not get Windows version" and gives code 0 when no record can be
// read (Is64 then stays false).
WindowsVersion detectWindowsVersion(VersionSource& source, InstallLog& log);

} // namespace kvdsetup
