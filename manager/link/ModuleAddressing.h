// The Ethernet module side of the connection dialog, without widgets: the module search,
// a new address and name for a listed module (IP settings, dialog 5780) and an address for a
// module that is not listed (other module, dialog 282). The dialog shows the dialogs and hands
// in their texts; every message goes to the Prompter.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "link/Connector.h"
#include "link/ModuleEntry.h"
#include "link/ModuleSearch.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace kvd {

// The typed texts: 0 when usable, else the id of the message that says why.
int checkModuleMac(const QString& mac);   // six hexadecimal pairs joined by "-"
int checkModuleIp(const QString& ip);     // four numbers up to 255
int checkDeviceName(const QString& name); // at most 26 characters

class ModuleAddressing {
public:
    ModuleAddressing(AppState& state, Prompter& prompter, ConnectionHost& host);

    // The dialog's search: the modules that answer, in the order of their answers, named
    // from sg2comfile.ini; a module already named in `modules` keeps that name. The count, or
    // -1 when none answered. The link is created for the search and closed after it.
    int search(std::vector<ModuleEntry>& modules);

    // IP settings after dialog 5780 for the entry `selected`: a changed address goes to the
    // module, then the modules are searched again and the entry with the same MAC is selected
    // (the first when it is gone; -1 when none answered). The name becomes the selected
    // entry's. False, after "set IP address failed!", when the module did not take the
    // address; nothing else changes then but the name.
    bool changeAddress(std::vector<ModuleEntry>& modules, int& selected, const QString& ip,
                       const QString& name);

    // Other module after dialog 282: the address goes to the module with the typed MAC; after
    // the module's settling time the modules are searched again and the entry with that MAC
    // is selected (the first when it is not listed). False after a message.
    bool assignAddress(std::vector<ModuleEntry>& modules, int& selected, const QString& mac,
                       const QString& ip);

    // The settling time after an address for a module that was not listed; tests replace
    // the wait.
    static constexpr std::chrono::milliseconds kSettleTime{5000};
    std::function<void(std::chrono::milliseconds)> wait;
    // Where the search goes when not as the settings say (the command line's choice).
    std::optional<SearchTarget> target;

private:
    SerialLink& link();
    void closeLink();
    static int indexOf(const std::vector<ModuleEntry>& modules, const std::string& mac);

    AppState& state_;
    Prompter& prompter_;
    ConnectionHost& host_;
};

} // namespace kvd
