#include "cli_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace cli_test {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string buildDir() { return environment("DUVARO_BUILD_DIR"); }

std::string sourceDir() { return environment("DUVARO_SOURCE_DIR"); }

std::string cliPath() { return buildDir() + "/cli/duvaro-cli"; }

namespace {

// Runs `program`; empty paths leave standard output to a file of its own and standard input
// as the test's.
ProgramResult runWith(const std::string& program, const std::vector<std::string>& args,
                      const std::string& standardOutput, const std::string& standardInput) {
    const std::string folder = scratchFolder("run");
    const std::string outPath = standardOutput.empty() ? folder + "/out" : standardOutput;
    const std::string errPath = folder + "/err";
    const std::string profile = folder + "/Duvaro.ini";
    std::ofstream(profile).close();

    const pid_t child = fork();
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
    if (child > 0 && waitpid(child, &waitStatus, 0) == child && WIFEXITED(waitStatus)) {
        result.status = WEXITSTATUS(waitStatus);
    }
    if (standardOutput.empty()) result.out = fileBytes(outPath);
    result.err = fileBytes(errPath);
    return result;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    return runProgram(program, args, {});
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& standardOutput) {
    return runWith(program, args, standardOutput, {});
}

ProgramResult runProgramWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& standardInput) {
    return runWith(program, args, {}, standardInput);
}

std::string readWorkbook(const std::string& path) {
    const std::string script = sourceDir() + "/tests/cli/read_xls.py";
    const ProgramResult result = runProgram("/usr/bin/python3", {script, path});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

}  // namespace cli_test
