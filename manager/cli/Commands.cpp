/*
 * Holds the table of kvd commands and the shared pieces every command uses. Each Command entry
 * pairs a name with its synopsis, one-line summary, help text, option table and run function.
 * commands() and findCommand expose the table to the caller that dispatches, and overviewText and
 * commandHelpText build the help output from it. lineAndStations checks the line options and the
 * station option and configures the prompter; Context::usage prints a usage error. printOut and
 * standardOutputError record the first failed write to standard output, so the exit status can
 * report it.
 */
#include "cli/Commands.h"

#include "cli/Session.h"

#include <cerrno>
#include <cstdio>

namespace kvd::cli {

namespace {

// The ports command reads no line and accepts only --help.
constexpr OptionSpec kPortsOptions[] = {kHelpOption};
// --station and --stations are one option: -s stands for the one the command names.
constexpr OptionSpec kListStations{"stations", 's', "LIST"};
// Same LIST value as kListStations but without a short name, so "-s" always means "stations" in
// the list commands, while "--station" is still accepted and stored under its own name.
constexpr OptionSpec kListStationAlias{"station", 0, "LIST"};
// For single-station commands the roles are swapped: "-s" is stored as "station", and "--stations"
// is the alias; lineAndStations reconciles the two names.
constexpr OptionSpec kOneStation{"station", 's', "N"};
constexpr OptionSpec kOneStationAlias{"stations", 0, "N"};
// probe takes a station list, so it uses the list pair, together with the full set of line
// options.
constexpr OptionSpec kProbeOptions[] = {
    kPortOption,   kBaudOption,       kLineFormatOption, kOldLineFormatOption, kTimeoutOption,
    kListStations, kListStationAlias, kYesOption,        kQuietOption,         kHelpOption};
// show only reads a project file: it takes no line options, and its --format chooses text or csv
// output.
constexpr OptionSpec kShowOptions[] = {
    {"group", 'g', "GROUP"}, {"format", 0, "text|csv"}, kHelpOption};
// read takes one station, plus either -o for a new project or --into for an existing one; --model
// and --region apply to a new project.
constexpr OptionSpec kReadOptions[] = {kPortOption,
                                       kBaudOption,
                                       kLineFormatOption,
                                       kOldLineFormatOption,
                                       kTimeoutOption,
                                       kOneStation,
                                       kOneStationAlias,
                                       {"output", 'o', "FILE"},
                                       {"into", 0, "FILE"},
                                       {"model", 'm', "MODEL"},
                                       {"region", 0, "50|60"},
                                       kYesOption,
                                       kQuietOption,
                                       kHelpOption};
// write takes a station list; --dry-run has no value name, so it is parsed as a switch and stored
// with an empty value.
constexpr OptionSpec kWriteOptions[] = {
    kPortOption,    kBaudOption,   kLineFormatOption, kOldLineFormatOption,
    kTimeoutOption, kListStations, kListStationAlias, {"dry-run", 'n', nullptr},
    kYesOption,     kQuietOption,  kHelpOption};
// Shared by get and set: the line options plus one station.
constexpr OptionSpec kParamOptions[] = {
    kPortOption, kBaudOption,      kLineFormatOption, kOldLineFormatOption, kTimeoutOption,
    kOneStation, kOneStationAlias, kYesOption,        kQuietOption,         kHelpOption};
// The status monitor and the control panel: --format is the output's there.
constexpr OptionSpec kStatusOptions[] = {kPortOption,
                                         kBaudOption,
                                         kLineFormatOption,
                                         kTimeoutOption,
                                         kOneStation,
                                         kOneStationAlias,
                                         {"count", 'c', "K"},
                                         {"interval", 'i', "MS"},
                                         {"format", 0, "text|csv"},
                                         kYesOption,
                                         kQuietOption,
                                         kHelpOption};
// Shared by run, stop, fwd, rev, abnormal, reset, jog and freq in the command table.
constexpr OptionSpec kPanelOptions[] = {
    kPortOption, kBaudOption,      kLineFormatOption, kOldLineFormatOption, kTimeoutOption,
    kOneStation, kOneStationAlias, kYesOption,        kQuietOption,         kHelpOption};
// compare takes one station; --mode and --output use short names -m and -o of their own within
// this table.
constexpr OptionSpec kCompareOptions[] = {kPortOption,
                                          kBaudOption,
                                          kLineFormatOption,
                                          kOldLineFormatOption,
                                          kTimeoutOption,
                                          kOneStation,
                                          kOneStationAlias,
                                          {"mode", 'm', "0|1|2"},
                                          {"output", 'o', "DIFF.txt"},
                                          kYesOption,
                                          kQuietOption,
                                          kHelpOption};
// Export and import work on files only, so they take neither line nor station options.
constexpr OptionSpec kExportOptions[] = {{"output", 'o', "FILE"}, kQuietOption, kHelpOption};
constexpr OptionSpec kImportOptions[] = {{"output", 'o', "FILE.qf7"}, kQuietOption, kHelpOption};
// record uses "-c" for --channels, and its --interval has no short form, unlike the status
// monitor's "-i".
constexpr OptionSpec kRecordOptions[] = {kPortOption,
                                         kBaudOption,
                                         kLineFormatOption,
                                         kOldLineFormatOption,
                                         kTimeoutOption,
                                         kOneStation,
                                         kOneStationAlias,
                                         {"channels", 'c', "NAMES"},
                                         {"seconds", 0, "S"},
                                         {"output", 'o', "FILE"},
                                         {"interval", 0, "MS"},
                                         kYesOption,
                                         kQuietOption,
                                         kHelpOption};
// plot also has no --quiet, unlike export and import.
constexpr OptionSpec kPlotOptions[] = {{"output", 'o', "FILE.png"}, {"size", 0, "WxH"},
                                       kHelpOption};

// password has the same entries as kParamOptions.
constexpr OptionSpec kPasswordOptions[] = {
    kPortOption, kBaudOption,      kLineFormatOption, kOldLineFormatOption, kTimeoutOption,
    kOneStation, kOneStationAlias, kYesOption,        kQuietOption,         kHelpOption};
// The module search options are used instead of the line options, since these commands go through
// the module search rather than a drive line.
constexpr OptionSpec kModulesOptions[] = {
    {"search-address", 0, "HOST[:PORT]"}, {"wait", 0, "MS"}, kHelpOption};
// set-ip adds --name to the module search options.
constexpr OptionSpec kSetIpOptions[] = {
    {"name", 0, "NAME"}, {"search-address", 0, "HOST[:PORT]"}, {"wait", 0, "MS"}, kHelpOption};

// The module search's options.
#define KVD_SEARCH_HELP                                                                            \
    "      --search-address HOST[:PORT]\n"                                                         \
    "                      where the search goes (port 30718 unless given): the whole local\n"    \
    "                      network (255.255.255.255) unless kvdmodule.ini beside the program\n"   \
    "                      names one address\n"                                                    \
    "      --wait MS       how long to listen for more answers after the last (default 2000)\n"

// The line options as every drive command explains them.
#define KVD_LINE_HELP                                                                              \
    "  -p, --port PORT     the line: a COM port (COM3), a device (/dev/ttyUSB0, a\n"               \
    "                      pseudo-terminal), or the Ethernet module as tcp:HOST[:PORT]\n"          \
    "                      (port 502 unless given); TCPIP takes the module's address from\n"       \
    "                      KVD_MODULE_ADDRESS\n"                                                   \
    "  -b, --baud BAUD     4800, 9600, 19200 (default) or 38400\n"                                 \
    "      --line-format 8N2\n"                                                                    \
    "                      data bits 7 or 8, parity E, O or N, stop bits 1 or 2 (default 8N2);\n"  \
    "                      --format 8N2 is the same here\n"                                        \
    "  -t, --timeout MS    how long a drive may take to answer, in milliseconds (default 500)\n"   \
    "  -y, --yes           answer yes to the program's questions (a drive of another family)\n"    \
    "  -q, --quiet         leave out the messages that only report success\n"

// Each entry lists, in this order: the name, the synopsis, the summary, the help text, the option
// table and the run function. The table order is the order of the overview listing and of
// commands(). Help texts are joined from string literals and the help macros at compile time;
// KVD_PANEL_HELP exists only for the six panel entries and is undefined right after them.
constexpr Command kCommands[] = {
    {"ports", "kvd ports", "list the serial ports as the connection dialog lists them",
     "Prints a table of the serial ports, COM ports first by number, then the other devices,\n"
     "then TCPIP (the Ethernet module): port name, device, the group that owns the device,\n"
     "whether you may open it (\"may open\" / \"may not open\": join that group and log in\n"
     "again) and the description.\n",
     kPortsOptions, runPorts},
    {"probe", "kvd probe --port PORT --stations LIST [OPTIONS]",
     "connect to stations and list their family, model and software version",
     "Connects to the stations as the connection dialog does (drive family at 0x252F, then\n"
     "00-02, 13-00 and 13-01 of each station) and prints a table of station, family word,\n"
     "model code, model name and software version. All stations must answer.\n\n"
     "  -s, --stations LIST station numbers 1 to 32: 1,3,5-12 (--station is the "
     "same)\n" KVD_LINE_HELP,
     kProbeOptions, runProbe},
    {"read", "kvd read --port PORT --station N (-o FILE.qf7 | --into FILE.qf7) [OPTIONS]",
     "read all parameter groups of a station into a project file",
     "Reads the fifteen parameter groups of the station as the Read command does and saves\n"
     "them as a project. Without --into the project is new, for the drive's own model (13-00)\n"
     "unless --model names one; with --into the read values go into that project, which is\n"
     "saved to -o FILE or, without -o, back to itself; whether it can be saved there is\n"
     "checked before connecting. Progress is shown while standard error is a terminal. An\n"
     "interrupted read saves nothing.\n\n"
     "  -s, --station N     the station to read (--stations N is the same)\n"
     "  -o, --output FILE   the project file to write\n"
     "      --into FILE     an existing project to read into\n"
     "  -m, --model MODEL   model name of a new project (as in KVD.SPE, e.g. KVD230S-03F)\n"
     "      --region 50|60  supply frequency of a new project (default 50)\n" KVD_LINE_HELP,
     kReadOptions, runRead},
    {"write", "kvd write FILE.qf7 --port PORT --stations LIST [--dry-run] [OPTIONS]",
     "write a project's parameters to stations, one after the other",
     "Writes all parameter groups of the project to each station in turn, as the Write\n"
     "command does: the password and running checks and the rules between parameters first,\n"
     "then the groups in blocks. All stations must answer before anything is written. A\n"
     "station that fails does not stop the others; a summary line per station follows, and\n"
     "for a station not written in full it names the groups written, the group written in\n"
     "part and the groups not written. Interrupted, the write stops after the block in\n"
     "flight and the summary says how far each station got.\n\n"
     "  -s, --stations LIST the stations to write: 1,3,5-12 (--station is the same)\n"
     "  -n, --dry-run       write nothing; print the blocks that the write would send, one line\n"
     "                      per block (group, start register, count, parameters, words), after\n"
     "                      the same checks and rules, stopping where the write would stop.\n"
     "                      With --port and --stations each station is checked first\n"
     "                      (password, running, version, 00-02, the drive's 02-00 and 02-01)\n"
     "                      and gets its own blocks; without them the blocks are those of a\n"
     "                      drive with 00-02 = 0, the rules against the drive's values are left\n"
     "                      out, and the blocks that need a newer software say which "
     "version\n" KVD_LINE_HELP,
     kWriteOptions, runWrite},
    {"show", "kvd show FILE.qf7 [--group GROUP] [--format text|csv]",
     "print a project's parameters with factory, edit and read values",
     "Prints the parameters of the project file: code, factory setting, edit value, read value\n"
     "and description. The factory settings are those of the project's model; a project file\n"
     "keeps no read values, so that column is empty (it stays, so that the columns are those of\n"
     "the program's parameter list).\n\n"
     "  -g, --group GROUP   one group only: 00 to 13 or F_ (also F, or the numbers 0 to 14,\n"
     "                      14 being F_)\n"
     "      --format FORMAT text (default), or csv with a header line\n",
     kShowOptions, runShow},
    {"get", "kvd get --port PORT --station N [OPTIONS] CODE", "read one parameter of a station",
     "Reads the parameter CODE (01-02, F_06) with its group, as the Read command reads it, and\n"
     "prints its value in the parameter's display format.\n\n"
     "  -s, --station N     the station to read (--stations N is the same)\n" KVD_LINE_HELP,
     kParamOptions, runGet},
    {"set", "kvd set --port PORT --station N [OPTIONS] CODE VALUE",
     "write one parameter of a station",
     "Writes the parameter CODE as the row button of its group page does: the password and\n"
     "running checks, the range, read-only parameters and the rules between parameters, then\n"
     "one register. VALUE is written as the project keeps it: 12.5, 3 (a list's value), 01101\n"
     "(digits), 1150; a VALUE that is no number is refused before connecting. A negative\n"
     "number after CODE is a value, not an option.\n\n"
     "  -s, --station N     the station to write (--stations N is the same)\n" KVD_LINE_HELP,
     kParamOptions, runSet},
    {"status",
     "kvd status --port PORT --station N [--count K] [--interval MS] [--format text|csv] "
     "[OPTIONS]",
     "watch a station: ready, fault, run, direction, frequencies, current, voltages, terminals",
     "Polls the station as the status monitor's two pages do (0x2520, eight registers, then\n"
     "the terminal word 0x2522) and prints one line a round: ready, fault, run or stop,\n"
     "direction, set and output frequency (Hz), output current (A), output voltage (V), DC bus\n"
     "voltage (V), the fault's short code and description, S1-S5 and R1. A failed poll ends\n"
     "the command with its message.\n\n"
     "  -s, --station N     the station to watch (--stations N is the same)\n"
     "  -c, --count K       rounds (default 1); 0 polls until Ctrl-C\n"
     "  -i, --interval MS   from the start of one round to the next (default 400)\n"
     "      --format FORMAT text (default), or csv with a header line and a time column (UTC,\n"
     "                      ISO 8601 with milliseconds); the line format is --line-format "
     "here\n" KVD_LINE_HELP,
     kStatusOptions, runStatus},
#define KVD_PANEL_HELP(what)                                                                       \
    "Does what the control panel's " what " button does: reads the command word 0x2501 and\n"      \
    "writes it back with its low byte changed; a failed read writes nothing.\n\n"                  \
    "  -s, --station N     the station (--stations N is the same)\n" KVD_LINE_HELP
    {"run", "kvd run --port PORT --station N [OPTIONS]", "start the motor (RUN)",
     KVD_PANEL_HELP("RUN"), kPanelOptions, runRun},
    {"stop", "kvd stop --port PORT --station N [OPTIONS]", "stop the motor (STOP)",
     KVD_PANEL_HELP("STOP"), kPanelOptions, runStop},
    {"fwd", "kvd fwd --port PORT --station N [OPTIONS]", "turn forward (FWD)",
     KVD_PANEL_HELP("FWD"), kPanelOptions, runForward},
    {"rev", "kvd rev --port PORT --station N [OPTIONS]", "turn in reverse (REV)",
     KVD_PANEL_HELP("REV"), kPanelOptions, runReverse},
    {"abnormal", "kvd abnormal --port PORT --station N [OPTIONS]",
     "trip the drive with the external fault (Abnormal)", KVD_PANEL_HELP("Abnormal"), kPanelOptions,
     runAbnormal},
    {"reset", "kvd reset --port PORT --station N [OPTIONS]", "reset a fault (Fault Reset)",
     KVD_PANEL_HELP("Fault Reset"), kPanelOptions, runFaultReset},
#undef KVD_PANEL_HELP
    {"jog", "kvd jog fwd|rev --port PORT --station N [OPTIONS]",
     "start or stop jogging forward or in reverse",
     "Does what the control panel's jog buttons do: reads the command word 0x2501 and writes\n"
     "it back with the jog bit of the direction toggled (bit 4 forward, bit 5 reverse): a jog\n"
     "that runs stops, one that does not starts.\n\n"
     "  -s, --station N     the station (--stations N is the same)\n" KVD_LINE_HELP,
     kPanelOptions, runJog},
    {"freq", "kvd freq HZ --port PORT --station N [OPTIONS]", "set the frequency command",
     "Does what the control panel's Set does: reads the frequency limits 00-12 (upper) and\n"
     "00-13 (lower) and writes HZ in 0.01 Hz to 0x2502 when it lies within them; outside\n"
     "them nothing is sent. HZ is written as in the panel's edit: up to 1200, at most two\n"
     "decimals (30, 12.5, 50.00).\n\n"
     "  -s, --station N     the station (--stations N is the same)\n" KVD_LINE_HELP,
     kPanelOptions, runFrequency},
    {"compare", "kvd compare FILE.qf7 [--mode 0|1|2] [--port PORT --station N] [-o DIFF.txt]",
     "list the parameters whose two chosen values differ",
     "Compares two value columns of the project as the Compare command does, text for text\n"
     "(\"50.0\" and \"50.00\" differ): mode 0 factory setting and edit value, mode 1 factory\n"
     "setting and read value, mode 2 edit value and read value. Modes 1 and 2 first read all\n"
     "groups of the station into the read values (the edit values stay). Prints the differing\n"
     "parameters group by group, or with -o writes the text file the Save button writes (an\n"
     "empty file when nothing differs). The number of differences goes to standard error;\n"
     "finding differences is no failure.\n\n"
     "  -m, --mode MODE     0, 1 or 2 (default 2 with --port, else 0)\n"
     "  -o, --output FILE   write the differences to FILE instead of printing them\n"
     "  -s, --station N     the station to read in modes 1 and 2\n" KVD_LINE_HELP,
     kCompareOptions, runCompare},
    {"export", "kvd export FILE.qf7 -o OUT.csv|OUT.xlsx",
     "write a project's parameters to a CSV file or a workbook",
     "Writes the project's parameters as the Export command does: a .csv name gives the CSV\n"
     "file (model, header, date and time, then one line per parameter with its edit value), a\n"
     ".xlsx name the workbook made from the template \"KVD Parameter.xlsx\" (one sheet per\n"
     "group with code and description, factory setting and edit value).\n\n"
     "  -o, --output FILE   the file to write; its extension chooses the format\n"
     "  -q, --quiet         leave out the messages that only report success\n",
     kExportOptions, runExport},
    {"import", "kvd import FILE.qf7 IN.csv|IN.xls|IN.xlsx [-o NEW.qf7]",
     "take parameter values from a CSV file or a workbook into a project",
     "Reads the values of a file made by export (or edited since) into the project as the\n"
     "Import command does and saves the project to -o FILE or, without -o, back to FILE.qf7.\n"
     "A CSV line that does not fit the project, or a value the parameter does not accept,\n"
     "stops the import with the line's number; then nothing is saved.\n\n"
     "  -o, --output FILE   the project file to write (default: FILE.qf7 itself)\n"
     "  -q, --quiet         leave out the messages that only report success\n",
     kImportOptions, runImport},
    {"record",
     "kvd record --port PORT --station N --channels NAMES --seconds S [-o FILE.csv|FILE.xlsx] "
     "[--interval MS] [OPTIONS]",
     "record up to four monitored values of a station as the graph window does",
     "Samples the station's monitor block (registers 0x2523 to 0x252D) as the graph window\n"
     "does, every 100 ms unless --interval says otherwise, for S seconds. With -o the\n"
     "recording is written as the graph window's Export writes it (CSV, or a workbook made from\n"
     "\"KVD GraphData.xlsx\"); without -o each record is printed as it arrives: index, the four\n"
     "sample texts and the time. A failed exchange ends the recording with the program's\n"
     "message; what was recorded is still written, and the status is 1.\n\n"
     "  -c, --channels NAMES  one to four curves, separated by commas: a channel name (Set\n"
     "                      Frequency, Output Frequency, Output Voltage, DC Voltage, Output\n"
     "                      Current, PID Feedback, PID Input, AVI Input, ACI Input, No display),\n"
     "                      optionally with its range as NAME:MIN:MAX (default 0 to 10)\n"
     "      --seconds S     how long to record\n"
     "  -o, --output FILE   FILE.csv or FILE.xlsx\n"
     "      --interval MS   time between samples, 10 to 60000 (default 100)\n" KVD_LINE_HELP,
     kRecordOptions, runRecord},
    {"plot", "kvd plot FILE.csv|FILE.xlsx -o FILE.png [--size WxH]",
     "draw a recording as the graph window shows it, into a picture",
     "Imports a recording as the graph window's Import does and draws its oscillograph, the\n"
     "whole recording across the four divisions, into a PNG (or, for any other name, a BMP as\n"
     "the window's Save writes it). No display is needed.\n\n"
     "  -o, --output FILE   the picture\n"
     "      --size WxH      its size in pixels (default 800x450)\n",
     kPlotOptions, runPlot},
    {"password", "kvd password set|change|remove --port PORT --station N [OPTIONS]",
     "set, change or remove the parameter password of a station",
     "Sets (on a drive without a password), changes or removes the parameter password in\n"
     "13-07 as the commands of the \"参数密码\" menu do. The passwords are never taken from the\n"
     "command line: they are read from the terminal without echo, or, when standard input is\n"
     "no terminal, one per line from it: set reads the new password and its repeat, change\n"
     "the old one, the new one and its repeat, remove the password. A password is a number\n"
     "from 0 to 65535; an empty line stands for 0.\n\n"
     "  -s, --station N     the station (--stations N is the same)\n" KVD_LINE_HELP,
     kPasswordOptions, runPassword},
    {"modules", "kvd modules [--search-address HOST[:PORT]] [--wait MS]",
     "list the Ethernet modules that answer the module search",
     "Searches for Ethernet modules as the connection dialog does and prints one line per\n"
     "module that answered, in the order of the answers: MAC, IP address and the name the\n"
     "program knows it by (sg2comfile.ini).\n\n" KVD_SEARCH_HELP,
     kModulesOptions, runModules},
    {"set-ip", "kvd set-ip MAC IP [--name NAME] [--search-address HOST[:PORT]] [--wait MS]",
     "give an Ethernet module a new IP address (and a name)",
     "Gives the module with the MAC (00-20-4a-14-01-18) the IP address, as the connection\n"
     "dialog's IP settings (a listed module) or other-module button (one that is not listed:\n"
     "five seconds' settling time) do, then searches again and prints the module's line.\n"
     "--name also names the module (at most 26 characters) in sg2comfile.ini.\n\n"
     "      --name NAME     the module's device name\n" KVD_SEARCH_HELP,
     kSetIpOptions, runSetIp},
};

#undef KVD_SEARCH_HELP
#undef KVD_LINE_HELP

} // namespace

// Prints two lines through the prompter, for example "kvd read: --station is required" followed by
// "Try 'kvd read --help'.", and returns ExitUsage so that a caller can simply return its result.
int Context::usage(const QString& text) const {
    prompter.line(QStringLiteral("kvd %1: %2\nTry 'kvd %1 --help'.").arg(command, text));
    return ExitUsage;
}

// Returns ExitOk, or ExitUsage on the first problem; line is filled by lineOptionsFrom and
// stationText gets the raw station text. The prompter's yes and quiet settings are only applied
// once every check has passed.
int lineAndStations(Context& c, bool single, LineOptions& line, QString& stationText) {
    QString error;
    if (!lineOptionsFrom(c.args, line, error))
        return c.usage(error);
    const QString one = QStringLiteral("station");
    const QString many = QStringLiteral("stations");
    // option is the name this command uses for itself: "station" for single-station commands,
    // "stations" for list commands.
    const QString option = single ? one : many;
    // Both names may be given only with the same text, so "--station 3 --stations 3" passes, while
    // "3" against "4" is refused; "3" against "03" also counts as different, because the texts are
    // compared.
    if (c.args.has(one) && c.args.has(many) && c.args.value(one) != c.args.value(many))
        return c.usage(QStringLiteral("--station and --stations name the same stations; give one"));
    if (!c.args.has(one) && !c.args.has(many))
        return c.usage(QStringLiteral("--%1 is required").arg(option));
    // The command's own name is preferred, and the other name is the fallback; a single-station
    // command given only "--stations 5" reads "5" from "stations".
    stationText = c.args.value(c.args.has(option) ? option : (single ? many : one));
    // When checkStationText refuses the text, ExitUsage is returned without printing a usage line
    // here.
    if (!checkStationText(stationText, single, c.prompter, c.command))
        return ExitUsage;
    c.prompter.setAnswerYes(c.args.has(QLatin1String(kYesOption.name)));
    c.prompter.setQuiet(c.args.has(QLatin1String(kQuietOption.name)));
    return ExitOk;
}

std::span<const Command> commands() {
    // A view over the static table; it stays valid for the whole run.
    return kCommands;
}

// Linear search for an exact, case-sensitive name match; returns nullptr for an unknown command.
const Command* findCommand(const QString& name) {
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QString overviewText() {
    QString text = QStringLiteral(
        "Usage: kvd COMMAND [OPTIONS]\n"
        "Scripted work on the drives of a line, with the program's own checks and messages.\n\n"
        "Commands:\n");
    for (const Command& c : kCommands)
        text += QStringLiteral("  %1%2\n").arg(QLatin1String(c.name), -8).arg(c.summary);
    text += QStringLiteral(
        "\n'kvd COMMAND --help' describes a command. Tables and values go to standard output,\n"
        "the program's messages to standard error. Exit status: 0 when everything asked was\n"
        "done, 1 when a drive, the line or a file failed (also a failed write to standard\n"
        "output), 2 for a wrong command line, 130 or 143 when SIGINT or SIGTERM stopped it\n"
        "(after the exchange in flight).\n");
    return text;
}

QString commandHelpText(const Command& command) {
    // Every help text ends with the --help line, which is appended here rather than written into
    // each command's help.
    QString text = QStringLiteral("Usage: %1\n%2").arg(command.synopsis, command.help) +
                   QStringLiteral("  -h, --help          this text\n");
    // Only commands whose option table contains the port option get the signal note, so commands
    // that work on files or do the module search do not.
    for (const OptionSpec& o : command.options)
        if (QLatin1String(o.name) == QLatin1String(kPortOption.name))
            text += QStringLiteral(
                "\nCtrl-C (SIGINT) or SIGTERM lets the exchange in flight finish, sends nothing\n"
                "more and ends the command with status 130 or 143.\n");
    return text;
}

namespace {
// The first errno seen while writing standard output, or 0 while every write has succeeded; it is
// local to this file and shared by printOut and standardOutputError.
int outError = 0;
}

void printOut(const QString& text) {
    // A full disk or a closed file must not pass for a complete table; the first error is
    // kept for the exit status. (A closed pipe ends the program quietly by SIGPIPE.)
    if (std::fputs(text.toUtf8().constData(), stdout) == EOF && outError == 0)
        outError = errno != 0 ? errno : EIO;
}

// Meant to be called once all output is written. Flushing first makes buffered data that cannot be
// written show up as an error, and ferror then catches a failure from any earlier write whose
// errno was not captured. The result is 0 only when nothing failed.
int standardOutputError() {
    if (std::fflush(stdout) != 0 && outError == 0)
        outError = errno != 0 ? errno : EIO;
    if (std::ferror(stdout) && outError == 0)
        outError = EIO;
    return outError;
}

} // namespace kvd::cli
