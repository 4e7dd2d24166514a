#include "app/core/bus_line.h"

#include "app/core/port_names.h"
#include "line/line_address.h"
#include "line/serial_line.h"

namespace app {

std::unique_ptr<line::ByteLine> openBusLine(const std::string& port, std::string& error,
                                            std::stop_token stop) {
    std::string target = app::resolvePortName(port);
    if (target.empty()) {
        error = "no device for the port " + port;
        return nullptr;
    }
    std::unique_ptr<line::ByteLine> opened;
    if (line::isNetworkAddress(target)) {
        line::LineAddress address;
        if (!line::parseLineAddress(target, address, error)) return nullptr;
        line::NetworkOptions options;
        options.stop = stop;
        opened = line::makeLine(address, options);
    } else {
        opened = std::make_unique<line::SerialLine>(target);
    }
    if (!opened->open()) {
        error = opened->lastError().message;
        if (error.empty()) error = "cannot open " + target;
        return nullptr;
    }
    return opened;
}

}  // namespace app
