#include "cli/bus_options.h"

#include <algorithm>
#include <cstdio>

#include "app/core/bus_line.h"
#include "cli/line_options.h"
#include "cli/option_reader.h"

namespace cli {
namespace {

// Every option of the bus commands; each command takes the common ones and those it allows.
constexpr OptionName kBusOptions[] = {
    {"--port", true},          {"--baud", true},        {"--parity", true},
    {"--window", true},        {"--primary", false},    {"--secondary", false},
    {"--mask", true},          {"--hex-digits", false}, {"--search-retries", true},
    {"--max-telegrams", true}, {"--format", true},      {"--xls", true},
    {"--xml-dir", true},
};
constexpr int kMaxRetries = 10;
constexpr int kMaxTelegramLimit = 1000;
constexpr int kMaxExtraWindowMs = 60000;

bool allows(const std::vector<std::string>& allowed, const std::string& name) {
    return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
}

}  // namespace

bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    int parsed = std::stoi(text);
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

std::string parseBusOptions(const std::vector<std::string>& args,
                            const std::vector<std::string>& allowed, BusOptions& options,
                            bool& help) {
    std::vector<OptionName> known;
    for (const OptionName& option : kBusOptions) {
        const std::string name = option.name;
        if (name == "--port" || name == "--baud" || name == "--parity" || name == "--window" ||
            allows(allowed, name))
            known.push_back(option);
    }
    std::string problem;
    OptionsRead read = readOptions(
        args, known,
        [&](const std::string& name, const std::string& value) -> std::string {
            if (name == "--primary") {
                options.primary = true;
            } else if (name == "--secondary") {
                options.secondary = true;
            } else if (name == "--hex-digits") {
                options.hexDigits = true;
            } else if (name == "--port") {
                options.port = value;
            } else if (name == "--baud") {
                if (value == "auto" && allows(allowed, "--baud auto")) {
                    options.baudRate = 0;
                    return {};
                }
                if (!parseBaudRate(value, options.baudRate))
                    return "unsupported baud rate " + value;
            } else if (name == "--parity") {
                if (!parseParity(value, options.parity)) return "unknown parity " + value;
            } else if (name == "--window") {
                if (!parseNumber(value, 0, kMaxExtraWindowMs, options.extraWindowMs))
                    return "--window takes the milliseconds to add to the reply window";
            } else if (name == "--mask") {
                if (!bus::parseSecondaryAddress(value, options.mask))
                    return "--mask takes 16 hexadecimal characters (F for any nibble; the "
                           "manufacturer FFFF or a whole code): " +
                           value;
            } else if (name == "--search-retries") {
                if (!parseNumber(value, 0, kMaxRetries, options.searchRetries))
                    return "--search-retries takes a number from 0 to 10";
            } else if (name == "--max-telegrams") {
                if (!parseNumber(value, 1, kMaxTelegramLimit, options.maxTelegrams))
                    return "--max-telegrams takes a number from 1 to 1000";
            } else if (name == "--format") {
                if (!app::parseReportFormat(value, options.format))
                    return "unknown format " + value;
            } else if (name == "--xls") {
                options.xlsPath = value;
            } else if (name == "--xml-dir") {
                options.xmlDir = value;
            }
            return {};
        },
        problem);
    if (read == OptionsRead::Help) {
        help = true;
        return {};
    }
    if (read == OptionsRead::Problem) return problem;
    if (options.port.empty()) return "--port is required";
    if (options.primary && options.secondary) return "--primary and --secondary exclude each other";
    return {};
}

bool openBusSession(const char* command, const std::string& port, const bus::BusSettings& settings,
                    bool configure, BusSession& session, std::stop_token stop) {
    std::string error;
    session.line = app::openBusLine(port, error, stop);
    if (!session.line) {
        std::fprintf(stderr, "duvaro-cli %s: cannot open %s: %s\n", command, port.c_str(),
                     error.c_str());
        return false;
    }
    session.master = std::make_unique<bus::BusMaster>(*session.line, settings);
    if (!configure || session.master->configureLine()) return true;
    std::fprintf(stderr, "duvaro-cli %s: %s: %s\n", command, port.c_str(),
                 session.master->failure().c_str());
    return false;
}

void applyReplyTimeout(bus::BusTiming& timing, int timeoutMs) {
    const int window = bus::replyWindowMs(timing.baudRate);
    if (timeoutMs > window) timing.extraWindowMs = timeoutMs - window;
}

bus::BusSettings busSettings(const BusOptions& options) {
    bus::BusSettings settings;
    settings.timing.baudRate = options.baudRate > 0 ? options.baudRate : 2400;
    settings.timing.parity = static_cast<line::Parity>(options.parity);
    settings.timing.extraWindowMs = options.extraWindowMs;
    settings.searchRetries = options.searchRetries;
    settings.maxTelegrams = options.maxTelegrams;
    return settings;
}

}  // namespace cli
