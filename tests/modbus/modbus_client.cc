/*
 * Runs the Python client through the shell, gathers what it prints together with its exit status,
 * and turns bytes into hex text for its arguments.
 */
#include "tests/modbus/modbus_client.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace modbus_test {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

ClientRun modbusClient(const std::vector<std::string>& args) {
    std::string command =
        "/usr/bin/python3 " +
        quoted(std::string(std::getenv("DUVARO_SOURCE_DIR")) + "/tests/modbus/modbus_client.py");
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " 2>&1";
    ClientRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // The status is still -1 here, so a failed start looks like a run that did not exit.
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string hexText(const std::vector<unsigned char>& bytes) {
    std::string text;
    char pair[4];
    for (unsigned char byte : bytes) {
        // Two digits, a space and the terminating null fill the four bytes exactly.
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        text += pair;
    }
    return text;
}

}  // namespace modbus_test
