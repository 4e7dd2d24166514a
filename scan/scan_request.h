#pragma once

#include <string>
#include <vector>

#include "line/byte_line.h"
#include "scan/frame_buffer.h"

namespace scan {

/// Milliseconds of line silence after which a reply is given up, unless the user sets another.
constexpr int kDefaultReplyTimeoutMs = 1500;
/// The whole connect to a gateway, every resolved address included.
constexpr int kDefaultConnectTimeoutMs = 3000;

/// Everything one scan needs, handed to its worker by value before it starts.
struct ScanRequest {
    /// A resolved line address: a device path, tcp://HOST:PORT or rfc2217://HOST:PORT. Port
    /// names (COMn) are resolved before a scan; an empty address opens nothing.
    std::string lineAddress;
    line::LineSettings settings;
    /// The meter's identification number as typed.
    std::u16string meterId;
    /// The longest silence tolerated before a reply is whole.
    int replyTimeoutMs = kDefaultReplyTimeoutMs;
    int connectTimeoutMs = kDefaultConnectTimeoutMs;
    /// Drop an exact copy of each request at the start of its reply (converters that echo).
    bool echoCheck = true;
    /// The line may still carry the rest of a reply to a scan that was stopped (Search pressed
    /// again while a meter answered): before the selection, whatever arrives is dropped until
    /// the line has been silent for `replyTimeoutMs`, the silence that ends a reply.
    bool lineMayCarryReply = false;
};

/// What one scan brings back, posted by value.
struct ScanResult {
    ScanStatus status = ScanStatus::BadReply;
    /// The decoded reading (UTF-16), with SCAN_XML_READY and a successful SCAN_DONE.
    std::u16string xmlText;
    /// The last reply's bytes as received (noise before the frame dropped), for display.
    std::vector<unsigned char> replyBytes;
    /// Why the line failed (could not be opened, hung up), naming the line; fault None else.
    line::LineError lineError;
    /// What the line said that the user should know but that did not stop the scan (a
    /// gateway that refuses the COM port option).
    std::vector<std::string> warnings;
};

}  // namespace scan
