#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "line/byte_line.h"

namespace app {

/// Opens the line a port name gives: "tcp://HOST:PORT", "rfc2217://HOST:PORT", a device path,
/// or COMn (mapped through the profile's [Ports], which may name a gateway). Null with `error`
/// saying why when it cannot be opened. `stop` ends a gateway's connect or negotiation early,
/// and every later negotiation of the line.
std::unique_ptr<line::ByteLine> openBusLine(const std::string& port, std::string& error,
                                            std::stop_token stop = {});
/// The same with the line's failure as it reports it (NotFound for a name that maps to
/// nothing), for a cause in the user's words.
std::unique_ptr<line::ByteLine> openBusLine(const std::string& port, line::LineError& error,
                                            std::stop_token stop = {});

}  // namespace app
