#pragma once

namespace cli {

/// `duvaro-cli read --port PORT [--baud RATE] [--parity none|odd|even] --id NUMBER
/// [--xml FILE] [--xls FILE] [--format table|json|csv]`: one scan of one meter.
/// `argv[0]` is the sub-command's name. Prints the reading on stdout, failures on stderr.
/// Returns the exit status: 0 success, 1 port cannot be opened, 2 no answer in time,
/// 3 reply not correct, 4 the meter reported an error, 5 acknowledgement only, 64 bad usage,
/// 73 an output file not written.
int runReadCommand(int argc, char** argv);

}  // namespace cli
