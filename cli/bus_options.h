#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/reading_report.h"
#include "bus/bus_master.h"
#include "bus/secondary_address.h"
#include "cli/option_table.h"
#include "cli/stop_on_signal.h"

namespace cli {

/// The options that the bus commands (scan, read-bus, read over the bus) share.
struct BusOptions {
    std::string port;
    /// 0 for --baud auto.
    int baudRate = 2400;
    int parity = 2;
    bool primary = false;    ///< --primary
    bool secondary = false;  ///< --secondary
    bus::SecondaryAddress mask;
    bool hexDigits = false;
    int searchRetries = 0;
    int maxTelegrams = bus::kDefaultMaxTelegrams;
    /// --window MS widens the reply window.
    int extraWindowMs = 0;
    std::string xlsPath;
    std::string xmlDir;
    app::ReportFormat format = app::ReportFormat::Table;
};

/// The rows of the line of a bus command: --port (required), --baud, --parity and --window.
std::vector<OptionRow> busLineRows(BusOptions& options);
/// The rows of a search: --primary or --secondary (exclusive), --mask, --hex-digits and
/// --search-retries.
std::vector<OptionRow> busSearchRows(BusOptions& options);
/// --max-telegrams N, 1 to 1000.
OptionRow maxTelegramsOption(int& maxTelegrams);
/// --format table|json|csv.
OptionRow formatOption(app::ReportFormat& format);

/// The bus settings the options name.
bus::BusSettings busSettings(const BusOptions& options);

/// An open line and the bus master on it.
struct BusSession {
    std::unique_ptr<line::ByteLine> line;
    std::unique_ptr<bus::BusMaster> master;
};

/// Opens `port` and puts a master with `settings` on it; with `configure` the line takes the
/// settings' rate and parity at once. Returns kExitSuccess with the session open; else, having
/// said why on stderr as "duvaro-cli COMMAND: ...", kExitInterrupted when `stopper` (none:
/// null) ended a gateway's connect or negotiation, and kExitPortFailed when the port cannot be
/// opened or configured.
int openBusSession(const char* command, const std::string& port, const bus::BusSettings& settings,
                   bool configure, BusSession& session, const StopOnSignal* stopper = nullptr);

/// A `--timeout` of `timeoutMs` (0: none) widens the reply window of `timing`'s rate to at
/// least that long; the standard window stays the least.
void applyReplyTimeout(bus::BusTiming& timing, int timeoutMs);

}  // namespace cli
