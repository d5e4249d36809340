// The kvd commands: their options, help texts and what each does.
#pragma once

#include "cli/Arguments.h"
#include "cli/ConsolePrompter.h"
#include "link/SerialLink.h"

#include <QString>
#include <QStringList>

#include <span>

namespace kvd::cli {

struct Context {
    QString command;
    QString programFolder; // with trailing separator: data files and the resource library
    ConsolePrompter& prompter;
    const Arguments& args;
    LinkStop& stop; // set by SIGINT and SIGTERM

    // Reports a command-line mistake and returns ExitUsage.
    int usage(const QString& text) const;
    // A stop was requested: the command does nothing more that it can leave undone.
    bool interrupted() const { return stop.requested.load() != 0; }
};

struct Command {
    const char* name;
    const char* synopsis; // "kvd probe --port PORT --stations LIST [...]"
    const char* summary;  // one line for the list of commands
    const char* help;     // the options and what the command does
    std::span<const OptionSpec> options;
    int (*run)(Context&);
};

std::span<const Command> commands();
const Command* findCommand(const QString& name);

// The text of `kvd --help` and of `kvd COMMAND --help`.
QString overviewText();
QString commandHelpText(const Command& command);

struct LineOptions;

// The line options and the station text of a drive command, checked. --station and
// --stations are one option: `single` asks for exactly one station. ExitOk, or the status of
// the command-line mistake, which has been reported.
int lineAndStations(Context& c, bool single, LineOptions& line, QString& stationText);

// Standard output: tables and values, the part a script reads.
void printOut(const QString& text);
// The error of the first write to standard output that failed (errno), 0 while none has.
int standardOutputError();

int runPorts(Context& c);
int runProbe(Context& c);
int runShow(Context& c);
int runRead(Context& c);
int runWrite(Context& c);
int runGet(Context& c);
int runSet(Context& c);
int runStatus(Context& c);
int runRun(Context& c);
int runStop(Context& c);
int runForward(Context& c);
int runReverse(Context& c);
int runAbnormal(Context& c);
int runFaultReset(Context& c);
int runJog(Context& c);
int runFrequency(Context& c);
int runCompare(Context& c);
int runExport(Context& c);
int runImport(Context& c);
int runRecord(Context& c);
int runPlot(Context& c);
int runPassword(Context& c);
int runModules(Context& c);
int runSetIp(Context& c);

} // namespace kvd::cli
