// kvd status, run, stop, fwd, rev, abnormal, reset, jog and freq: the status monitor's polls
// and the control panel's buttons, on the same operations as the windows.
#include "cli/Commands.h"
#include "cli/Session.h"
#include "monitor/ControlPanel.h"
#include "monitor/MonitorPoll.h"

#include <QDateTime>

#include <chrono>
#include <thread>

namespace kvd::cli {
namespace {

constexpr int kDefaultIntervalMs = 400; // as the status pages poll
// The longest allowed interval is one hour.
constexpr int kMaxIntervalMs = 3600 * 1000;

// Connects to the one station of --station; the station number, or 0 with `rc` set.
int connectOne(Context& c, Session& session, int& rc) {
    LineOptions line;
    QString stationText;
    // rc is set inside each condition. On failure the function returns 0, so callers must test rc,
    // not the station number.
    if ((rc = lineAndStations(c, true, line, stationText)) != ExitOk)
        return 0;
    if ((rc = session.connect(line, stationText)) != ExitOk)
        return 0;
    // Returns the first station of the list, or 0 if the list is empty.
    return session.state().stations.value(0);
}

// A field is quoted only when it holds a comma, a quote or a newline, and quotes inside are
// doubled: a"b becomes "a""b".
QString csvField(const QString& s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// S1..S5 and R1 as 0 and 1: "10100 R1 1" for the text line, "1,0,1,0,0,1" for CSV.
QString terminalDigits(std::uint16_t word, bool csv) {
    // The bit order follows terminalLamps(). The text form takes the first five bits together and
    // the sixth after "R1"; bits.value(5) gives an empty text if there are fewer than six.
    QStringList bits;
    for (const TerminalLamp& l : terminalLamps())
        bits << QString(terminalLit(word, l) ? u'1' : u'0');
    if (csv)
        return bits.join(u',');
    return bits.mid(0, 5).join(QString()) + QStringLiteral(" R1 ") + bits.value(5);
}

QString statusLine(const DriveStatus& s, std::uint16_t terminals) {
    const StatusLamps l = statusLamps(s.statusWord);
    const StatusTexts t = statusTexts(s);
    // With neither a code text nor a description, the result reads like "? (code 7)". A
    // description, when present, is always added in parentheses.
    QString fault = t.faultCode.isEmpty() ? QStringLiteral("?") : t.faultCode;
    if (!t.faultDescription.isEmpty())
        fault += QStringLiteral(" (%1)").arg(t.faultDescription);
    else if (t.faultCode.isEmpty())
        fault += QStringLiteral(" (code %1)").arg(s.faultCode);
    // The lamp words are padded to equal widths, and the numbers are right-aligned in widths of 6,
    // 6, 5, 5 and 3, so that successive lines form columns.
    return QStringLiteral("%1 %2 %3 %4  set %5 Hz  out %6 Hz  %7 A  %8 V  DC %9 V  fault %10  "
                          "S1-S5 %11\n")
        .arg(QLatin1String(l.ready ? "ready" : "-    "), QLatin1String(l.fault ? "fault" : "-    "),
             QLatin1String(l.run ? "run " : "stop"), QLatin1String(l.reverse ? "rev" : "fwd"))
        .arg(t.setFrequency, 6)
        .arg(t.outputFrequency, 6)
        .arg(t.outputCurrent, 5)
        .arg(t.outputVoltage, 5)
        .arg(t.dcBusVoltage, 3)
        .arg(fault, terminalDigits(terminals, false));
}

// The fields must stay in the order of the CSV header printed in runStatus. Only the two fault
// texts can need quoting, so only they go through csvField.
QString csvLine(int station, const DriveStatus& s, std::uint16_t terminals) {
    const StatusLamps l = statusLamps(s.statusWord);
    const StatusTexts t = statusTexts(s);
    // The time stamp is UTC with milliseconds, taken when the line is built, not when the poll was
    // made.
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return QStringList{time,
                       QString::number(station),
                       QString::number(l.ready),
                       QString::number(l.fault),
                       QString::number(l.run),
                       QLatin1String(l.reverse ? "rev" : "fwd"),
                       t.setFrequency,
                       t.outputFrequency,
                       t.outputCurrent,
                       t.outputVoltage,
                       t.dcBusVoltage,
                       QString::number(s.faultCode),
                       csvField(t.faultCode),
                       csvField(t.faultDescription),
                       terminalDigits(terminals, true)}
               .join(u',') +
           u'\n';
}

// An option that is absent leaves value unchanged and returns true. A bad or out-of-range number
// sets rc to the usage result and returns false, so the caller returns rc.
bool numberOption(Context& c, const char* name, int lowest, int highest, int& value, int& rc) {
    const QString key = QLatin1String(name);
    if (!c.args.has(key))
        return true;
    bool ok = false;
    const int v = c.args.value(key).toInt(&ok);
    if (!ok || v < lowest || v > highest) {
        rc = c.usage(QStringLiteral("--%1 %2: expected a number from %3 to %4")
                         .arg(key, c.args.value(key))
                         .arg(lowest)
                         .arg(highest));
        return false;
    }
    value = v;
    return true;
}

// Waits until `until`, in short steps so that Ctrl-C ends the wait at once.
void sleepUntil(Context& c, std::chrono::steady_clock::time_point until) {
    // The wait goes in steps of at most 20 ms, the last step shortened to the time left, so the
    // wait neither overshoots nor misses Ctrl-C for long.
    while (!c.interrupted() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
}

// Shared by the run, stop, direction, abnormal and reset commands: it connects to one station and
// sends a single panel command.
int runPanelCommand(Context& c, PanelCommand command) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("unexpected %1").arg(c.args.operands().front()));
    Session session(c.programFolder, c.prompter, c.stop);
    int rc = ExitOk;
    const int station = connectOne(c, session, rc);
    if (rc != ExitOk)
        return rc;
    ControlPanel panel(session.state(), c.prompter);
    return panel.command(station, command) ? ExitOk : ExitFailed;
}

} // namespace

// Polls status and terminals for --count rounds, each --interval apart, and prints one line per
// round as text or CSV. Ctrl-C ends the loop with ExitOk.
int runStatus(Context& c) {
    if (!c.args.operands().isEmpty())
        return c.usage(QStringLiteral("unexpected %1").arg(c.args.operands().front()));
    // Here --format is the output's, not the line format's other name.
    const QString format = c.args.value(QStringLiteral("format"), QStringLiteral("text"));
    if (format != QLatin1String("text") && format != QLatin1String("csv"))
        return c.usage(QStringLiteral("--format %1: expected text or csv").arg(format));
    int count = 1;
    int interval = kDefaultIntervalMs;
    int rc = ExitOk;
    // A count of 0 means polling until interrupted, as the loop condition shows. The largest count
    // is 2^30.
    if (!numberOption(c, "count", 0, 1 << 30, count, rc) ||
        !numberOption(c, "interval", 1, kMaxIntervalMs, interval, rc))
        return rc;
    // The line setup is given a copy of the arguments without --format, so the output format is
    // not read as a line option. The copy is used only for connecting.
    Arguments lineArgs = c.args;
    lineArgs.remove(QStringLiteral("format"));
    Context lc{c.command, c.programFolder, c.prompter, lineArgs, c.stop};

    Session session(c.programFolder, c.prompter, c.stop);
    const int station = connectOne(lc, session, rc);
    if (rc != ExitOk)
        return rc;
    StatusPoll status(session.state(), c.prompter);
    TerminalPoll terminals(session.state(), c.prompter);
    const bool csv = format == QLatin1String("csv");
    if (csv)
        printOut(QStringLiteral("time,station,ready,fault,run,direction,set_hz,output_hz,"
                                "current_a,voltage_v,dc_bus_v,fault_value,fault_code,"
                                "fault_description,s1,s2,s3,s4,s5,r1\n"));
    // The first round runs at once. Each later round waits for a schedule that advances by a fixed
    // step before polling, so the time a poll takes does not delay the rounds that follow.
    auto next = std::chrono::steady_clock::now();
    for (int round = 0; count == 0 || round < count; ++round) {
        if (round > 0)
            sleepUntil(c, next);
        if (c.interrupted())
            break;
        next += std::chrono::milliseconds(interval);
        // A round is the two pages' polls, one after the other.
        if (status.poll(station) != LinkOk || terminals.poll(station) != LinkOk)
            return ExitFailed;
        printOut(csv ? csvLine(station, status.status(), terminals.terminalWord())
                     : statusLine(status.status(), terminals.terminalWord()));
        // A nonzero output error ends the loop as a failure instead of polling on with nowhere to
        // write.
        if (standardOutputError() != 0)
            return ExitFailed;
    }
    return ExitOk;
}

int runRun(Context& c) {
    return runPanelCommand(c, PanelCommand::Run);
}
int runStop(Context& c) {
    return runPanelCommand(c, PanelCommand::Stop);
}
int runForward(Context& c) {
    return runPanelCommand(c, PanelCommand::Forward);
}
int runReverse(Context& c) {
    return runPanelCommand(c, PanelCommand::Reverse);
}
int runAbnormal(Context& c) {
    return runPanelCommand(c, PanelCommand::Abnormal);
}
int runFaultReset(Context& c) {
    return runPanelCommand(c, PanelCommand::FaultReset);
}

int runJog(Context& c) {
    const QStringList& ops = c.args.operands();
    // The operand is checked before connecting, so a wrong word never opens the line.
    if (ops.size() != 1 || (ops[0] != QLatin1String("fwd") && ops[0] != QLatin1String("rev")))
        return c.usage(QStringLiteral("expected fwd or rev"));
    Session session(c.programFolder, c.prompter, c.stop);
    int rc = ExitOk;
    const int station = connectOne(c, session, rc);
    if (rc != ExitOk)
        return rc;
    ControlPanel panel(session.state(), c.prompter);
    // As the window does: the word of a poll, its jog bit toggled.
    if (panel.poll(station) != LinkOk)
        return ExitFailed;
    const JogDirection d =
        ops[0] == QLatin1String("fwd") ? JogDirection::Forward : JogDirection::Reverse;
    return panel.jog(station, d) ? ExitOk : ExitFailed;
}

int runFrequency(Context& c) {
    const QStringList& ops = c.args.operands();
    if (ops.size() != 1)
        return c.usage(QStringLiteral("expected one frequency in Hz"));
    // What the frequency edit would hold: digits with at most two decimals, up to 1200.
    const QString text = ops[0].trimmed();
    // The text must come back from frequencyEditText unchanged. Any input the edit would alter or
    // refuse is rejected, and the accepted text is passed to setFrequency as it stands.
    if (text.isEmpty() || frequencyEditText(QString(), text) != text)
        return c.usage(QStringLiteral("%1: expected a frequency from 0 to 1200 Hz with at most "
                                      "two decimals (12.5)")
                           .arg(ops[0]));
    Session session(c.programFolder, c.prompter, c.stop);
    int rc = ExitOk;
    const int station = connectOne(c, session, rc);
    if (rc != ExitOk)
        return rc;
    ControlPanel panel(session.state(), c.prompter);
    return panel.setFrequency(station, text) ? ExitOk : ExitFailed;
}

} // namespace kvd::cli
