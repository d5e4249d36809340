// Why a serial device cannot be opened, in words a user can act on: the adapter is missing,
// the path names something that is not a port, or the user lacks the rights (on Linux a USB
// adapter belongs to group dialout, and a new user is not in it).
#pragma once

#include <string>

namespace kvd {

enum class PortProblem {
    None,        // a character device the user may read and write
    Missing,     // nothing at the path (or a link that points nowhere)
    Folder,      // a directory
    RegularFile, // a plain file
    NotADevice,  // a pipe, socket or block device
    NoPermission // a device the user may not open for reading and writing
};

struct PortAccess {
    PortProblem problem = PortProblem::None;
    std::string group; // the device's owning group, when it has a name
};

// Looks at the device as it is now. Root may open anything.
PortAccess checkPortAccess(const std::string& device);

// The user's login name, for the advice to join the port's group.
std::string currentUserName();

} // namespace kvd
