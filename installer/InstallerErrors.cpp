/*
 * Turns a numeric installer result code into its English message by scanning a fixed table of code
 * and text pairs, and gives a fixed fallback text for any code the table lacks. The table is a
 * function-local static array of string literals, so it is built once and lives for the whole
 * program; the text is only turned into a QString once a row matches.
 */
#include "InstallerErrors.h"

namespace kvdsetup {

// Returns the text of the first row whose code equals `code`. The codes in the table are unique,
// so the order of the rows only affects how long the scan takes, not which text is found. Code 0
// has a row of its own, so a successful result also gets a message rather than the fallback.
QString installerErrorText(unsigned code) {
    // The row type is an unnamed struct, so the table cannot be used outside this function.
    // Because it is static const, it is set up on the first call only, and the language makes that
    // first set-up safe against concurrent first calls. Several texts contain an embedded "\n"
    // after a sentence, so the error box breaks its line at that point.
    static const struct {
        unsigned code;
        const char* text;
    } table[] = {
        {0, "The action completed successfully."},
        {13, "The data is invalid."},
        {87, "One of the parameters was invalid."},
        {1601, "The Windows Installer service could not be accessed. \nContact your support "
               "personnel to verify that the Windows Installer service is properly registered."},
        {1602, "The user cancels installation."},
        {1603, "A fatal error occurred during installation."},
        {1604, "Installation suspended, incomplete."},
        {1605, "This action is only valid for products that are currently installed."},
        {1606, "The feature identifier is not registered."},
        {1607, "The component identifier is not registered."},
        {1608, "This is an unknown property."},
        {1609, "The handle is in an invalid state."},
        {1610, "The configuration data for this product is corrupt. \nContact your support "
               "personnel."},
        {1611, "The component qualifier not present."},
        {1612, "The installation source for this product is not available. \nVerify that the "
               "source exists and that you can access it."},
        {1613, "This installation package cannot be installed by the Windows Installer service. "
               "\nYou must install a Windows service pack that contains a newer version of the "
               "Windows Installer service."},
        {1614, "The product is uninstalled."},
        {1615, "The SQL query syntax is invalid or unsupported."},
        {1616, "The record field does not exist."},
        {1618, "Another installation is already in progress. \nComplete that installation before "
               "proceeding with this install."},
        {1619, "This installation package could not be opened. \nVerify that the package exists "
               "and is accessible, or contact the application vendor to verify that this is a "
               "valid Windows Installer package."},
        {1620, "This installation package could not be opened. \nContact the application vendor "
               "to verify that this is a valid Windows Installer package."},
        {1621, "There was an error starting the Windows Installer service user interface. "
               "\nContact your support personnel."},
        {1622, "There was an error opening installation log file. \nVerify that the specified "
               "log file location exists and is writable."},
        {1623, "This language of this installation package is not supported by your system."},
        {1624, "There was an error applying transforms. \nVerify that the specified transform "
               "paths are valid."},
        {1625, "This installation is forbidden by system policy. \nContact your system "
               "administrator."},
        {1626, "The function could not be executed."},
        {1627, "The function failed during execution."},
        {1628, "An invalid or unknown table was specified."},
        {1629, "The data supplied is the wrong type."},
        {1630, "Data of this type is not supported."},
        {1631, "The Windows Installer service failed to start. \nContact your support "
               "personnel."},
        {1632, "The Temp folder is either full or inaccessible. \nVerify that the Temp folder "
               "exists and that you can write to it."},
        {1633, "This installation package is not supported on this platform. \nContact your "
               "application vendor."},
        {1634, "Component is not used on this machine."},
        {1635, "This patch package could not be opened. \nVerify that the patch package exists "
               "and is accessible, or contact the application vendor to verify that this is a "
               "valid Windows Installer patch package."},
        {1636, "This patch package could not be opened. \nContact the application vendor to "
               "verify that this is a valid Windows Installer patch package."},
        {1637, "This patch package cannot be processed by the Windows Installer service. \nYou "
               "must install a Windows service pack that contains a newer version of the "
               "Windows Installer service."},
        {1638, "Another version of this product is already installed. \nInstallation of this "
               "version cannot continue. To configure or remove the existing version of this "
               "product, use Add/Remove Programs in Control Panel."},
        {1639, "Invalid command line argument. \nConsult the Windows Installer SDK for detailed "
               "command-line help."},
        {1640, "The current user is not permitted to perform installations from a client "
               "session of a server running the Terminal Server role service."},
        {1641, "The installer has initiated a restart. \nThis message is indicative of a "
               "success."},
        {1642, "The installer cannot install the upgrade patch because the program being "
               "upgraded may be missing or the upgrade patch updates a different version of the "
               "program. \nVerify that the program to be upgraded exists on your computer and "
               "that you have the correct upgrade patch."},
        {1643, "The patch package is not permitted by system policy."},
        {1644, "One or more customizations are not permitted by system policy."},
        {1645, "Windows Installer does not permit installation from a Remote Desktop "
               "Connection."},
        {1646, "The patch package is not a removable patch package."},
        {1647, "The patch is not applied to this product."},
        {1648, "No valid sequence could be found for the set of patches."},
        {1649, "Patch removal was disallowed by policy."},
        {1650, "The XML patch data is invalid."},
        {1651, "Administrative user failed to apply patch for a per-user managed or a "
               "per-machine application that is in advertise state."},
        {3010, "A restart is required to complete the install. \nThis message is indicative of "
               "a success. This does not include installs where the ForceReboot action is run."},
    };
    // A linear scan over about fifty rows. To support a new code, add a row. If a code were
    // entered twice, the later row could never be reached, because the first match returns at
    // once.
    for (const auto& row : table) {
        // The comparison is between unsigned values, so there is no sign conversion between the
        // table's codes and the caller's code.
        if (row.code == code)
            return QString::fromLatin1(row.text);
    }
    // Any code without a row lands here. For example, 1617 lies in the gap between the rows for
    // 1616 and 1618, so it returns "Unknown error"; so do 1600 and 4.
    return QStringLiteral("Unknown error");
}

} // namespace kvdsetup
