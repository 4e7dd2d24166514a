#pragma once

namespace cli {

/// `duvaro-cli scan --port PORT (--primary | --secondary [--mask 16HEX] [--hex-digits]
/// [--search-retries N]) [--baud RATE] [--parity P] [--window MS] [--format table|json|csv]`:
/// finds the meters on a bus. Lists them on stdout, progress on stderr. Exit 0 when the search
/// completed (whatever it found), 130 when stopped by Ctrl-C (with what was found), 1 when the
/// port cannot be opened, 3 when the line broke or gave nothing but garbage (20 garbled answers
/// in a row), 64 on bad usage.
int runScanCommand(int argc, char** argv);

}  // namespace cli
