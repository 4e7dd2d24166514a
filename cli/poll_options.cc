/*
 * Turns the poll's command line, and the poll file it may name, into a single PollOptions, or into
 * a problem text with an exit status. The option table writes into a CommandLine, PollFileReader
 * writes the file's settings into the result, and parsePollOptions then lays the command line over
 * them. Broker and Modbus settings of the file wait in FileMqtt and FileModbus, because whether
 * they mean anything is known only after that merge. The order matters: the file is read first,
 * then the lines are settled, and only then are pinned meters checked against the lines really
 * polled. The first problem ends the work, and the caller's options receive the settings only at
 * the very end.
 */
#include "cli/poll_options.h"

#include <algorithm>
#include <cstdlib>

#include "bus/link_frames.h"
#include "cli/exit_status.h"
#include "cli/line_options.h"
#include "cli/meter_selection.h"
#include "cli/option_table.h"
#include "cli/poll_file.h"
#include "files/read_file.h"
#include "poll/round_clock.h"
#include "text/ansi_text.h"

namespace cli {

using poll::parseDuration;

namespace {

// Nine digits: a count beyond a lifetime of rounds is a typing mistake, not a plan.
constexpr int kMostRounds = 999999999;
// A round reads every meter; one shorter than this would read the line back to back.
constexpr std::chrono::milliseconds kShortestRound = std::chrono::seconds(1);
// A poll file is a few hundred bytes.
constexpr std::uint64_t kMaxPollFileSize = std::uint64_t{1} << 20;

// An unset variable and one set to nothing both come back as an empty text, so callers need a
// single empty() test to mean "not given".
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Fills only the selection and leaves `primaryAddress` as it is. The callers pass a fresh
// PollTarget each time, so a target names its meter in one way only.
bool parseSelection(const std::string& text, PollTarget& target, std::string& problem) {
    if (!parseMeterSelection(text, target.selection)) {
        problem = meterSelectionProblem(text);
        return false;
    }
    return true;
}

bool parsePrimaryAddress(const std::string& text, PollTarget& target, std::string& problem) {
    int value = 0;
    // Both ends of the range are accepted, so 0 is a real address. That is why `primaryAddress` is
    // an optional: an address of 0 must stay distinct from no address.
    if (!parseNumber(text, 0, bus::kMaxPrimaryAddress, value)) {
        problem = "a primary address is a number from 0 to 250: " + text;
        return false;
    }
    target.selection.clear();
    target.primaryAddress = value;
    return true;
}

// Adds `target` to the line's meters; a meter named twice would be read and stored twice a
// round, so that is refused.
bool addTarget(PollLine& line, const PollTarget& target, std::string& problem) {
    for (const PollTarget& known : line.targets) {
        // Both parts must match for a duplicate. Targets named by secondary address have no
        // primary address and differ by selection; targets named by primary address have an empty
        // selection and differ by number. The same physical meter named once in each way is
        // therefore not noticed here.
        if (known.selection != target.selection || known.primaryAddress != target.primaryAddress)
            continue;
        problem =
            (target.primaryAddress ? "the primary address " + std::to_string(*target.primaryAddress)
                                   : "the meter " + target.selection) +
            " is given twice";
        return false;
    }
    line.targets.push_back(target);
    return true;
}

// The words are compared exactly as written, so "True" is refused: the poll file puts keys in
// lower case, not values. `value` keeps its old content when false is returned.
bool parseBool(const std::string& text, bool& value) {
    if (text == "true" || text == "yes" || text == "1" || text == "on") {
        value = true;
        return true;
    }
    if (text == "false" || text == "no" || text == "0" || text == "off") {
        value = false;
        return true;
    }
    return false;
}

// Only the two lower-case spellings are taken, and `order` is left untouched on any other text.
bool parseWordOrder(const std::string& text, modbus::WordOrder& order) {
    if (text == "abcd") {
        order = modbus::WordOrder::HighWordFirst;
    } else if (text == "cdab") {
        order = modbus::WordOrder::LowWordFirst;
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> listItems(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    // The added blank closes the last item, so no extra step is needed after the loop. Empty items
    // are dropped: "5, 7" meets the comma, then the blank with nothing collected, and gives "5"
    // and "7". A text of separators alone gives an empty list.
    for (char c : text + " ") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

// A duration for `what` ("--rescan", "[poll] rescan="); empty when taken, else the problem.
std::string takeDuration(const std::string& what, const std::string& text,
                         std::chrono::milliseconds& duration) {
    // An empty return means success, the convention the option rows also use. Callers must test
    // the returned text and not `duration`, whose content after a failed parse is not defined
    // here.
    if (parseDuration(text, duration)) return {};
    return what + " is not a duration (such as 15m, 30s or 1h30m): " + text;
}

// The time between rounds, for `what` ("--every", "[poll] every=").
std::string takeRoundInterval(const std::string& what, const std::string& text,
                              std::chrono::milliseconds& every) {
    std::chrono::milliseconds duration{};
    // The value is parsed into a local first, so `every` changes only when the text is both a
    // duration and long enough.
    if (std::string problem = takeDuration(what, text, duration); !problem.empty()) return problem;
    // `what` comes in two shapes. "[poll] every=" already ends in "=", so the value follows it
    // directly, while "--every" gets a blank in between. Exactly 1s is accepted.
    if (duration < kShortestRound)
        return what + (what.ends_with("=") ? "" : " ") + text +
               " is shorter than the shortest round, 1s";
    every = duration;
    return {};
}

/// What the command line said, before the configuration file is merged in. An empty text is
/// a setting not given: the table refuses an empty value.
struct CommandLine {
    // Kept after the file is read, because later problems found in the merged settings still name
    // the file they came from.
    std::string config;
    PollLine line;
    // Decides whether `line` replaces the file's lines. A --port alone does not set it, which lets
    // parsePollOptions tell a port without meters from a complete line.
    bool haveLine = false;      ///< meters or --bus given
    bool lineSettings = false;  ///< --baud or --parity given, which only that line takes
    bool primary = false, secondary = false, bus = false;
    // Optionals rather than plain values, so that the merge can tell "not given" from a value
    // equal to the default and leave the file's setting in place.
    std::optional<std::chrono::milliseconds> every, rescan, drainTimeout;
    // Here 0 is a meaningful value, "until stopped". Given on the command line it must win over a
    // count= in the file, which a plain int with 0 for "not given" could not express.
    std::optional<int> count;
    std::string db, mqtt, mqttCa, logFormat;
    bool haDiscovery = false;
    std::optional<modbus::ListenAddress> modbus;
    std::string modbusMap;
    std::optional<modbus::WordOrder> wordOrder;
};

constexpr const char* kSummary =
    "Reads the meters on --port (named by --id or --address, or found with --bus), or the\n"
    "lines of the --config FILE, every DURATION (e.g. 30s, 1h30m) into the history FILE and,\n"
    "with --mqtt, to an MQTT broker; with --modbus it serves the latest readings over Modbus\n"
    "TCP. A setting given here wins over the file's; meters or --bus given here replace the\n"
    "file's lines by the one line of --port.\n";

constexpr const char* kFooter =
    "Rounds are at least 1s apart. One poll at a time writes a history (FILE.lock holds its\n"
    "process id); a damaged one is refused at start. SIGINT and SIGTERM end the exchange in\n"
    "progress and the poll.\n"
    "Exit 73 when a reading could not be stored (its log line says \"not stored\") or the\n"
    "Modbus unit map could not be written, else 130 after SIGINT, 0 after SIGTERM; after\n"
    "the last of K rounds: 1 when a line could not be used in any round, else 2 when no\n"
    "meter on a line answered in any round, else 75 when readings are still queued for the\n"
    "broker after --drain-timeout (30s), else 0.\n"
    "64 on bad usage; 66 when the --config or --mqtt-ca file cannot be read; 73 when the\n"
    "history is in use by another poll, damaged or cannot be opened, or when the Modbus\n"
    "address cannot be listened at or the unit map written at start.\n";

// A meter of the command line's line, by `parse` (--id or --address).
OptionRow meterOption(const char* name, const char* value,
                      bool (*parse)(const std::string&, PollTarget&, std::string&), CommandLine& cl,
                      std::string help) {
    // The row's function keeps a reference to `cl`, so the CommandLine has to outlive the table
    // built from it. `parse` is a plain function pointer and is copied.
    return {name, value,
            [parse, &cl](const std::string& text) {
                PollTarget target;
                std::string problem;
                // addTarget runs only after a successful parse, and whichever of the two fails has
                // filled `problem`. A new PollTarget is made for each use of the option, so
                // repeated --id and --address add up in `cl.line.targets` without mixing.
                if (!parse(text, target, problem) || !addTarget(cl.line, target, problem))
                    return problem;
                cl.haveLine = true;
                return std::string();
            },
            std::move(help)};
}

// A duration taken by `take` (`takeDuration`, or `takeRoundInterval` for --every).
OptionRow durationOption(const char* name,
                         std::string (*take)(const std::string&, const std::string&,
                                             std::chrono::milliseconds&),
                         std::optional<std::chrono::milliseconds>& target, std::string help) {
    return {name, "DURATION",
            [name, take, &target](const std::string& text) {
                std::chrono::milliseconds duration{};
                std::string problem = take(name, text, duration);
                // The optional is set only on success. `target` refers to a field of the
                // CommandLine, so the same lifetime rule holds as for the meter rows.
                if (problem.empty()) target = duration;
                return problem;
            },
            std::move(help)};
}

// `row`, noting in `given` that it was given.
OptionRow notingGiven(OptionRow row, bool& given) {
    // The old function is moved into the new closure before the result is assigned back to
    // `row.parse`, so the wrapper calls the original and not itself. `given` is set before the
    // value is parsed.
    row.parse = [parse = std::move(row.parse), &given](const std::string& text) {
        given = true;
        return parse(text);
    };
    return row;
}

// A password on the command line would show in the process list and the shell's history, so
// the name is known only to say where the password goes instead.
OptionRow refusedPasswordOption(const char* name) {
    OptionRow row{name,
                  "PASSWORD",
                  [](const std::string&) {
                      return std::string(
                          "a password is never taken from the command line; set "
                          "DUVARO_MQTT_PASSWORD or password= in the [mqtt] section of the "
                          "configuration file");
                  },
                  {}};
    row.listed = false;
    return row;
}

// The rows write straight into `cl` through captured references. The caller must keep `cl` alive
// while the table is in use, and reads the result from it afterwards.
OptionTable pollTable(CommandLine& cl) {
    OptionRow port = portOption(cl.line.port);
    // A poll file may name every line instead.
    port.required = false;
    OptionRow primary = flagOption("--primary", cl.primary,
                                   "the bus search asks every primary "
                                   "address 0-250");
    // Both search flags carry the same group name, as two answers to one question.
    // parsePollOptions looks only at `cl.primary` when it picks the search, so it relies on the
    // two not being given together.
    primary.group = "method";
    OptionRow secondary = flagOption("--secondary", cl.secondary,
                                     "the bus search goes by secondary address (the default)");
    secondary.group = "method";
    OptionTable table("poll", kSummary, kFooter);
    table.add(port)
        .add(meterOption("--id", "NUMBER", parseSelection, cl,
                         "a meter to read: 8 digits (or 7 without the leading zero) or 16 "
                         "hexadecimal characters for a whole secondary address; each meter once, "
                         "as many as there are"))
        .add(meterOption("--address", "N", parsePrimaryAddress, cl,
                         "a meter to read at its primary address 0-250; as many as there are"))
        .add(notingGiven(baudOption(cl.line.baudRate), cl.lineSettings))
        .add(notingGiven(parityOption(cl.line.parity), cl.lineSettings))
        .add(flagOption("--bus", cl.bus,
                        "reads every meter a bus search finds (secondary unless --primary)"))
        .add(primary)
        .add(secondary)
        .add(durationOption("--rescan", takeDuration, cl.rescan,
                            "searches the bus again this often (default: only at start)"))
        .add(textOption("--config", "FILE", cl.config,
                        "the poll file: its [lineN] sections, [poll], [mqtt], [modbus] and "
                        "[meter]"))
        .add(durationOption("--every", takeRoundInterval, cl.every,
                            "the time between rounds (default 15m)"))
        .add({"--count", "K",
              [&cl](const std::string& text) {
                  // The lambda has no declared return type, so its return statements must agree on
                  // one. This is why the messages and the empty success value are written as
                  // std::string and not as bare literals.
                  int count = 0;
                  if (!parseNumber(text, 0, kMostRounds, count))
                      return std::string("--count takes a number of rounds (0: until stopped)");
                  cl.count = count;
                  return std::string();
              },
              "rounds to run (0, the default: until SIGINT or SIGTERM)"})
        .add(textOption("--db", "FILE", cl.db,
                        "the history (default $XDG_DATA_HOME/Duvaro/readings.sqlite)"))
        .add(textOption("--mqtt", "URL", cl.mqtt,
                        "mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://... (TLS, the system's CAs "
                        "or --mqtt-ca); the password comes from DUVARO_MQTT_PASSWORD or the "
                        "file's [mqtt] password=, never from the command line"))
        .add(textOption("--mqtt-ca", "FILE", cl.mqttCa,
                        "the CA certificates an mqtts:// broker is checked against"))
        .add(flagOption("--ha-discovery", cl.haDiscovery,
                        "announces each meter's values to Home Assistant"))
        .add(durationOption("--drain-timeout", takeDuration, cl.drainTimeout,
                            "how long readings queued for the broker may take to go out at the "
                            "end (default 30s)"))
        .add({"--log-format", "plain|time",
              [&cl](const std::string& text) {
                  if (text != "plain" && text != "time")
                      return std::string("--log-format takes plain or time");
                  // Kept as text until the merge, since an empty text can mean "not given" and a
                  // bool could not. The conversion to `plainLog` happens in parsePollOptions.
                  cl.logFormat = text;
                  return std::string();
              },
              "time (the default) starts each log line with the time, plain leaves it out "
              "(for journald)"})
        .add({"--modbus", "HOST:PORT",
              [&cl](const std::string& text) {
                  modbus::ListenAddress address;
                  std::string problem;
                  // parseListenAddress supplies only the reason, and the option's name is put in
                  // front here. The file's listen= does the same with its own prefix, so both
                  // sources share one parser.
                  if (!modbus::parseListenAddress(text, address, problem))
                      return "--modbus " + problem;
                  cl.modbus = address;
                  return std::string();
              },
              "serves the latest reading of each meter over Modbus TCP (502 is the standard "
              "port, 0 takes a free one), the meters as units 1, 2, ... in the order given or "
              "found ([meter] modbus_unit= in the file pins one); the unit map goes to the log"})
        .add(textOption("--modbus-map", "MAP", cl.modbusMap,
                        "also writes the unit map to MAP (CSV, or a workbook when MAP ends in "
                        ".xls)"))
        .add({"--modbus-word-order", "abcd|cdab",
              [&cl](const std::string& text) {
                  modbus::WordOrder order{};
                  if (!parseWordOrder(text, order))
                      return std::string("--modbus-word-order takes abcd or cdab");
                  cl.wordOrder = order;
                  return std::string();
              },
              "cdab swaps the two registers of every 32-bit value (default abcd)"})
        .add(refusedPasswordOption("--password"))
        .add(refusedPasswordOption("--mqtt-password"));
    return table;
}

/// The file's [mqtt] settings: they take effect only with a broker URL, from the file or
/// --mqtt, which is known once the command line is merged in.
struct FileMqtt {
    std::string url;
    std::string password;
    std::string caFile;
    // False covers both a missing key and an explicit "no". takeMqtt treats the two alike, as
    // neither asks for a broker.
    bool homeAssistant = false;
    /// The first setting that means nothing without a URL, as "line N: [mqtt] key=".
    std::string needsUrl;
};

/// A [meter] section of the file.
struct FilePin {
    // Filled in two stages: takeMeter sets the meter and the unit, while the port of a primary
    // address follows later, from placePins when line= is given or else from the merge in the free
    // function takeModbus.
    poll::ModbusPin pin;
    std::string lineSection;  ///< the [lineN] of a primary address; empty: the only line
    // The line of the [meter] header, not of a key in it. It lets checks made long after parsing
    // still point at the section.
    int line = 0;
};

/// The file's [modbus] and [meter] settings: they take effect only with an address to listen
/// at, from the file or --modbus.
struct FileModbus {
    // Stays empty when the file has no listen=, so the merge can tell that case from an address
    // and look to --modbus instead.
    std::optional<modbus::ListenAddress> listen;
    std::string mapPath;
    std::optional<modbus::WordOrder> order;
    std::vector<FilePin> pins;
    /// The first setting that means nothing without that address, as "line N: [modbus] key=".
    std::string needsListen;
};

// Reads the poll file at `path` into `options`, `mqtt` and `modbus`. False with `problem` naming
// the file and the line, and `status` the exit status.
class PollFileReader {
  public:
    // Only references are stored. The path and the three targets must outlive the reader, which
    // holds for the temporary made in parsePollOptions.
    PollFileReader(const std::string& path, PollOptions& options, FileMqtt& mqtt,
                   FileModbus& modbus)
        : path_(path), options_(options), mqtt_(mqtt), modbus_(modbus) {}

    // Works in three steps: text to sections, sections to settings in line-number order, then the
    // lookup of line= names. On failure the targets may be partly filled, so the caller must
    // discard them.
    bool read(std::string& problem, int& status) {
        std::string text, why;
        if (!files::readFile(path_, text, why, kMaxPollFileSize)) {
            problem = "cannot read the configuration file " + path_ + ": " + why;
            status = kExitNoInput;
            return false;
        }
        // From here on a failure means the file could be read but its content is wrong, so the
        // status changes from missing input to bad usage before the first such check.
        status = kExitUsage;
        std::vector<PollFileSection> sections;
        if (!readPollFile(text, sections, problem)) {
            // The parser's problem already begins with "line N: ", so adding the path gives the
            // same shape that refuse() builds: path, line, reason.
            problem = path_ + ", " + problem;
            return false;
        }
        // Lines are read in the order of their numbers, as [line1] to [line99].
        std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
            // Sections that are not a [lineN] count as 0 and so come first, and the stable sort
            // keeps them in file order. With [line10], [poll], [line2] the order becomes [poll],
            // [line2], [line10]; sorting by name would put line10 before line2.
            return lineNumber(a) < lineNumber(b);
        });
        for (const PollFileSection& section : sections) {
            // The last branch needs no test of its own: readPollFile refuses unknown section
            // names, so what remains is a [lineN].
            const bool taken = section.name == "poll"     ? takePoll(section)
                               : section.name == "mqtt"   ? takeMqtt(section)
                               : section.name == "modbus" ? takeModbus(section)
                               : section.name == "meter"  ? takeMeter(section)
                                                          : takeLine(section);
            if (!taken) {
                problem = problem_;
                return false;
            }
        }
        // Must follow the loop. The [meter] sections are sorted ahead of the lines, so no port is
        // known yet when takeMeter runs.
        if (!placePins()) {
            problem = problem_;
            return false;
        }
        return true;
    }

  private:
    static int lineNumber(const PollFileSection& section) {
        // Skips the four letters of "line", so "line12" gives 12. Line numbers start at 1, which
        // keeps 0 free for the other sections.
        return section.name.starts_with("line") ? std::atoi(section.name.c_str() + 4) : 0;
    }

    // Returns false so that a caller can record the problem and leave in one statement. read()
    // copies `problem_` out to its own caller.
    bool refuse(int line, const std::string& what) {
        problem_ = path_ + ", line " + std::to_string(line) + ": " + what;
        return false;
    }

    // An empty value leaves the setting unset, as a missing key does.
    bool takePoll(const PollFileSection& section) {
        for (const PollFileSetting& setting : section.settings) {
            const std::string& key = setting.key;
            const std::string& value = setting.value;
            const std::string what = "[poll] " + key + "=";
            if (value.empty()) continue;
            std::string problem;
            if (key == "every" || key == "drain-timeout" || key == "rescan") {
                std::chrono::milliseconds duration{};
                problem = key == "every" ? takeRoundInterval(what, value, duration)
                                         : takeDuration(what, value, duration);
                // The assignments come before the problem is tested. That is harmless because a
                // refusal ends the whole read and parsePollOptions then drops its local result.
                if (key == "every") options_.every = duration;
                if (key == "drain-timeout") options_.drainTimeout = duration;
                if (key == "rescan") options_.rescan = duration;
            } else if (key == "count") {
                // Parsed directly into the options, so a file without count= keeps the default
                // that PollOptions brings along.
                if (!parseNumber(value, 0, kMostRounds, options_.count))
                    problem = what + " takes a number of rounds (0: until stopped), not " + value;
            } else if (key == "db") {
                options_.databasePath = value;
            } else if (key == "log-format") {
                if (value != "plain" && value != "time")
                    problem = what + " takes plain or time, not " + value;
                options_.plainLog = value == "plain";
            }
            // One exit serves the whole key chain: a branch only fills `problem`, and the line
            // number is added here.
            if (!problem.empty()) return refuse(setting.line, problem);
        }
        return true;
    }

    bool takeMqtt(const PollFileSection& section) {
        for (const PollFileSetting& setting : section.settings) {
            const std::string& value = setting.value;
            if (value.empty()) continue;
            if (setting.key == "url") mqtt_.url = value;
            if (setting.key == "password") mqtt_.password = value;
            if (setting.key == "ca") mqtt_.caFile = value;
            if (setting.key == "ha-discovery" && !parseBool(value, mqtt_.homeAssistant))
                return refuse(setting.line,
                              "[mqtt] ha-discovery= takes true or false, not " + value);
            // Turning discovery off asks nothing of a broker. So ha-discovery=no is accepted in a
            // file without a URL, while ha-discovery=yes, ca= or password= is remembered as
            // needing one.
            const bool meaningful = setting.key != "ha-discovery" || mqtt_.homeAssistant;
            // Only the first such setting is kept, as the message names one place. Whether it is a
            // mistake cannot be decided yet, since --mqtt may still supply the URL.
            if (setting.key != "url" && meaningful && mqtt_.needsUrl.empty())
                mqtt_.needsUrl =
                    "line " + std::to_string(setting.line) + ": [mqtt] " + setting.key + "=";
        }
        return true;
    }

    bool takeModbus(const PollFileSection& section) {
        for (const PollFileSetting& setting : section.settings) {
            const std::string& value = setting.value;
            if (value.empty()) continue;
            const std::string what = "[modbus] " + setting.key + "=";
            if (setting.key == "listen") {
                modbus::ListenAddress address;
                std::string problem;
                if (!modbus::parseListenAddress(value, address, problem))
                    return refuse(setting.line, what + " " + problem);
                modbus_.listen = address;
                // Skips the note below: listen= is the very address the other keys depend on, so
                // it must not be recorded as needing one.
                continue;
            }
            if (setting.key == "map") modbus_.mapPath = value;
            if (setting.key == "word-order") {
                modbus::WordOrder order{};
                if (!parseWordOrder(value, order))
                    return refuse(setting.line, what + " takes abcd or cdab, not " + value);
                modbus_.order = order;
            }
            // Shared with takeMeter: whichever [modbus] or [meter] section comes first in the file
            // leaves its mark, and later ones find it set.
            if (modbus_.needsListen.empty())
                modbus_.needsListen = "line " + std::to_string(setting.line) + ": " + what;
        }
        return true;
    }

    // One meter pinned to a unit; its line= is looked up once every line is read.
    bool takeMeter(const PollFileSection& section) {
        FilePin pin;
        pin.line = section.line;
        for (const PollFileSetting& setting : section.settings) {
            const std::string& key = setting.key;
            const std::string& value = setting.value;
            if (value.empty()) continue;
            // Made anew for each key, so an id= and an address= in one section reach `pin`
            // separately and the check after the loop can see that both were given.
            PollTarget target;
            std::string problem;
            // When the parse fails the chain goes on, but the other branches test for other keys,
            // so control falls through to the check of `problem` with the parser's message intact.
            if (key == "id" && parseSelection(value, target, problem)) {
                pin.pin.selection = target.selection;
            } else if (key == "address" && parsePrimaryAddress(value, target, problem)) {
                pin.pin.primaryAddress = target.primaryAddress;
            } else if (key == "line") {
                pin.lineSection = value;
            } else if (key == "modbus_unit" &&
                       !parseNumber(value, 1, modbus::kHighestUnit, pin.pin.unit)) {
                problem = "modbus_unit= takes a unit from 1 to " +
                          std::to_string(modbus::kHighestUnit) + ", not " + value;
            }
            if (!problem.empty()) return refuse(setting.line, problem + " in [meter]");
        }
        // True when neither or both are given. Neither: the selection is empty (true) and there is
        // no address (true), so they are equal and refused. Only id=: false against true, which
        // passes. Both: false against false, refused again.
        if (pin.pin.selection.empty() == !pin.pin.primaryAddress)
            return refuse(section.line,
                          "[meter] names its meter by id= or by address=, one of the two");
        // readPollFile lowers section names but leaves values as written, so line=Line2 must be
        // lowered here to match "line2" in placePins.
        if (!pin.lineSection.empty() && pin.pin.primaryAddress)
            pin.lineSection = asciiLowerCase(pin.lineSection);
        else if (!pin.lineSection.empty())
            return refuse(section.line, "[meter] line= goes with address=, not with id=");
        // parseNumber above takes units from 1 up, so 0 can only mean that no unit was set.
        if (pin.pin.unit == 0) return refuse(section.line, "[meter] gives no modbus_unit=");
        // Compares with the pins taken so far. A unit may be pinned once, and a meter may have one
        // unit. The line's name belongs to the second test because address 5 on line1 and address
        // 5 on line2 are different meters; ports cannot be compared, as they are not filled in
        // yet.
        for (const FilePin& other : modbus_.pins) {
            const std::string before = " [meter] on line " + std::to_string(other.line);
            if (other.pin.unit == pin.pin.unit)
                return refuse(section.line, "[meter] pins unit " + std::to_string(pin.pin.unit) +
                                                ", as" + before + " does");
            if (other.pin.selection == pin.pin.selection &&
                other.pin.primaryAddress == pin.pin.primaryAddress &&
                other.lineSection == pin.lineSection)
                return refuse(section.line, "[meter] names the meter that" + before + " names");
        }
        modbus_.pins.push_back(pin);
        if (modbus_.needsListen.empty())
            modbus_.needsListen = "line " + std::to_string(section.line) + ": [meter] modbus_unit=";
        return true;
    }

    // The port of each primary address pinned on a [lineN] of the file.
    bool placePins() {
        for (FilePin& pin : modbus_.pins) {
            // A pin without line= is either a secondary address, which needs no port, or a primary
            // address whose port waits until the final lines are known.
            if (pin.lineSection.empty()) continue;
            const auto found =
                std::find(lineSections_.begin(), lineSections_.end(), pin.lineSection);
            if (found == lineSections_.end())
                return refuse(pin.line, "[meter] line=" + pin.lineSection +
                                            " names no [lineN] section of the file");
            // `lineSections_` and `options_.lines` grow together, so an index in one fits the
            // other. With sections [line1] and [line3], "line3" is found at index 1 and takes the
            // port of lines[1]; the number in the name is not the index.
            pin.pin.port =
                options_.lines[static_cast<std::size_t>(found - lineSections_.begin())].port;
        }
        return true;
    }

    bool takeLine(const PollFileSection& section) {
        const std::string where = " in [" + section.name + "]";
        PollLine line;
        for (const PollFileSetting& setting : section.settings) {
            const std::string& key = setting.key;
            const std::string& value = setting.value;
            if (value.empty()) continue;
            std::string problem;
            if (key == "port") {
                line.port = value;
            } else if (key == "baud") {
                if (!parseBaudRate(value, line.baudRate))
                    problem = "unsupported baud rate " + value;
            } else if (key == "parity") {
                if (!parseParity(value, line.parity)) problem = "unknown parity " + value;
            } else if (key == "ids" || key == "addresses") {
                // ids= and addresses= both append to the same targets, so one section may use
                // both. The first bad or repeated item leaves the loop with `problem` set, and the
                // check below reports it.
                for (const std::string& item : listItems(value)) {
                    PollTarget target;
                    if (!(key == "ids" ? parseSelection(item, target, problem)
                                       : parsePrimaryAddress(item, target, problem)) ||
                        !addTarget(line, target, problem))
                        break;
                }
            } else if (key == "bus") {
                // Only "primary" selects that search; "true" means the secondary one, the same
                // default as --bus on the command line. A search may stand beside listed meters.
                if (value == "primary") {
                    line.search = BusSearch::Primary;
                } else if (value == "secondary" || value == "true") {
                    line.search = BusSearch::Secondary;
                } else {
                    problem = "bus= takes primary or secondary, not " + value;
                }
            }
            if (!problem.empty()) return refuse(setting.line, problem + where);
        }
        // Checked after the loop because the keys may come in any order. An empty port= was
        // skipped above and is caught here as well.
        if (line.port.empty()) return refuse(section.line, "[" + section.name + "] names no port=");
        // One port belongs to one section, since the port is what ties a primary address to its
        // line later on. The names are compared as text. `lineSections_[other]` names the earlier
        // section, which relies on both vectors having equal length.
        for (std::size_t other = 0; other < options_.lines.size(); ++other) {
            if (options_.lines[other].port == line.port)
                return refuse(section.line, "[" + section.name + "] names the port " + line.port +
                                                " of [" + lineSections_[other] +
                                                "] again; list all its meters in one section");
        }
        // These two additions belong together: placePins and the message above use one index for
        // both vectors.
        options_.lines.push_back(std::move(line));
        lineSections_.push_back(section.name);
        return true;
    }

    const std::string& path_;
    PollOptions& options_;
    FileMqtt& mqtt_;
    FileModbus& modbus_;
    // Needed because PollLine itself holds only the port and settings, while [meter] line= and the
    // messages refer to the section's name.
    std::vector<std::string> lineSections_;  ///< the section of each of `options_.lines`
    std::string problem_;
};

// True when a meter that `pin` names is read on one of `lines`, or may be found by their search.
bool pinnedMeterIsPolled(const poll::ModbusPin& pin, const std::vector<PollLine>& lines) {
    for (const PollLine& line : lines) {
        // A primary address is unique only within its line, so other ports are passed over. A
        // secondary address is looked for on every line.
        if (pin.primaryAddress && line.port != pin.port) continue;
        // A search of the matching kind is enough, as what it will find is unknown at start. A
        // pinned primary address on a line searched by secondary address does not pass here; it
        // must be among that line's listed targets.
        if (line.search == (pin.primaryAddress ? BusSearch::Primary : BusSearch::Secondary))
            return true;
        for (const PollTarget& target : line.targets) {
            if (poll::pinNames(pin, {line.port, target})) return true;
        }
    }
    return false;
}

// The Modbus settings of the command line and the file, once the lines polled are known.
bool takeModbus(const CommandLine& cl, FileModbus& file, PollOptions& result,
                std::string& problem) {
    // With no address to listen at, leftover Modbus settings are refused instead of ignored, those
    // of the command line before those of the file. With none left over, `result.modbus` stays
    // unset and the poll runs without a server.
    if (!cl.modbus && !file.listen) {
        if (!cl.modbusMap.empty() || cl.wordOrder) {
            problem = "--modbus-map and --modbus-word-order go with --modbus";
            return false;
        }
        if (!file.needsListen.empty()) {
            problem = cl.config + ", " + file.needsListen +
                      " goes with an address to serve at: listen= in [modbus] or --modbus";
            return false;
        }
        return true;
    }
    ModbusSettings settings;
    // The command line wins, then the file. The innermost default is there only to satisfy
    // value_or: the check above has made sure that one of the two is set.
    settings.listen = cl.modbus.value_or(file.listen.value_or(modbus::ListenAddress{}));
    settings.mapPath = cl.modbusMap.empty() ? file.mapPath : cl.modbusMap;
    settings.order = cl.wordOrder.value_or(file.order.value_or(modbus::WordOrder::HighWordFirst));
    for (FilePin& pin : file.pins) {
        const std::string where = cl.config + ", line " + std::to_string(pin.line) + ": [meter] ";
        if (pin.pin.primaryAddress && pin.lineSection.empty()) {
            // Without line= the address is clear only when a single line is polled. That is
            // counted on the merged lines, so a file with three sections passes when --port and
            // its meters replace them by one.
            if (result.lines.size() != 1) {
                problem = where + "address= needs line= when the poll reads several lines";
                return false;
            }
            pin.pin.port = result.lines.front().port;
        }
        // Tested against the lines really polled. A pin valid in the file is refused when the
        // command line replaces the lines and its meter is no longer read.
        if (!pinnedMeterIsPolled(pin.pin, result.lines)) {
            problem = where + "names " +
                      (pin.pin.primaryAddress
                           ? "the primary address " + std::to_string(*pin.pin.primaryAddress) +
                                 " on " + pin.pin.port
                           : "the meter " + pin.pin.selection) +
                      ", which the poll does not read";
            return false;
        }
        settings.pins.push_back(pin.pin);
    }
    result.modbus = std::move(settings);
    return true;
}

}  // namespace

std::string pollUsage() {
    // The table needs fields to refer to even when nothing is parsed, so a CommandLine is made
    // just for the length of this call.
    CommandLine unused;
    return pollTable(unused).usage();
}

std::string defaultDatabasePath() {
    // An empty XDG_DATA_HOME counts as unset. With HOME=/home/me the base then becomes
    // /home/me/.local/share. With neither variable the result is empty, which parsePollOptions
    // turns into a request for --db.
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = environment("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/Duvaro/readings.sqlite";
}

bool parsePollOptions(const std::vector<std::string>& args, PollOptions& options,
                      std::string& problem, int& status) {
    // Set first, so the many plain failures below need not mention it. Only an unreadable poll
    // file or CA file changes it.
    status = kExitUsage;
    CommandLine cl;
    const OptionsRead read = pollTable(cl).read(args, problem);
    // Help returns before the checks below, so it works beside options that would otherwise be
    // incomplete. It sets one flag and leaves the other options as they were.
    if (read == OptionsRead::Help) {
        options.help = true;
        return true;
    }
    if (read == OptionsRead::Problem) return false;
    if ((cl.primary || cl.secondary) && !cl.bus) {
        problem = "--primary and --secondary go with --bus";
        return false;
    }
    // --bus completes a line without a named meter, and it may also stand beside --id or
    // --address, whose targets stay in the line.
    if (cl.bus) {
        cl.line.search = cl.primary ? BusSearch::Primary : BusSearch::Secondary;
        cl.haveLine = true;
    }

    // Collected in a local, so a failure halfway leaves no mix of old and new settings in the
    // caller's `options`.
    PollOptions result;
    FileMqtt file;
    FileModbus fileModbus;
    // The whole file is checked even when the command line replaces its lines: a mistake in
    // it is reported rather than found on the day the file is used alone.
    if (!cl.config.empty() &&
        !PollFileReader(cl.config, result, file, fileModbus).read(problem, status))
        return false;
    // A complete line from the command line replaces all lines of the file. A port without meters
    // or search is refused even when the file has lines, as the two are not combined.
    if (cl.haveLine) {
        if (cl.line.port.empty()) {
            problem = "--port is required with --id, --address or --bus";
            return false;
        }
        result.lines = {cl.line};
    } else if (!cl.line.port.empty()) {
        problem = "name the meters with --id or --address, or search them with --bus";
        return false;
    } else if (cl.lineSettings && !result.lines.empty()) {
        // The file's lines keep their own settings: dropping these would poll at another rate
        // than the one asked for.
        problem =
            "--baud and --parity go with --port and its meters; a [lineN] of the file "
            "takes baud= and parity=";
        return false;
    }
    if (result.lines.empty()) {
        problem = "nothing to read: give --port with --id, --address or --bus, or --config";
        return false;
    }
    // The file's values, or the defaults where it gave none, are already in `result`, so only
    // options really given are copied over them. This must come after the file is read, or the
    // file would win.
    if (cl.every) result.every = *cl.every;
    if (cl.rescan) result.rescan = cl.rescan;
    if (cl.drainTimeout) result.drainTimeout = *cl.drainTimeout;
    if (cl.count) result.count = *cl.count;
    if (!cl.db.empty()) result.databasePath = cl.db;
    if (!cl.logFormat.empty()) result.plainLog = cl.logFormat == "plain";

    const std::string mqttUrl = cl.mqtt.empty() ? file.url : cl.mqtt;
    // Judged on the merged URL, so a file may hold ca= and password= and take its broker from
    // --mqtt. The password variable is not looked at here: set without a broker, it is no mistake.
    if (mqttUrl.empty()) {
        if (!cl.mqttCa.empty() || cl.haDiscovery) {
            problem = "--mqtt-ca and --ha-discovery go with --mqtt";
            return false;
        }
        if (!file.needsUrl.empty()) {
            problem =
                cl.config + ", " + file.needsUrl + " goes with a broker: url= in [mqtt] or --mqtt";
            return false;
        }
    } else {
        publish::BrokerSettings settings;
        if (!publish::parseBrokerUrl(mqttUrl, settings.url, problem)) return false;
        settings.caFile = cl.mqttCa.empty() ? file.caFile : cl.mqttCa;
        // Either source can switch discovery on, but the command line has no way to switch it off
        // when the file asks for it.
        settings.homeAssistant = cl.haDiscovery || file.homeAssistant;
        const std::string fromEnvironment = environment("DUVARO_MQTT_PASSWORD");
        // The environment wins over the file's password=. With neither, `settings.password` is
        // left as BrokerSettings sets it up.
        if (!fromEnvironment.empty()) {
            settings.password = fromEnvironment;
        } else if (!file.password.empty()) {
            settings.password = file.password;
        }
        if (!settings.caFile.empty()) {
            if (!settings.url.tls) {
                problem =
                    "a CA file (" + settings.caFile + ") goes with an mqtts:// URL, not " + mqttUrl;
                return false;
            }
            // Found here, a bad file is one message; found by the publisher, it would be a
            // failed connection at every retry for as long as the poll runs.
            if (!publish::checkCaFile(settings.caFile, problem)) {
                status = kExitNoInput;
                return false;
            }
        }
        result.mqtt = std::move(settings);
    }
    // Has to wait until `result.lines` is final, since the pins take their port from those lines
    // and are checked against them.
    if (!takeModbus(cl, fileModbus, result, problem)) return false;
    // The default comes last, so it is worked out only when neither --db nor db= gave a path. A
    // given path therefore works even without HOME.
    if (result.databasePath.empty()) result.databasePath = defaultDatabasePath();
    if (result.databasePath.empty()) {
        problem = "no place for the history: give --db (neither XDG_DATA_HOME nor HOME is set)";
        return false;
    }
    // The only place where the collected settings reach the caller, after the last check has
    // passed.
    options = std::move(result);
    return true;
}

}  // namespace cli
