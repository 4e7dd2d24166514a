#include "cli/poll_options.h"

#include <cstdlib>

#include "app/core/meter_number.h"
#include "app/core/profile.h"
#include "cli/line_options.h"
#include "cli/option_reader.h"
#include "files/read_file.h"
#include "poll/round_clock.h"
#include "text/ansi_text.h"

namespace cli {

using poll::parseDuration;

namespace {

constexpr int kMaxConfigLines = 99;
constexpr int kHighestPrimaryAddress = 250;

// Options without a value; the option reader takes the rest.
constexpr const char* kFlags[] = {"--bus", "--primary", "--secondary", "--ha-discovery"};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool isHexText(const std::string& text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// An --id: seven or eight digits (kept as eight) or a whole secondary address of sixteen
// hexadecimal characters (kept in upper case).
bool parseSelection(const std::string& text, PollTarget& target, std::string& problem) {
    if (text.size() == 16 && isHexText(text)) {
        target.selection.clear();
        for (char c : text) target.selection += static_cast<char>(std::toupper(c));
        return true;
    }
    if (!app::isMeterNumber(text::ansiToUtf16(text))) {
        problem =
            "the meter number must have 7 or 8 digits, or be 16 hexadecimal characters: " + text;
        return false;
    }
    target.selection = text.size() == 7 ? "0" + text : text;
    return true;
}

bool parsePrimaryAddress(const std::string& text, PollTarget& target, std::string& problem) {
    int value = -1;
    if (!text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == text.npos)
        value = std::atoi(text.c_str());
    if (value < 0 || value > kHighestPrimaryAddress) {
        problem = "a primary address is a number from 0 to 250: " + text;
        return false;
    }
    target.selection.clear();
    target.primaryAddress = value;
    return true;
}

bool parseCount(const std::string& text, int& count) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    count = std::atoi(text.c_str());
    return true;
}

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

std::vector<std::string> listItems(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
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

/// What the command line said, before the configuration file is merged in.
struct CommandLine {
    std::string config;
    PollLine line;
    bool haveLine = false;  ///< meters or --bus given
    bool primary = false, secondary = false, bus = false;
    std::optional<std::chrono::milliseconds> every, rescan, drainTimeout;
    std::optional<int> count;
    std::optional<std::string> db, mqtt, mqttCa, logFormat, baud, parity;
    bool haDiscovery = false;
};

std::string takeOption(const std::string& name, const std::string& value, CommandLine& cl) {
    std::chrono::milliseconds duration{};
    if (name.find("password") != std::string::npos)
        return "a password is never taken from the command line; set DUVARO_MQTT_PASSWORD or "
               "password= in the [mqtt] section of the configuration file";
    if (name == "--port") {
        cl.line.port = value;
    } else if (name == "--id" || name == "--address") {
        PollTarget target;
        std::string problem;
        if (!(name == "--id" ? parseSelection(value, target, problem)
                             : parsePrimaryAddress(value, target, problem)))
            return problem;
        cl.line.targets.push_back(target);
        cl.haveLine = true;
    } else if (name == "--every" || name == "--rescan" || name == "--drain-timeout") {
        if (!parseDuration(value, duration))
            return "not a duration (such as 15m, 30s or 1h30m): " + value;
        (name == "--every"    ? cl.every
         : name == "--rescan" ? cl.rescan
                              : cl.drainTimeout) = duration;
    } else if (name == "--count") {
        int count = 0;
        if (!parseCount(value, count)) return "--count takes a number of rounds (0: until stopped)";
        cl.count = count;
    } else if (name == "--config") {
        cl.config = value;
    } else if (name == "--db") {
        cl.db = value;
    } else if (name == "--mqtt") {
        cl.mqtt = value;
    } else if (name == "--mqtt-ca") {
        cl.mqttCa = value;
    } else if (name == "--log-format") {
        if (value != "plain" && value != "time") return "--log-format takes plain or time";
        cl.logFormat = value;
    } else if (name == "--baud") {
        cl.baud = value;
    } else if (name == "--parity") {
        cl.parity = value;
    } else {
        return "unknown option " + name;
    }
    return {};
}

bool readConfigFile(const std::string& path, std::string& text, std::string& problem) {
    std::string why;
    if (files::readFile(path, text, why)) return true;
    problem = "cannot read the configuration file " + path + ": " + why;
    return false;
}

// One [lineN] section of the configuration file.
bool readConfigLine(const std::string& ini, const std::string& section, PollLine& line,
                    std::string& problem) {
    const app::ProfileText config(ini);
    const auto value = [&](const char* key) { return config.value(section, key).value_or(""); };
    line.port = value("port");
    const std::string where = " in [" + section + "]";
    if (const std::string baud = value("baud");
        !baud.empty() && !parseBaudRate(baud, line.baudRate)) {
        problem = "unsupported baud rate " + baud + where;
        return false;
    }
    if (const std::string parity = value("parity");
        !parity.empty() && !parseParity(parity, line.parity)) {
        problem = "unknown parity " + parity + where;
        return false;
    }
    for (const std::string& id : listItems(value("ids"))) {
        PollTarget target;
        if (!parseSelection(id, target, problem)) {
            problem += where;
            return false;
        }
        line.targets.push_back(target);
    }
    for (const std::string& address : listItems(value("addresses"))) {
        PollTarget target;
        if (!parsePrimaryAddress(address, target, problem)) {
            problem += where;
            return false;
        }
        line.targets.push_back(target);
    }
    const std::string bus = value("bus");
    if (bus == "primary") {
        line.search = BusSearch::Primary;
    } else if (bus == "secondary" || bus == "true") {
        line.search = BusSearch::Secondary;
    } else if (!bus.empty()) {
        problem = "bus= takes primary or secondary" + where;
        return false;
    }
    return true;
}

bool applyConfig(const std::string& path, const CommandLine& cl, PollOptions& options,
                 std::string& mqttUrl, std::string& password, std::string& problem) {
    std::string ini;
    if (!readConfigFile(path, ini, problem)) return false;
    const app::ProfileText config(ini);
    const auto value = [&](const char* section, const char* key) {
        return config.value(section, key).value_or("");
    };
    const auto duration = [&](const char* key, std::chrono::milliseconds& target) {
        const std::string text = value("poll", key);
        if (text.empty()) return true;
        if (parseDuration(text, target)) return true;
        problem = std::string("[poll] ") + key + " is not a duration: " + text;
        return false;
    };
    if (!duration("every", options.every) || !duration("drain-timeout", options.drainTimeout))
        return false;
    std::chrono::milliseconds rescan{};
    if (!duration("rescan", rescan)) return false;
    if (rescan.count() > 0) options.rescan = rescan;
    if (const std::string count = value("poll", "count");
        !count.empty() && !parseCount(count, options.count)) {
        problem = "[poll] count is not a number: " + count;
        return false;
    }
    options.databasePath = value("poll", "db");
    options.plainLog = value("poll", "log-format") == "plain";
    mqttUrl = value("mqtt", "url");
    password = value("mqtt", "password");
    if (const std::string ha = value("mqtt", "ha-discovery"); !ha.empty()) {
        bool on = false;
        if (!parseBool(ha, on)) {
            problem = "[mqtt] ha-discovery takes true or false";
            return false;
        }
        if (on) {
            options.mqtt.emplace();
            options.mqtt->homeAssistant = true;
        }
    }
    if (const std::string ca = value("mqtt", "ca"); !ca.empty()) {
        if (!options.mqtt) options.mqtt.emplace();
        options.mqtt->caFile = ca;
    }
    if (cl.haveLine) return true;
    for (int number = 1; number <= kMaxConfigLines; ++number) {
        const std::string section = "line" + std::to_string(number);
        if (value(section.c_str(), "port").empty()) continue;
        PollLine line;
        if (!readConfigLine(ini, section, line, problem)) return false;
        options.lines.push_back(std::move(line));
    }
    return true;
}

}  // namespace

const char* const kPollUsage =
    "usage: duvaro-cli poll --port PORT (--id NUMBER | --address N)... [--baud RATE]\n"
    "                       [--parity none|odd|even]\n"
    "       duvaro-cli poll --port PORT --bus [--primary|--secondary] [--rescan DURATION]\n"
    "       duvaro-cli poll --config FILE\n"
    "   and [--every DURATION] [--count K] [--db FILE] [--mqtt URL [--mqtt-ca FILE]\n"
    "        [--ha-discovery]] [--drain-timeout DURATION] [--log-format plain|time]\n"
    "Reads the meters every DURATION (default 15m; e.g. 30s, 1h30m), K rounds (0, the\n"
    "default: until SIGINT or SIGTERM), into the history FILE (default\n"
    "$XDG_DATA_HOME/Duvaro/readings.sqlite) and, with --mqtt, to an MQTT broker:\n"
    "  URL  mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://... (TLS, the system's CAs or\n"
    "       --mqtt-ca); the password comes from DUVARO_MQTT_PASSWORD or the file's [mqtt]\n"
    "       password=, never from the command line\n"
    "  NUMBER  8 digits, or 16 hexadecimal characters for a whole secondary address\n"
    "One poll at a time writes a history (FILE.lock holds its process id); a damaged one is\n"
    "refused at start. SIGINT and SIGTERM end the exchange in progress and the poll.\n"
    "Exit 73 when a reading could not be stored (its log line says \"not stored\"), else\n"
    "130 after SIGINT, 0 after SIGTERM; after the last of K rounds: 1 when a line could not\n"
    "be used in any round, else 2 when no meter on a line answered in any round, else 75\n"
    "when readings are still queued for the broker after --drain-timeout (30s), else 0.\n"
    "64 on bad usage; 73 when the history is in use by another poll, damaged or cannot be\n"
    "opened.\n";

std::string defaultDatabasePath() {
    std::string base = environment("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = environment("HOME");
        if (home.empty()) return {};
        base = home + "/.local/share";
    }
    return base + "/Duvaro/readings.sqlite";
}

bool parsePollOptions(const std::vector<std::string>& args, PollOptions& options,
                      std::string& problem) {
    CommandLine cl;
    std::vector<std::string> valued;
    for (const std::string& arg : args) {
        bool isFlag = false;
        for (const char* flag : kFlags) isFlag = isFlag || arg == flag;
        if (!isFlag) {
            valued.push_back(arg);
            continue;
        }
        if (arg == "--bus") cl.bus = true;
        if (arg == "--primary") cl.primary = true;
        if (arg == "--secondary") cl.secondary = true;
        if (arg == "--ha-discovery") cl.haDiscovery = true;
    }
    const OptionsRead read = readOptions(
        valued,
        [&](const std::string& name, const std::string& value) {
            return takeOption(name, value, cl);
        },
        problem);
    if (read == OptionsRead::Help) {
        options.help = true;
        return true;
    }
    if (read == OptionsRead::Problem) return false;
    if (cl.primary && cl.secondary) {
        problem = "--primary and --secondary exclude each other";
        return false;
    }
    if ((cl.primary || cl.secondary) && !cl.bus) {
        problem = "--primary and --secondary go with --bus";
        return false;
    }
    if (cl.bus) {
        cl.line.search = cl.primary ? BusSearch::Primary : BusSearch::Secondary;
        cl.haveLine = true;
    }
    if (cl.baud && !parseBaudRate(*cl.baud, cl.line.baudRate)) {
        problem = "unsupported baud rate " + *cl.baud;
        return false;
    }
    if (cl.parity && !parseParity(*cl.parity, cl.line.parity)) {
        problem = "unknown parity " + *cl.parity;
        return false;
    }

    PollOptions result;
    std::string mqttUrl, password;
    if (!cl.config.empty() && !applyConfig(cl.config, cl, result, mqttUrl, password, problem))
        return false;
    if (cl.haveLine) {
        if (cl.line.port.empty()) {
            problem = "--port is required with --id, --address or --bus";
            return false;
        }
        result.lines = {cl.line};
    } else if (!cl.line.port.empty()) {
        problem = "name the meters with --id or --address, or search them with --bus";
        return false;
    }
    if (result.lines.empty()) {
        problem = "nothing to read: give --port with --id, --address or --bus, or --config";
        return false;
    }
    if (cl.every) result.every = *cl.every;
    if (cl.rescan) result.rescan = cl.rescan;
    if (cl.drainTimeout) result.drainTimeout = *cl.drainTimeout;
    if (cl.count) result.count = *cl.count;
    if (cl.db) result.databasePath = *cl.db;
    if (cl.logFormat) result.plainLog = *cl.logFormat == "plain";
    if (cl.mqtt) mqttUrl = *cl.mqtt;

    if (mqttUrl.empty()) {
        if (cl.mqttCa || cl.haDiscovery) {
            problem = "--mqtt-ca and --ha-discovery go with --mqtt";
            return false;
        }
        result.mqtt.reset();
    } else {
        publish::BrokerSettings settings = result.mqtt.value_or(publish::BrokerSettings{});
        if (!publish::parseBrokerUrl(mqttUrl, settings.url, problem)) return false;
        if (cl.mqttCa) settings.caFile = *cl.mqttCa;
        if (cl.haDiscovery) settings.homeAssistant = true;
        const std::string fromEnvironment = environment("DUVARO_MQTT_PASSWORD");
        if (!fromEnvironment.empty()) {
            settings.password = fromEnvironment;
        } else if (!password.empty()) {
            settings.password = password;
        }
        result.mqtt = std::move(settings);
    }
    if (result.databasePath.empty()) result.databasePath = defaultDatabasePath();
    if (result.databasePath.empty()) {
        problem = "no place for the history: give --db (neither XDG_DATA_HOME nor HOME is set)";
        return false;
    }
    options = std::move(result);
    return true;
}

}  // namespace cli
