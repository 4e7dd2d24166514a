#pragma once

#include <string>

#include "line/byte_line.h"

namespace app {

/// Opens the device behind `portName` as a scan does (resolved the same way, then configured
/// with `settings`) and closes it at once, to learn why a scan could not open it. The error's
/// fault is LineFault::None when the port works now.
line::LineError probePort(const std::string& portName, const line::LineSettings& settings);

/// Why the port could not be opened, for the line below the fixed message: the device tried
/// ("COM2 → /dev/ttyS1"), the system's reason, and for a refused permission what helps (the
/// group that owns the device, normally dialout). `error` is the line's failure on opening it.
std::string describePortFailure(const std::string& portName, const line::LineError& error);

}  // namespace app
