// Unpacking the application archive "Data.bin" with minizip into the temp folder. Every entry
// lands below the folder: a stored name that is absolute or climbs out with ".." is refused
// and ends the unpacking, links are never created, and an archive that cannot be opened fails.
#pragma once

#include "InstallLog.h"

#include <QString>

namespace kvdsetup {

// Error numbers of our own besides minizip's (which are negative, from -1 to -106).
constexpr int kUnzipUnsafeName = -1001; // absolute, "..", or a drive letter
constexpr int kUnzipWriteFailed = -1002;

// Whether an entry's stored name stays below the extraction folder.
bool isSafeEntryName(const QString& name);

// Logs "Begin unzip ...", stops at the first failing entry with its line, and ends with
// "Unzip %ld items successfully" or "Unzip files was not successfully".
bool unpackArchive(const QString& archive, const QString& folder, InstallLog& log);

} // namespace kvdsetup
