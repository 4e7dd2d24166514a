#pragma once

#include <string>
#include <vector>

namespace modbus_test {

/// How a run of tests/modbus/modbus_client.py ended.
struct ClientRun {
    int status = -1;     ///< its exit status, -1 when it did not exit
    std::string output;  ///< its standard output and error together
};

/// Runs the pymodbus client script with `args` (see the script for its commands).
ClientRun modbusClient(const std::vector<std::string>& args);

/// "68 1F 1F 68 ...", as `duvaro-cli decode` reads it.
std::string hexText(const std::vector<unsigned char>& bytes);

}  // namespace modbus_test
