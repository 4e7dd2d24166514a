#include "cli/bus_options.h"

#include <cstdio>

#include "app/core/bus_line.h"
#include "cli/exit_status.h"
#include "cli/line_options.h"
#include "cli/option_reader.h"
#include "cli/option_table.h"

namespace cli {
namespace {

constexpr int kMaxRetries = 10;
constexpr int kMaxTelegramLimit = 1000;
constexpr const char* kMethodGroup = "method";

}  // namespace

std::vector<OptionRow> busLineRows(BusOptions& options) {
    return {portOption(options.port), baudOption(options.baudRate), parityOption(options.parity),
            windowOption(options.extraWindowMs)};
}

std::vector<OptionRow> busSearchRows(BusOptions& options) {
    OptionRow primary =
        flagOption("--primary", options.primary, "asks every primary address 0-250");
    primary.group = kMethodGroup;
    OptionRow secondary = flagOption("--secondary", options.secondary,
                                     "wildcard search by secondary address (the default)");
    secondary.group = kMethodGroup;
    return {primary,
            secondary,
            {"--mask", "16HEX",
             [&options](const std::string& text) {
                 if (bus::parseSecondaryAddress(text, options.mask)) return std::string();
                 return "--mask takes 16 hexadecimal characters (F for any nibble; the "
                        "manufacturer FFFF or a whole code): " +
                        text;
             },
             "where the search starts, e.g. 1234FFFFFFFFFFFF (F: any nibble)"},
            flagOption("--hex-digits", options.hexDigits,
                       "also tries A-E for each digit, for meters that do not use BCD"),
            numberOption("--search-retries", "N", 0, kMaxRetries, options.searchRetries,
                         "repeats a silent selection N times (default 0)")};
}

OptionRow maxTelegramsOption(int& maxTelegrams) {
    return numberOption("--max-telegrams", "N", 1, kMaxTelegramLimit, maxTelegrams,
                        "the most telegrams read of a meter while it says more records follow "
                        "(default 16)");
}

OptionRow formatOption(app::ReportFormat& format) {
    return {"--format", "table|json|csv",
            [&format](const std::string& text) {
                if (app::parseReportFormat(text, format)) return std::string();
                return "unknown format " + text;
            },
            "how the report is written (default table)"};
}

int openBusSession(const char* command, const std::string& port, const bus::BusSettings& settings,
                   bool configure, BusSession& session, const StopOnSignal* stopper) {
    std::string error;
    session.line = app::openBusLine(port, error, stopper ? stopper->token() : std::stop_token());
    if (!session.line) {
        std::fprintf(stderr, "duvaro-cli %s: cannot open %s: %s\n", command, port.c_str(),
                     error.c_str());
        return stopper && stopper->signalled() ? kExitInterrupted : kExitPortFailed;
    }
    session.master = std::make_unique<bus::BusMaster>(*session.line, settings);
    if (!configure || session.master->configureLine()) return kExitSuccess;
    std::fprintf(stderr, "duvaro-cli %s: %s: %s\n", command, port.c_str(),
                 session.master->failure().c_str());
    return stopper && stopper->signalled() ? kExitInterrupted : kExitPortFailed;
}

void applyReplyTimeout(bus::BusTiming& timing, int timeoutMs) {
    const int window = bus::replyWindowMs(timing.baudRate);
    if (timeoutMs > window) timing.extraWindowMs = timeoutMs - window;
}

bus::BusSettings busSettings(const BusOptions& options) {
    bus::BusSettings settings;
    // An automatic rate is stored as 0, which is no rate to time replies by, so the settings start
    // from 2400.
    settings.timing.baudRate = options.baudRate > 0 ? options.baudRate : 2400;
    settings.timing.parity = static_cast<line::Parity>(options.parity);
    settings.timing.extraWindowMs = options.extraWindowMs;
    settings.searchRetries = options.searchRetries;
    settings.maxTelegrams = options.maxTelegrams;
    return settings;
}

}  // namespace cli
