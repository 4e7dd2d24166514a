#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "bus/bus_master.h"
#include "line/byte_line.h"

namespace app {

/// An open line and the bus master on it, the line set to the master's rate and parity.
struct ConfiguredBus {
    std::unique_ptr<line::ByteLine> line;
    std::unique_ptr<bus::BusMaster> master;
};

/// Opens `portName` (as `openBusLine` does) and puts on it a master at `baudRate` and
/// `parity` (0 none, 1 odd, 2 even), the line set to them. False with `cause` in the user's
/// words (as `portFailureCause` gives them) when the port cannot be opened or does not take
/// the settings; `stop` ends a gateway's connect or negotiation early.
bool openConfiguredBus(const std::string& portName, int baudRate, int parity, ConfiguredBus& bus,
                       std::string& cause, std::stop_token stop = {});

}  // namespace app
