/*
 * Decides from the command line whether to install or remove the D-Bus activation file, builds
 * that file's path from the environment, and writes or deletes it. registerServer quotes the
 * executable path for the Exec line and writes through a temporary file that is then renamed onto
 * the target. Both writers return 1 with a message on failure and 0 otherwise.
 */
#include "Registration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <unistd.h>

namespace kilnet {

std::optional<Registration> scanCommandLine(const std::string& line) {
    // Each candidate compares the whole rest of the line, so "-RegServer extra" does not match;
    // with no later "-" or "/" the result is nullopt. "-regserver" or "/REGSERVER" alone gives
    // Register.
    for (std::size_t i = line.find_first_of("-/"); i != std::string::npos;
         i = line.find_first_of("-/", i + 1)) {
        const char* rest = line.c_str() + i + 1;
        if (strcasecmp(rest, "UnregServer") == 0)
            return Registration::Unregister;
        if (strcasecmp(rest, "RegServer") == 0)
            return Registration::Register;
    }
    return std::nullopt;
}

std::string activationFilePath() {
    std::string base;
    // An unset or relative XDG_DATA_HOME falls back to HOME's .local/share.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/dbus-1/services/" + kBusName + ".service";
}

namespace {

// The bus daemon splits Exec like a shell: quote a path with spaces or quotes in it.
std::string execValue(const std::string& path) {
    if (path.find_first_of(" \t'\"\\") == std::string::npos)
        return path;
    // The whole path goes inside single quotes, and each embedded quote becomes '\'' (close,
    // escaped quote, reopen); for example a'b is written as 'a'\''b'.
    std::string q = "'";
    for (char c : path)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

int registerServer(const std::string& executable, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path file = activationFilePath();
    std::error_code ec;
    // A failure to create the folders is not reported here; it surfaces as the write below
    // failing.
    fs::create_directories(file.parent_path(), ec);
    // Written beside and renamed, so the bus never reads half a file.
    const fs::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "[D-BUS Service]\nName=" << kBusName << "\nExec=" << execValue(executable) << "\n";
        out.close();
        if (!out) {
            if (error)
                *error = "cannot write " + tmp.string() + ": " + std::strerror(errno);
            fs::remove(tmp, ec);
            return 1;
        }
    }
    // Renaming onto the target replaces an existing activation file in one step.
    fs::rename(tmp, file, ec);
    if (ec) {
        if (error)
            *error = "cannot write " + file.string() + ": " + ec.message();
        fs::remove(tmp, ec);
        return 1;
    }
    return 0;
}

int unregisterServer(std::string* error) {
    std::error_code ec;
    // Removing a file that does not exist leaves ec clear, so it counts as success.
    std::filesystem::remove(activationFilePath(), ec);
    if (ec) {
        if (error)
            *error = "cannot remove " + activationFilePath() + ": " + ec.message();
        return 1;
    }
    return 0;
}

} // namespace kilnet
