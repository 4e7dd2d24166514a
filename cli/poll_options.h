#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "modbus/listen_address.h"
#include "modbus/meter_registers.h"
#include "poll/modbus_units.h"
#include "poll/poll_line.h"
#include "publish/mqtt_session.h"

namespace cli {

using poll::BusSearch;
using poll::PollLine;
using poll::PollTarget;

/// Serving the readings over Modbus TCP: --modbus and the file's [modbus] and [meter] sections.
struct ModbusSettings {
    modbus::ListenAddress listen;
    std::string mapPath;  ///< empty: no map file
    modbus::WordOrder order = modbus::WordOrder::HighWordFirst;
    std::vector<poll::ModbusPin> pins;
};

/// Everything `duvaro-cli poll` runs with, from the command line and the configuration file.
struct PollOptions {
    std::vector<PollLine> lines;
    std::chrono::milliseconds every = std::chrono::minutes(15);
    int count = 0;  ///< rounds to run; 0 until stopped
    std::optional<std::chrono::milliseconds> rescan;
    std::string databasePath;  ///< empty: the default under $XDG_DATA_HOME
    std::optional<publish::BrokerSettings> mqtt;
    std::optional<ModbusSettings> modbus;
    std::chrono::milliseconds drainTimeout = std::chrono::seconds(30);
    bool plainLog = false;
    bool help = false;
};

/// Reads the options (argv[1] on) and the configuration file that `--config` names. A setting
/// given on the command line wins over the file's; meters or a --bus given on the command line
/// replace the file's lines by the one line of --port. The MQTT password comes from
/// DUVARO_MQTT_PASSWORD, else the file's [mqtt] password. Each [meter] pin must name a meter of
/// the lines polled, or one a bus search of them may find. False with a readable `problem` and
/// the exit status: `kExitNoInput` when the configuration or CA file cannot be read or used,
/// else `kExitUsage`.
bool parsePollOptions(const std::vector<std::string>& args, PollOptions& options,
                      std::string& problem, int& status);

/// The usage text of `duvaro-cli poll`, written from the table its options are read by.
std::string pollUsage();

/// $XDG_DATA_HOME/Duvaro/readings.sqlite, else $HOME/.local/share/Duvaro/readings.sqlite;
/// empty when neither variable is set.
std::string defaultDatabasePath();

}  // namespace cli
