/*
 * Carries out the hand-over file at start-up and probes one drive station. processHandOver reads
 * the file's lines and dispatches on the first one. Mode 1 opens the project named on the second
 * line through the StartupHost. Mode 2 runs connectOne, which fills the connection settings from
 * the following lines, saves them, opens the link and probes the station before asking the host
 * for an online project. The file is deleted once it has been read, whatever the result.
 */
#include "app/HandOver.h"

#include "core/ResourceLibrary.h"
#include "core/TextLines.h"
#include "link/Exchange.h"
#include "link/PortNames.h"
#include "params/ModelTable.h"
#include "resources/StringIds.h"

#include <QDir>
#include <QFile>

namespace kvd {
namespace {

// Highest station number probeStation accepts; the lowest is 1.
constexpr int kMaxStation = 32;

// Line 4: "8N2"-style digits: data bits, parity (0 none, 1 odd, 2 even), stop bits.
void applyFrameFormat(ConnectionSettings& s, const QString& f) {
    // Fewer than three characters leave every index as it was, and so does any unlisted character:
    // "8N2" changes data bits and stop bits but keeps the parity.
    if (f.size() < 3)
        return;
    if (f[0] == u'7' || f[0] == u'8')
        s.dataBitsIndex = f[0] == u'7' ? 0 : 1;
    // The parity digit maps to the reversed index: 0 gives 2, 1 gives 1, 2 gives 0.
    if (f[1] == u'0')
        s.parityIndex = 2;
    else if (f[1] == u'1')
        s.parityIndex = 1;
    else if (f[1] == u'2')
        s.parityIndex = 0;
    const QChar last = f[f.size() - 1];
    if (last == u'1' || last == u'2')
        s.stopBitsIndex = last == u'1' ? 0 : 1;
}

HandOverResult connectOne(AppState& state, Prompter& prompter, StartupHost& host,
                          const QStringList& l) {
    ConnectionSettings& s = state.settings;
    const QString port = l.value(1);
    // A device path keeps its text and selects the entry before its COM number; otherwise the
    // number after the first three characters is looked up, e.g. 5 from "COM5".
    if (isDevicePath(port.toStdString())) {
        s.portDevice = port;
        s.portSelection = comNumberForDevice(port.toStdString()) - 1;
    } else {
        s.portDevice.clear();
        s.portSelection = selectionOfComNumber(leadingInt(port.mid(3)));
    }
    const QString baud = l.value(2);
    // Any other text, an empty line included, gives index 2.
    s.baudIndex = baud == u"4800" ? 0 : baud == u"9600" ? 1 : baud == u"38400" ? 3 : 2;
    applyFrameFormat(s, l.value(3));
    s.stationText = l.value(4);
    const int station = leadingInt(s.stationText);
    state.frequencyRegion = leadingInt(l.value(5));
    // The station is recorded before the link opens, so both failure paths below clear the list
    // again.
    state.stations.append(station);
    SaveConnectionSettings(s, state.programFolder, state.tempFolder);

    // Line 3's number and line 4's digits go to the link as they stand.
    // (Characters that are no valid digit fall back to the settings just derived.)
    const QString format = l.value(3);
    // digitValue() is -1 for a non-digit, so "8x1" sends 8 data bits, the derived parity and 1
    // stop bit.
    auto digit = [&](qsizetype i, int fallback) {
        const int d = i < format.size() ? format[i].digitValue() : -1;
        return d >= 0 ? d : fallback;
    };
    const int dataBits = format.size() >= 3 ? digit(0, s.dataBits()) : s.dataBits();
    const int parity = format.size() >= 3 ? digit(1, s.parity()) : s.parity();
    const float stop = static_cast<float>(
        format.size() >= 3 ? digit(format.size() - 1, s.stopBitsIndex + 1) : s.stopBitsIndex + 1);
    SerialLink& link = state.ensureLink();
    if (link.InitComm(port.toStdString(), leadingInt(baud), dataBits, parity, stop, 2048, 2048) ==
        0) {
        prompter.message(ids::CantOpenPort);
        state.link.reset();
        state.stations.clear();
        return HandOverResult::PortFailed;
    }
    if (probeStation(state, station) != LinkOk) {
        prompter.message(ids::CommunicationError);
        state.dropLink();
        state.stations.clear();
        return HandOverResult::ProbeFailed;
    }

    // The online project is created only after a successful probe, so a failed connection asks the
    // host for nothing.
    host.newOnlineProject();
    state.connected = true;
    state.stationText = QString::number(station);
    // The first recorded version divided by 1000, with three decimals: 1234 shows as "1.234".
    host.showStatus(1, QString::asprintf("%.3f", state.versions.value(0) * 0.001));
    host.showStatus(2, state.stationText);
    host.showStatus(3, state.modelName);
    host.showStatus(4, resText(ids::Online));
    // Only now: the new project's window refreshed the commands while still offline.
    host.connectionChanged();
    return HandOverResult::Connected;
}

} // namespace

QString commandLineFile(const QStringList& arguments) {
    // value(1) is an empty string when nothing follows the program name.
    QString file = arguments.value(1);
    if (file.endsWith(QStringLiteral("/dde")))
        file.chop(4);
    return file;
}

LinkError probeStation(AppState& state, int station) {
    // A station text whose number is no bus address would only send frames nobody answers.
    if (!state.link || station < 1 || station > kMaxStation)
        return LinkCommError;
    SerialLink& link = *state.link;
    const auto addr = static_cast<std::uint8_t>(station);
    std::vector<std::uint16_t> words;
    LinkError e = readRegisters(link, addr, 0x0002, 1, words, Pacing::Direct);
    if (e != LinkOk)
        return e;
    // The first read returns one word, cached as the run source; the second returns the model
    // code, then the version.
    state.cachedRunSource = words[0];
    e = readRegisters(link, addr, 0x0D00, 2, words, Pacing::Paced);
    if (e != LinkOk)
        return e;
    state.modelCodes.append(words[0]);
    state.versions.append(words[1]);
    state.driveModelCode = words[0];
    state.modelName = QString::fromStdString(modelName(words[0]));
    return LinkOk;
}

HandOverResult processHandOver(AppState& state, Prompter& prompter, StartupHost& host,
                               const QString& tempFolder) {
    if (tempFolder.isEmpty())
        return HandOverResult::NoFile;
    const QString path = QDir(tempFolder).filePath(kHandOverFile);
    // An unreadable file returns NoFile before the removal below, so it stays in the folder.
    const auto lines = readTextLines(path, 64 * 1024);
    if (!lines)
        return HandOverResult::NoFile;
    HandOverResult result = HandOverResult::Nothing;
    const QString mode = lines->value(0);
    if (mode == u"1") {
        if (lines->size() > 1)
            result = host.openProject(lines->at(1)) ? HandOverResult::Opened
                                                    : HandOverResult::OpenFailed;
    } else if (mode == u"2") {
        result = connectOne(state, prompter, host, *lines);
    }
    QFile::remove(path); // a failure to delete is no reason to stop
    return result;
}

} // namespace kvd
