#pragma once

#include <string>
#include <vector>

#include "app/core/reading_report.h"
#include "bus/bus_master.h"
#include "bus/secondary_address.h"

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

/// Reads `args` for a bus command; `allowed` lists the option names it takes besides --port,
/// --baud, --parity and --window ("--primary", "--secondary", "--hex-digits" are flags, the
/// rest take values). Empty on success, else the problem. "--help" sets `help`.
std::string parseBusOptions(const std::vector<std::string>& args,
                            const std::vector<std::string>& allowed, BusOptions& options,
                            bool& help);

/// The bus settings the options name.
bus::BusSettings busSettings(const BusOptions& options);

/// Reads a number from `low` to `high`; false for anything else.
bool parseNumber(const std::string& text, int low, int high, int& value);

}  // namespace cli
