/*
 * Turns a port name into an open line: the name is resolved to a target, a network address gets a
 * line built from its parsed parts, anything else is taken as a serial device, and the caller
 * receives the line only once it has opened.
 */
#include "app/core/bus_line.h"

#include "app/core/port_names.h"
#include "line/line_address.h"
#include "line/serial_line.h"

namespace app {

std::unique_ptr<line::ByteLine> openBusLine(const std::string& port, std::string& error,
                                            std::stop_token stop) {
    line::LineError failure;
    // The LineError argument selects the other overload, so both forms fail for the same reasons;
    // `error` is left alone on success.
    std::unique_ptr<line::ByteLine> opened = openBusLine(port, failure, stop);
    if (!opened) error = failure.message;
    return opened;
}

std::unique_ptr<line::ByteLine> openBusLine(const std::string& port, line::LineError& error,
                                            std::stop_token stop) {
    std::string target = app::resolvePortName(port);
    if (target.empty()) {
        error = {line::LineFault::NotFound, "no device for the port " + port};
        return nullptr;
    }
    std::unique_ptr<line::ByteLine> opened;
    if (line::isNetworkAddress(target)) {
        line::LineAddress address;
        std::string why;
        if (!line::parseLineAddress(target, address, why)) {
            error = {line::LineFault::NotFound, why};
            return nullptr;
        }
        line::NetworkOptions options;
        options.stop = stop;
        opened = line::makeLine(address, options);
    } else {
        opened = std::make_unique<line::SerialLine>(target);
    }
    if (!opened->open()) {
        // Copied out before the return destroys the line that reports it.
        error = opened->lastError();
        // The fault kind stays as reported; only a missing text is filled in.
        if (error.message.empty()) error.message = "cannot open " + target;
        return nullptr;
    }
    return opened;
}

}  // namespace app
