// The command-line switches that install or remove the service's activation file, and the
// file itself: $XDG_DATA_HOME/dbus-1/services/org.kvdtools.Kilnet.service.
#pragma once

#include <optional>
#include <string>

namespace kilnet {

inline constexpr const char* kBusName = "org.kvdtools.Kilnet";
inline constexpr const char* kObjectPath = "/Kilnet";
inline constexpr const char* kInterface = "org.kvdtools.IInvCom";

enum class Registration { Register, Unregister };

// At each "-" or "/" the rest of the command line from the next character on is compared,
// ignoring case, with "UnregServer" and "RegServer"; without a match the search goes on after
// that character. `commandLine` is the arguments joined by single spaces.
std::optional<Registration> scanCommandLine(const std::string& commandLine);

// The activation file's path: $XDG_DATA_HOME (absolute) or ~/.local/share, then
// dbus-1/services/org.kvdtools.Kilnet.service.
std::string activationFilePath();

// Writes the activation file with Exec = `executable` (a full path), creating its folders;
// removes it. 0 on success (removing a file that is not there succeeds too), else 1 with
// `error` set.
int registerServer(const std::string& executable, std::string* error = nullptr);
int unregisterServer(std::string* error = nullptr);

} // namespace kilnet
