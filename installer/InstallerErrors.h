// The texts of the installer's result codes, for the error box and the log.
#pragma once

#include <QString>

namespace kvdsetup {

// The published description of a Windows Installer result code; "Unknown error" for a code
// outside the table.
QString installerErrorText(unsigned code);

} // namespace kvdsetup
