/*
 * Sorts a device path into a PortProblem with stat and access, and names its owning group by gid.
 * It also finds the effective user's login name for the advice text.
 */
#include "link/PortAccess.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvd {
namespace {

// Falls back to the decimal gid when the lookup fails or the group has no entry, so the caller
// always gets some text.
std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group g{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

} // namespace

PortAccess checkPortAccess(const std::string& device) {
    PortAccess a;
    struct stat st {};
    // stat follows links, so a link pointing nowhere lands here and counts as Missing. Any errno
    // except EACCES also counts as Missing.
    if (::stat(device.c_str(), &st) != 0) {
        // ENOTDIR: a path through a file; EACCES on the way counts as a rights problem.
        a.problem = errno == EACCES ? PortProblem::NoPermission : PortProblem::Missing;
        return a;
    }
    // The group is filled before the type checks so the NoPermission advice can name it.
    a.group = groupName(st.st_gid);
    if (S_ISDIR(st.st_mode))
        a.problem = PortProblem::Folder;
    else if (S_ISREG(st.st_mode))
        a.problem = PortProblem::RegularFile;
    else if (!S_ISCHR(st.st_mode))
        a.problem = PortProblem::NotADevice;
    else if (::access(device.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        a.problem = PortProblem::NoPermission;
    return a;
}

// Looks up the effective uid first, then the USER environment variable, and finally the literal
// "$USER".
std::string currentUserName() {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    if (const char* user = ::getenv("USER"))
        return user;
    return "$USER";
}

} // namespace kvd
