#pragma once

#include <string>
#include <vector>

#include "bus/meter_writer.h"
#include "cli/option_table.h"

namespace cli {

/// What every write command takes besides its value: the line, the meter and how to run.
struct WriteCommandOptions {
    std::string port;
    int baudRate = 2400;
    int parity = 2;
    int timeoutMs = 0;
    bool echoCheck = true;
    /// --address N or --id: the meter.
    bus::MeterTarget target;
    bool dryRun = false;
    bool showFrames = false;
};

/// The rows of those options, the same in every write command: --port, --baud, --parity,
/// --timeout, --no-echo-check, --address N or --id 16HEX|NUMBER (one of them required),
/// --dry-run and --show-frames.
std::vector<OptionRow> writeCommandRows(WriteCommandOptions& options);

/// The exit statuses of a write, for the usage of every write command.
extern const char* const kWriteExitStatuses;

/// Runs `write` as `duvaro-cli COMMAND` does: with --dry-run prints the frames it would send
/// and opens nothing; otherwise opens the port, runs `bus::writeMeter` (showing every frame
/// sent and received on standard error with --show-frames) and reports: "verified: ..." on
/// standard output, anything else on standard error; a raw send prints its answer instead
/// ("answer: acknowledgement: E5", a frame with its records, "answer: silence"). Returns the
/// exit status: 0 verified (a raw send: answered), 1 the port, 2 no acknowledgement, 3 the
/// line broke or sent garbage, 6 acknowledged but not verified, 7 refused before sending,
/// 130 Ctrl-C.
int runWrite(const char* command, const WriteCommandOptions& options, const bus::MeterWrite& write,
             const bus::WriteOptions& writeOptions);

}  // namespace cli
