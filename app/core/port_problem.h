#pragma once

#include <string>

#include "line/byte_line.h"

namespace app {

/// Why the port could not be opened, for the line below the fixed message: the device tried
/// ("COM2 → /dev/ttyS1"), the system's reason, and for a refused permission what helps (the
/// group that owns the device, normally dialout). `error` is the line's failure on opening it,
/// as the scan's result brings it back.
std::string describePortFailure(const std::string& portName, const line::LineError& error);

}  // namespace app
