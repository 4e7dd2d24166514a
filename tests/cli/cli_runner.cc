/*
 * Starts a program as a child process and returns its exit status, output and run time for the CLI
 * tests to check. The public functions are thin fronts that hand their arguments to one internal
 * run(), where an empty path or a null limit means that the feature is not used. The child's
 * output goes to files instead of pipes, so a long output cannot block it, and the parent reads
 * the files after the child has ended. The build and source trees come from environment variables
 * that must be set before a test asks for a path.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace cli_test {
namespace {

// An unset variable gives an empty string, since a std::string must not be built from null.
// cliPath() is then "/cli/duvaro-cli".
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The stream buffer iterators copy each byte, whitespace included. A file that did not open is at
// its end at once.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string buildDir() { return environment("DUVARO_BUILD_DIR"); }

std::string sourceDir() { return environment("DUVARO_SOURCE_DIR"); }

std::string cliPath() { return buildDir() + "/cli/duvaro-cli"; }

namespace {

// Runs `program`; empty paths leave standard output to a file of its own and standard input
// as the test's; a `limit` cuts the run short as it says.
ProgramResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& standardOutput, const std::string& standardInput,
                  const RunLimit* limit) {
    const std::string folder = scratchFolder("run");
    const std::string outPath = standardOutput.empty() ? folder + "/out" : standardOutput;
    const std::string errPath = folder + "/err";
    const std::string profile = folder + "/Duvaro.ini";
    std::ofstream(profile).close();

    // Taken before the fork, so the limits and `took` count from the same moment.
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // Every failure in the child leaves through _exit(127), which skips the exit handlers and
    // buffers copied from the test process.
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) _exit(127);
        if (!standardInput.empty()) {
            const int in = open(standardInput.c_str(), O_RDONLY);
            if (in < 0) _exit(127);
            dup2(in, 0);
        }
        dup2(out, 1);
        dup2(err, 2);
        // Set in the child only, so the test's own environment stays as it was.
        setenv("DUVARO_PROFILE", profile.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramResult result;
    int waitStatus = 0;
    bool ended = child <= 0;
    if (child > 0 && limit != nullptr) {
        // With no signal to send, it counts as sent from the start.
        bool signalled = limit->signal == 0;
        for (;;) {
            // WNOHANG makes waitpid return 0 while the child still runs, so the loop can watch the
            // clock between polls.
            const pid_t done = waitpid(child, &waitStatus, WNOHANG);
            if (done == child || done < 0) {
                ended = done == child;
                break;
            }
            const auto spent = std::chrono::steady_clock::now() - begin;
            if (!signalled && spent >= limit->signalAfter) {
                kill(child, limit->signal);
                signalled = true;
            }
            if (spent >= limit->limit) {
                // SIGKILL cannot be caught, so the blocking wait that follows comes to an end and
                // collects the child.
                kill(child, SIGKILL);
                ended = waitpid(child, &waitStatus, 0) == child;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else if (child > 0) {
        ended = waitpid(child, &waitStatus, 0) == child;
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    if (ended && WIFEXITED(waitStatus)) result.status = WEXITSTATUS(waitStatus);
    if (ended && WIFSIGNALED(waitStatus)) result.signal = WTERMSIG(waitStatus);
    // A destination chosen by the caller is not read back; /dev/full, for one, yields zero bytes
    // without end.
    if (standardOutput.empty()) result.out = fileBytes(outPath);
    result.err = fileBytes(errPath);
    return result;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    return run(program, args, {}, {}, nullptr);
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& standardOutput) {
    return run(program, args, standardOutput, {}, nullptr);
}

ProgramResult runProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& standardInput) {
    return run(program, args, {}, standardInput, nullptr);
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const RunLimit& limit) {
    return run(program, args, {}, {}, &limit);
}

// A script that fails marks the test as failed, and whatever it printed is still returned.
std::string readWorkbook(const std::string& path) {
    const std::string script = sourceDir() + "/tests/cli/read_xls.py";
    const ProgramResult result = runProgram("/usr/bin/python3", {script, path});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

}  // namespace cli_test
