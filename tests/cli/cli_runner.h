#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace cli_test {

struct ProgramResult {
    int status = -1;  ///< the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    int signal = 0;                     ///< the signal that ended the program, 0 when it exited
    std::chrono::milliseconds took{0};  ///< from its start to its end
};

/// How a run is cut short: `signal` goes to the program `signalAfter` its start (none when
/// 0), and a program still running `limit` after its start is killed (status -1, `signal`
/// SIGKILL).
struct RunLimit {
    std::chrono::milliseconds limit{30000};
    int signal = 0;
    std::chrono::milliseconds signalAfter{0};
};

/// Runs `program` with `args` (argv[1] on), its output captured, in an environment whose
/// profile is an empty file, so no user setting reaches the test.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args);
/// The same with standard output going to `standardOutput` (e.g. /dev/full); `out` stays empty.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& standardOutput);
/// The same with standard input read from the file `standardInput`.
ProgramResult runProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& standardInput);
/// The same, cut short as `limit` says.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunLimit& limit);

/// The build and source trees, from DUVARO_BUILD_DIR and DUVARO_SOURCE_DIR.
std::string buildDir();
std::string sourceDir();

/// The built duvaro-cli.
std::string cliPath();

using test_support::scratchFolder;

/// The cells of sheet 0 as the independent reader sees them (see read_xls.py).
std::string readWorkbook(const std::string& path);

/// Whole file as bytes; empty when it cannot be read.
std::string fileBytes(const std::string& path);

}  // namespace cli_test
