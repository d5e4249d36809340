#include "app/ReadCommands.h"

#include "link/Exchange.h"
#include "link/ModbusRtu.h"
#include "params/GroupReader.h"
#include "params/ModelTable.h"
#include "resources/StringIds.h"

namespace kvd {

namespace {

bool mayTransfer(TransferContext& c) {
    if (c.state.reading || c.state.writing)
        return false; // a transfer is already running (its progress window lets timers in)
    if (!c.state.connected || !c.state.link) {
        c.prompter.message(ids::NotConnected);
        return false;
    }
    return true;
}

// Steps shared by both read commands once the station is known: the drive's version, all
// groups, and the read values taken over by the project.
bool readStation(TransferContext& c, CQ770Doc& doc, int station, bool reloadInitialValues,
                 bool discardModified) {
    AppState& s = c.state;
    s.readStation = station;
    if (!readDriveVersion(s, c.prompter, doc, station)) {
        s.reading = false;
        return false;
    }
    s.reading = true;
    if (!readAllGroups(s, doc, c.prompter, station)) {
        // Nothing is copied, so the project's edits stay, and with them its modified flag.
        s.reading = false;
        c.prompter.messageText(s.lastErrorText);
        return false;
    }
    doc.adoptReadValues();
    c.prompter.progressEnd();
    s.reading = false;
    if (discardModified)
        doc.setModified(false);
    if (reloadInitialValues)
        doc.ApplyInitialValues();
    doc.clearModifiedMarks();
    c.host.refreshList();
    c.prompter.message(ids::ReadCompleted, {}, Icon::Information);
    return true;
}

} // namespace

bool readCommand(TransferContext& c, CQ770Doc& doc) {
    if (!mayTransfer(c))
        return false;
    const std::optional<int> station = c.stations.chooseStation(ids::DialogRead, c.state.stations);
    if (!station)
        return false;
    c.state.readStation = *station;
    c.state.reading = true;
    bool discardModified = false;
    if (doc.isModified()) {
        if (c.prompter.ask(ids::SaveModifiedQuestion, Buttons::YesNoCancel) == Answer::Yes) {
            if (!doc.OnFileSave()) {
                c.state.reading = false;
                return false;
            }
        } else {
            // Cancel counts as No: the read replaces the edits, so they are not asked about
            // again. The flag goes only once the read has replaced them.
            discardModified = true;
        }
    }
    return readStation(c, doc, *station, true, discardModified);
}

bool readAfterConnect(TransferContext& c, ProjectOps& projects) {
    if (c.prompter.ask(ids::OfferReadAfterConnect, Buttons::YesNo) != Answer::Yes)
        return false;
    if (!mayTransfer(c))
        return false;
    const std::optional<int> station =
        c.stations.chooseStation(ids::DialogStationSelect, c.state.stations);
    if (!station)
        return false;
    if (!projects.document()) {
        std::vector<std::uint16_t> words;
        const LinkError e = readRegisters(*c.state.link, static_cast<std::uint8_t>(*station),
                                          kModelRegister, 1, words);
        if (e == LinkOk) {
            c.state.driveModelCode = words[0];
            const std::string name = modelName(words[0]);
            if (!name.empty())
                c.state.modelName = QString::fromStdString(name);
        } else {
            c.prompter.message(rtu::linkErrorMessage(e));
        }
        // A new project: a later Save must ask for its file instead of overwriting the last
        // project's.
        c.state.projectPath.clear();
        if (!projects.newDocument())
            return false;
    }
    CQ770Doc* doc = projects.document();
    return doc && readStation(c, *doc, *station, false, false);
}

} // namespace kvd
