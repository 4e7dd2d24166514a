#pragma once

#include <string>
#include <string_view>

#include "line/byte_line.h"
#include "scan/scan_request.h"

namespace app {

/// The longest reply time-out a user may set: ten minutes of silence.
constexpr int kMaxReplyTimeoutMs = 600000;

/// What the user chose for one reading (in the dialog or on the command line), before the
/// port name is resolved.
struct ReadingChoice {
    /// COMn, a device path, tcp://HOST:PORT or rfc2217://HOST:PORT.
    std::string portName;
    line::LineSettings settings;
    std::u16string meterId;
    /// 0: the profile's [Duvaro] ReplyTimeout, else 1500 ms.
    int replyTimeoutMs = 0;
    bool echoCheck = true;
};

/// The worker's request for a choice: resolves the port name once (see `resolvePortName`)
/// and settles the reply time-out.
scan::ScanRequest scanRequestFor(const ReadingChoice& choice);

/// Reads a time-out in milliseconds: decimal digits only, 1 to kMaxReplyTimeoutMs.
bool parseReplyTimeout(std::string_view text, int& ms);

/// The profile's [Duvaro] ReplyTimeout when it reads as one, else 1500 ms.
int profileReplyTimeoutMs();

}  // namespace app
