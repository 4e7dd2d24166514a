/*
 * Opens a line and puts a configured bus master on it, handing both to the caller and turning a
 * failure of either step into a cause for the user.
 */
#include "app/core/configured_bus.h"

#include "app/core/bus_line.h"
#include "app/core/port_problem.h"

namespace app {

bool openConfiguredBus(const std::string& portName, int baudRate, int parity, ConfiguredBus& bus,
                       std::string& cause, std::stop_token stop) {
    line::LineError openError;
    bus.line = openBusLine(portName, openError, stop);
    if (!bus.line) {
        cause = portFailureCause(portName, openError);
        return false;
    }
    bus::BusSettings settings;
    settings.timing.baudRate = baudRate;
    settings.timing.parity = static_cast<line::Parity>(parity);
    // The master works on this line, so the line must outlive it: ConfiguredBus declares `line`
    // first and therefore destroys it last.
    bus.master = std::make_unique<bus::BusMaster>(*bus.line, settings);
    if (bus.master->configureLine()) return true;
    cause = portFailureCause(portName, {line::LineFault::BadSettings, bus.master->failure()});
    return false;
}

}  // namespace app
