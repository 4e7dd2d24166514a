#pragma once

#include <string>

#include "line/byte_line.h"

namespace app {

/// Why the port could not be opened, for the command line: the device tried ("COM2 →
/// /dev/ttyS1"), the system's reason, and for a refused permission what helps (the group that
/// owns the device, normally dialout). `error` is the line's failure on opening it, as the
/// scan's result brings it back.
std::string describePortFailure(const std::string& portName, const line::LineError& error);

/// The same for the line under the dialog's "打开串口%d失败!": the port as the user knows it and
/// what it maps to ("COM10 → /dev/ttyS9: ", "COM3 → tcp://10.0.0.5:10001: "), the cause in
/// Chinese by the kind of failure, and in brackets the line's own words.
std::string portFailureCause(const std::string& portName, const line::LineError& error);

/// Why a line that opened failed during the scan (a gateway that hung up), for the line under
/// "返回的报文不正确", in the same form as `portFailureCause`.
std::string lineFailureCause(const std::string& portName, const line::LineError& error);

}  // namespace app
