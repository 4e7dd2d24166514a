#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/pty_meter.h"

namespace sim {

/// The options of duvaro-sim.
struct SimOptions {
    MeterConfig meter;
    std::string linkPath;
    /// --tcp HOST:PORT: listen there instead of opening a pseudo-terminal.
    bool tcp = false;
    std::string tcpHost;
    int tcpPort = 0;
    /// --rfc2217: the gateway speaks the COM port option (with --tcp).
    bool rfc2217 = false;
    bool help = false;
    /// --list: print the bus's meters on standard error at start.
    bool list = false;
};

/// Reads the command line (without the program name). False with `error` on bad usage.
/// --reply reads its file at once, so a missing or malformed file is a usage error.
bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

/// The --help text: usage, the samples and the fault modes.
std::string simUsage();

/// duvaro-sim: opens the meter, prints its device path (or with --tcp its URL) as the first
/// line, answers until SIGTERM or SIGINT (or, on a pseudo-terminal, its own hang-up).
/// Exit 0, 1 when no pty can be had or the address cannot be listened on, 64 on bad usage.
int runSimulator(int argc, char** argv);

}  // namespace sim
