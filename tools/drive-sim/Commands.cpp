/*
 * Turns the simulator's command-line arguments into a CommandLine and carries out the text
 * commands typed while it runs. parseCommandLine checks each option in turn and collects
 * per-station overrides in maps; it merges them into one StationConfig per listed station only
 * after the loop, so option order does not matter, and it queues each --fault option as a fault
 * command in startCommands. runCommand splits a line into words, resolves the station list and
 * passes the rest to a per-verb handler that acts through each station's StationControl. Handlers
 * answer with a CommandResult: a success flag, a text, and a flag set only by quit or exit. number
 * and word underlie all numeric input.
 */
#include "Commands.h"

#include "Drive.h"
#include "link/StationList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace kvd::sim {

namespace {

// Decimal, or hexadecimal with 0x; the whole text must be the number.
std::optional<long> number(std::string_view s) {
    // Only a 0x or 0X prefix followed by at least one character switches to base 16. 0x1F gives
    // 31, while 0x on its own stays decimal, parses just the 0 and is refused. from_chars accepts
    // a leading minus for long, so -5 passes here and is left to callers such as word to reject.
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Empty text, overflow of long and trailing characters all fail: 12ab stops at the a and is
    // refused, not read as 12.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// A 16-bit register word. 0x10000 parses to 65536 and is refused, as is any negative number.
std::optional<std::uint16_t> word(std::string_view s) {
    const auto v = number(s);
    if (!v || *v < 0 || *v > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(*v);
}

// The host is everything before the last colon and the port everything after it; with no colon the
// whole text is the host and defaultPort applies. An empty host, as in :1502, becomes 127.0.0.1. A
// port that is not a number or falls outside 0..65535 fails the whole value.
std::optional<HostPort> hostPort(std::string_view s, int defaultPort) {
    HostPort hp;
    const std::size_t colon = s.rfind(':');
    hp.host = std::string(s.substr(0, colon));
    hp.port = defaultPort;
    if (colon != std::string_view::npos) {
        const auto p = number(s.substr(colon + 1));
        if (!p || *p < 0 || *p > 65535)
            return std::nullopt;
        hp.port = static_cast<int>(*p);
    }
    if (hp.host.empty())
        hp.host = "127.0.0.1";
    return hp;
}

// A purely textual test: localhost, or any address starting with 127. No name is resolved, so any
// other name counts as remote.
bool loopbackHost(const std::string& host) {
    return host == "localhost" || host.rfind("127.", 0) == 0;
}

// Exactly 17 characters: six two-digit hex pairs at offsets 0, 3, 6, 9, 12 and 15, each separator
// a dash or a colon, and the two may be mixed. from_chars must consume each pair whole, so 0g
// fails.
std::optional<std::array<std::uint8_t, 6>> macAddress(std::string_view s) {
    std::array<std::uint8_t, 6> mac{};
    if (s.size() != 17)
        return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0 && s[3 * i - 1] != '-' && s[3 * i - 1] != ':')
            return std::nullopt;
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(s.data() + 3 * i, s.data() + 3 * i + 2, v, 16);
        if (ec != std::errc() || end != s.data() + 3 * i + 2)
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(v);
    }
    return mac;
}

// "3=401" for the per-station options.
bool stationValue(std::string_view s, int& station, std::string& value) {
    // Splits at the first equals sign. The station part must be a number but is not range-checked
    // here, and the value may be empty, which callers reject themselves.
    const std::size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return false;
    const auto st = number(s.substr(0, eq));
    if (!st)
        return false;
    station = static_cast<int>(*st);
    value = std::string(s.substr(eq + 1));
    return true;
}

// Splits on whitespace; runs of spaces or tabs yield no empty words.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A station list as the program writes it, or "all"; every station must be on the bus.
std::optional<std::vector<int>> stationsOf(Simulator& sim, const std::string& text,
                                           std::string& error) {
    // all takes the simulator's own addresses and skips the check below. Otherwise the first
    // station not on the bus is named in error, and the command fails before any station is
    // touched.
    if (text == "all")
        return sim.stationAddresses();
    const StationListResult r = parseStationList(text);
    if (!r.ok()) {
        error = "bad station list: " + text;
        return std::nullopt;
    }
    for (int s : r.stations)
        if (!sim.hasStation(s)) {
            error = "station " + std::to_string(s) + " is not on the bus";
            return std::nullopt;
        }
    return r.stations;
}

// The spellings faultCommand accepts for each line fault, shown by statusLine; a value outside the
// switch shows as ?.
const char* modeName(FaultMode m) {
    switch (m) {
    case FaultMode::None:
        return "none";
    case FaultMode::Silent:
        return "silent";
    case FaultMode::BadCrc:
        return "crc";
    case FaultMode::Exception:
        return "exception";
    case FaultMode::BadFunction:
        return "badfunc";
    }
    return "?";
}

// 0x followed by four upper-case hex digits, so 200 gives 0x00C8; the eight-byte buffer holds the
// six characters and the terminator.
std::string hex4(std::uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// Builds one line per station: run state and direction from bits of the status register,
// frequencies from registers holding hundredths of a hertz (5000 shows as 50.00 Hz), the command
// word in hex, then the line-fault settings and the request count.
std::string statusLine(StationControl s) {
    // A register the station lacks reads as 0 instead of failing the whole line.
    const auto rd = [&s](std::uint16_t r) { return s.readRegister(r).value_or(0); };
    const std::uint16_t st = rd(reg::Status);
    char b[200];
    std::snprintf(b, sizeof b,
                  "station %d: %s %s, output %.2f Hz, set %.2f Hz, command %s, fault %u, "
                  "13-07 %s",
                  s.address(), (st & status::Running) ? "running" : "stopped",
                  (st & status::Reverse) ? "rev" : "fwd", rd(reg::OutputFrequency) / 100.0,
                  rd(reg::SetFrequency) / 100.0, hex4(rd(reg::Command)).c_str(),
                  static_cast<unsigned>(rd(reg::FaultCode)),
                  rd(reg::Password) == 2 ? "locked" : "open");
    std::string line = b;
    const FaultSettings f = s.faults();
    line += std::string(", line fault ") + modeName(f.mode);
    // A silentAfter below 0 and a delay of 0 are left out of the line.
    if (f.silentAfter >= 0)
        line += ", silent after " + std::to_string(f.silentAfter);
    if (f.delayMs > 0)
        line += ", delay " + std::to_string(f.delayMs) + " ms";
    line += ", requests " + std::to_string(s.requestCount());
    return line;
}

// Every refusal carries the error: prefix and never asks to quit.
CommandResult fail(std::string text) {
    return CommandResult{false, "error: " + text, false};
}

// A command that did what it was told and has nothing to show.
CommandResult done() {
    return CommandResult{true, "ok", false};
}

CommandResult faultCommand(Simulator& sim, const std::vector<int>& stations,
                           const std::vector<std::string>& w) {
    // Words are fault, stations, mode and an optional number. silent-after, delay and trip need
    // exactly four words, every other mode exactly three. A --fault of 3=delay:200 arrives here as
    // fault 3 delay 200 and calls setDelay(200) on station 3.
    if (w.size() < 3)
        return fail("fault STATIONS MODE [ARG]");
    const std::string& mode = w[2];
    static const std::map<std::string, FaultMode> modes{
        {"silent", FaultMode::Silent},
        {"crc", FaultMode::BadCrc},
        {"exception", FaultMode::Exception},
        {"badfunc", FaultMode::BadFunction},
    };
    const bool needsArg = mode == "silent-after" || mode == "delay" || mode == "trip";
    if (needsArg != (w.size() == 4) || w.size() > 4)
        return fail("fault " + mode + (needsArg ? " needs one number" : " takes no argument"));
    // Modes without an argument get a placeholder 0 so the check below passes; for the others the
    // number must fit 0..65535.
    const auto arg = needsArg ? word(w[3]) : std::optional<std::uint16_t>(0);
    if (!arg)
        return fail("not a number: " + w[3]);
    // An unknown mode passes the word-count check and is refused inside this loop, at the first
    // station, before any station is changed.
    for (int address : stations) {
        StationControl s = sim.station(address);
        // clear and none both drop all line faults at once.
        if (mode == "clear" || mode == "none")
            s.clearFaults();
        else if (const auto it = modes.find(mode); it != modes.end())
            s.setFault(it->second);
        else if (mode == "silent-after")
            s.setSilentAfter(*arg);
        else if (mode == "delay")
            s.setDelay(*arg);
        else if (mode == "trip")
            s.trip(*arg);
        else
            return fail("unknown fault mode " + mode);
    }
    return done();
}

// "kilnet STATIONS silent|short|close|delay MS|clear": faults of the drives' own TCP protocol.
CommandResult kilnetCommand(Simulator& sim, const std::vector<int>& stations,
                            const std::vector<std::string>& w) {
    // clear and none both map to KilnetFault::None. The other modes set a fault and leave any
    // delay already set in place.
    static const std::map<std::string, KilnetFault> modes{
        {"silent", KilnetFault::Silent}, {"short", KilnetFault::ShortHeader},
        {"close", KilnetFault::Close},   {"clear", KilnetFault::None},
        {"none", KilnetFault::None},
    };
    // When only the stations are given, mode is empty and not in the map, so the usage text comes
    // back.
    const std::string mode = w.size() >= 3 ? w[2] : "";
    const bool delay = mode == "delay";
    // delay needs exactly four words; every other mode needs exactly three and one of the map's
    // names.
    if (w.size() != (delay ? 4u : 3u) || (!delay && !modes.count(mode)))
        return fail("kilnet STATIONS silent|short|close|delay MS|clear");
    const auto ms = delay ? word(w[3]) : std::optional<std::uint16_t>(0);
    if (!ms)
        return fail("not a number: " + w[3]);
    for (int address : stations) {
        StationControl s = sim.station(address);
        // A delay leaves the fault mode as it is.
        if (delay) {
            s.setKilnetDelay(*ms);
        } else {
            s.setKilnetFault(modes.at(mode));
            // Clearing also resets the delay, so kilnet all none returns every station to prompt
            // answers.
            if (mode == "clear" || mode == "none")
                s.setKilnetDelay(0);
        }
    }
    return done();
}

} // namespace

std::string usageText() {
    return R"(Usage: kvd-drive-sim [OPTIONS]
A virtual line of drives answering Modbus RTU on a pseudo-terminal, on TCP (raw RTU frames,
as the Ethernet module carries them) and the module search on UDP. Runs until SIGINT or
SIGTERM, or "quit" on standard input.

  --link PATH              symbolic link PATH to the pseudo-terminal (which always opens)
  --tcp HOST:PORT          RTU over TCP (default port 502); loopback unless --allow-remote
  --allow-remote           let --tcp listen on a non-loopback address
  --udp HOST:PORT          answer the module search (default port 30718) and the address
                           assignment for the module's MAC (it moves to a 127.x.y.z
                           address: search answers and --tcp go there); loopback only
  --kilnet HOST[:PORT]     the drives' own TCP protocol (default port 17221): the first
                           station on HOST, the next on the address after it, and so on;
                           loopback unless --allow-remote
  --mac XX-XX-XX-XX-XX-XX  the module's MAC in the search answer
  --stations LIST          stations on the line, as in the program: "1,3,5-12" (default 1)
  --model CODE             model code in 13-00 (default 1205)
  --version WORD           software version in 13-01 (default 1100, shown as 1.100)
  --family WORD            drive-family word at 0x252F (default 0x0100)
  --password WORD          every station starts with this password, locked
  --station-model S=CODE, --station-version S=WORD, --station-family S=WORD,
  --station-password S=WORD
                           the same for one station
  --fault S=MODE[:ARG]     start with a line fault, e.g. 3=silent, 3=delay:200, 3=trip:7
  --region 50|60           factory values for 50 Hz or 60 Hz (default 50)
  --baud B                 pace bytes at B baud (11 bits a byte); default: answer at once
  --data DIR               data folder (default: beside the program, else the source tree)
  --verbose, -v            print every frame on standard error
  --help, -h               this text

Numbers may be decimal or 0x hexadecimal. On start the program prints "pty PATH",
"link PATH", "tcp HOST:PORT", "udp HOST:PORT", "kilnet STATION HOST:PORT" (one line per
station), "stations LIST" and "ready", one per line.
)";
}

// The text the help command returns.
std::string commandHelpText() {
    return R"(Commands (STATIONS: a station list such as 3 or 1,3-5, or "all"):
  fault STATIONS silent|crc|exception|badfunc   answer wrongly or not at all
  fault STATIONS silent-after N                 answer N more requests, then fall silent
  fault STATIONS delay MS                       answer MS milliseconds late
  fault STATIONS trip CODE                      trip the drive with fault CODE
  fault STATIONS clear                          all of the above off
  kilnet STATIONS silent|short|close|clear      faults on the drives' own TCP protocol
  kilnet STATIONS delay MS                      answer it MS milliseconds late
  get STATIONS REG [COUNT]                      show registers (REG decimal or 0x...)
  set STATIONS REG VALUE                        store a register word, no checks
  input STATIONS avi|aci|terminals VALUE        analog inputs (0.1 %) or S1..S5 bits
  password STATIONS WORD|none                   set (locked) or remove the password
  status [STATIONS]                             state of the drives
  count [STATIONS]                              requests and broadcasts received
  help, quit
)";
}

// Fills out from args and, at the first bad option, sets error and returns false. Values come as
// --name value or --name=value. Per-station overrides, the station list and the loopback checks
// are applied only after the loop, so --allow-remote and --stations may appear anywhere. --help
// returns success at once, whatever follows it.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    // Starts from a fresh CommandLine so nothing carries over from an earlier call.
    out = CommandLine{};
    std::string stationText = "1";
    StationConfig defaults;
    std::map<int, std::uint16_t> models, versions, families, passwords;
    // Only the --station-* options are recorded here; a station named by --fault is not checked
    // against the list.
    std::set<int> mentioned; // stations named by the per-station options
    std::optional<std::uint16_t> password;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = name.find('=');
            name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Takes the inline value if there is one. Otherwise it consumes the next argument whatever
        // it looks like, so --link --verbose sets the link path to --verbose.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        const auto bad = [&](const std::string& why) {
            error = name + ": " + why;
            return false;
        };

        if (name == "--help" || name == "-h") {
            out.help = true;
            return true;
        }
        if (name == "--verbose" || name == "-v") {
            out.verbose = true;
            continue;
        }
        if (name == "--allow-remote") {
            out.allowRemote = true;
            continue;
        }
        static const std::set<std::string> valueOptions{"--link",
                                                        "--tcp",
                                                        "--udp",
                                                        "--kilnet",
                                                        "--mac",
                                                        "--stations",
                                                        "--model",
                                                        "--version",
                                                        "--family",
                                                        "--password",
                                                        "--station-model",
                                                        "--station-version",
                                                        "--station-family",
                                                        "--station-password",
                                                        "--fault",
                                                        "--region",
                                                        "--baud",
                                                        "--data"};
        // Anything that is neither a flag handled above nor in this set is refused, bare words
        // included.
        if (!valueOptions.count(name)) {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
        const auto v = value();
        if (!v)
            return bad("needs a value");

        if (name == "--link") {
            out.linkPath = *v;
        } else if (name == "--tcp" || name == "--udp") {
            // A missing port defaults to kDefaultTcpPort for --tcp and to kDefaultUdpPort for
            // --udp.
            const auto hp = hostPort(*v, name == "--tcp" ? kDefaultTcpPort : kDefaultUdpPort);
            if (!hp)
                return bad("expected HOST:PORT, got " + *v);
            (name == "--tcp" ? out.tcp : out.udp) = hp;
        } else if (name == "--kilnet") {
            const auto hp = hostPort(*v, kKilnetPort);
            if (!hp)
                return bad("expected HOST[:PORT], got " + *v);
            out.kilnet = hp;
        } else if (name == "--mac") {
            const auto mac = macAddress(*v);
            if (!mac)
                return bad("expected six hex pairs such as 02-4b-56-44-00-01");
            out.options.mac = *mac;
        } else if (name == "--stations") {
            // Kept as text and parsed after the loop, so per-station options may come before
            // --stations.
            stationText = *v;
        } else if (name == "--model" || name == "--version" || name == "--family" ||
                   name == "--password") {
            const auto w = word(*v);
            if (!w)
                return bad("expected a number 0..65535, got " + *v);
            if (name == "--model")
                defaults.modelCode = *w;
            else if (name == "--version")
                defaults.version = *w;
            else if (name == "--family")
                defaults.family = *w;
            else
                password = *w;
        } else if (name == "--station-model" || name == "--station-version" ||
                   name == "--station-family" || name == "--station-password") {
            int station = 0;
            std::string text;
            std::optional<std::uint16_t> w;
            // Both parts must pass. 3= fails because word rejects empty text, and so does a
            // station part that is not a number.
            if (!stationValue(*v, station, text) || !(w = word(text)))
                return bad("expected STATION=NUMBER, got " + *v);
            mentioned.insert(station);
            if (name == "--station-model")
                models[station] = *w;
            else if (name == "--station-version")
                versions[station] = *w;
            else if (name == "--station-family")
                families[station] = *w;
            else
                passwords[station] = *w;
        } else if (name == "--fault") {
            int station = 0;
            std::string entry;
            if (!stationValue(*v, station, entry) || entry.empty())
                return bad("expected STATION=MODE[:ARG], got " + *v);
            // Every colon becomes a space, so 3=delay:200 queues fault 3 delay 200; the mode
            // itself is not checked here.
            std::replace(entry.begin(), entry.end(), ':', ' ');
            out.startCommands.push_back("fault " + std::to_string(station) + " " + entry);
        } else if (name == "--region") {
            const auto r = number(*v);
            // Only 50 and 60 are accepted.
            if (!r || (*r != 50 && *r != 60))
                return bad("expected 50 or 60");
            out.options.region = static_cast<int>(*r);
        } else if (name == "--baud") {
            const auto b = number(*v);
            // Any speed from 1 to 1000000 is taken.
            if (!b || *b <= 0 || *b > 1'000'000)
                return bad("expected a line speed such as 9600");
            out.options.baud = static_cast<int>(*b);
        } else if (name == "--data") {
            out.options.dataDir = *v;
        }
    }

    // Checked after the loop so that --allow-remote counts wherever it appears; --udp gets no such
    // release.
    if (out.kilnet && !out.allowRemote && !loopbackHost(out.kilnet->host)) {
        error = "--kilnet " + out.kilnet->host + ": not a loopback address (add --allow-remote)";
        return false;
    }
    if (out.tcp && !out.allowRemote && !loopbackHost(out.tcp->host)) {
        error = "--tcp " + out.tcp->host + ": not a loopback address (add --allow-remote)";
        return false;
    }
    if (out.udp && !loopbackHost(out.udp->host)) {
        error = "--udp " + out.udp->host + ": the module search is answered on loopback only";
        return false;
    }

    // The list defaults to 1. A list that parses but names no station is refused as well.
    const StationListResult list = parseStationList(stationText);
    if (!list.ok() || list.stations.empty()) {
        error = "--stations: bad station list " + stationText;
        return false;
    }
    for (int s : list.stations) {
        // Addresses below 1 are refused here.
        if (s < 1) {
            error = "--stations: stations are 1..32";
            return false;
        }
        // Each station layers the defaults, then the global password, then its own overrides. With
        // --password 5 and --station-password 3=7, station 3 gets 7 and every other station gets
        // 5.
        StationConfig c = defaults;
        c.address = s;
        c.password = password;
        if (models.count(s))
            c.modelCode = models[s];
        if (versions.count(s))
            c.version = versions[s];
        if (families.count(s))
            c.family = families[s];
        if (passwords.count(s))
            c.password = passwords[s];
        out.options.stations.push_back(c);
    }
    // A per-station option for a station not in the list fails, so no override is dropped without
    // notice.
    for (int s : mentioned)
        if (std::find(list.stations.begin(), list.stations.end(), s) == list.stations.end()) {
            error = "station " + std::to_string(s) + " is not in --stations";
            return false;
        }
    return true;
}

CommandResult runCommand(Simulator& sim, std::string_view line) {
    const std::vector<std::string> w = words(line);
    // Blank lines, and lines whose first word begins with #, return a default-constructed
    // CommandResult.
    if (w.empty() || w[0][0] == '#')
        return {};
    const std::string& verb = w[0];
    if (verb == "quit" || verb == "exit")
        return CommandResult{true, "", true};
    if (verb == "help")
        return CommandResult{true, commandHelpText(), false};

    static const std::set<std::string> verbs{"fault",    "get",    "set",   "input",
                                             "password", "status", "count", "kilnet"};
    // Checked before the station list, so an unknown verb is reported even when its stations are
    // bad too.
    if (!verbs.count(verb))
        return fail("unknown command " + verb + " (see help)");

    std::string error;
    std::optional<std::vector<int>> stations;
    // A second word is taken as stations for every verb, status and count included; without one,
    // only status and count fall back to every station on the bus.
    if (w.size() >= 2) {
        stations = stationsOf(sim, w[1], error);
        if (!stations)
            return fail(error);
    } else if (verb == "status" || verb == "count") {
        stations = sim.stationAddresses();
    } else {
        return fail(verb + " needs stations (see help)");
    }

    if (verb == "fault")
        return faultCommand(sim, *stations, w);
    if (verb == "kilnet")
        return kilnetCommand(sim, *stations, w);

    // Lines are joined with newlines. A count line gets its kilnet part only for stations that
    // kilnetHost gives a host for, e.g. station 2: 3 requests, 0 broadcasts, kilnet 1 requests on
    // 1 connections.
    if (verb == "status" || verb == "count") {
        std::string text;
        for (int s : *stations) {
            StationControl c = sim.station(s);
            if (!text.empty())
                text += "\n";
            text +=
                verb == "status"
                    ? statusLine(c)
                    : "station " + std::to_string(s) + ": " + std::to_string(c.requestCount()) +
                          " requests, " + std::to_string(c.broadcastCount()) + " broadcasts" +
                          (sim.kilnetHost(s).empty()
                               ? std::string()
                               : ", kilnet " + std::to_string(c.kilnetCounts().requests) +
                                     " requests on " +
                                     std::to_string(c.kilnetCounts().connections) + " connections");
        }
        return CommandResult{true, text, false};
    }

    if (verb == "get") {
        // REG is required; COUNT must be 1 to 64 and defaults to 1. More than four words fails.
        const auto r = w.size() >= 3 ? word(w[2]) : std::nullopt;
        const auto n = w.size() == 4 ? word(w[3]) : std::optional<std::uint16_t>(1);
        if (!r || !n || w.size() > 4 || *n < 1 || *n > 64)
            return fail("get STATIONS REG [COUNT]");
        std::string text;
        for (int s : *stations)
            for (int k = 0; k < *n; ++k) {
                // The register number wraps at 16 bits: get 1 0xFFFF 2 reads 0xFFFF and then
                // 0x0000.
                const auto reg = static_cast<std::uint16_t>(*r + k);
                const auto v = sim.station(s).readRegister(reg);
                if (!text.empty())
                    text += "\n";
                // Each line gives the station, the register, and the value in hex and decimal, or
                // no such register.
                text += std::to_string(s) + " " + hex4(reg) + ": " +
                        (v ? hex4(*v) + " (" + std::to_string(*v) + ")" : "no such register");
            }
        return CommandResult{true, text, false};
    }

    if (verb == "set") {
        // Exactly four words, and both the register and the value must fit in 16 bits.
        const auto r = w.size() == 4 ? word(w[2]) : std::nullopt;
        const auto v = w.size() == 4 ? word(w[3]) : std::nullopt;
        if (!r || !v)
            return fail("set STATIONS REG VALUE");
        // Stops at the first station that refuses the register; stations before it keep the new
        // value.
        for (int s : *stations)
            if (!sim.station(s).setRegister(*r, *v))
                return fail(hex4(*r) + " cannot be set on station " + std::to_string(s));
        return done();
    }

    if (verb == "input") {
        static const std::map<std::string, Input> inputs{
            {"avi", Input::Avi}, {"aci", Input::Aci}, {"terminals", Input::Terminals}};
        // Needs exactly four words, a known input name and a 16-bit value.
        const auto it = w.size() == 4 ? inputs.find(w[2]) : inputs.end();
        const auto v = w.size() == 4 ? word(w[3]) : std::nullopt;
        if (it == inputs.end() || !v)
            return fail("input STATIONS avi|aci|terminals VALUE");
        for (int s : *stations)
            sim.station(s).setInput(it->second, *v);
        return done();
    }

    if (verb == "password") {
        if (w.size() != 3)
            return fail("password STATIONS WORD|none");
        std::optional<std::uint16_t> p;
        // none removes the password by passing an empty optional; any other word must be a 16-bit
        // number, which sets the password and locks the station.
        if (w[2] != "none") {
            p = word(w[2]);
            if (!p)
                return fail("not a password: " + w[2]);
        }
        for (int s : *stations)
            sim.station(s).setPassword(p);
        return done();
    }

    return fail("unknown command " + verb);
}

} // namespace kvd::sim
