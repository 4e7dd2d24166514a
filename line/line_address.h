#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "line/byte_line.h"
#include "line/tcp_line.h"

namespace line {

/// What kind of line an address names.
enum class LineKind { Serial, Tcp, Rfc2217 };

/// A resolved line address: a device path, or a gateway's host and port.
struct LineAddress {
    LineKind kind = LineKind::Serial;
    /// The device path of a serial line.
    std::string device;
    /// Host (an IPv6 literal without its brackets) and port of a gateway.
    TcpEndpoint endpoint;
    /// The address as it was written, for messages.
    std::string text;
};

/// Reads "/dev/...", "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (an IPv6 literal in
/// brackets: "tcp://[::1]:4001"; the scheme in any case). False with `error` for anything
/// else, a missing or bad port (1..65535) or an empty host.
bool parseLineAddress(std::string_view text, LineAddress& address, std::string& error);

/// True when `text` looks like a network address (has a scheme), right or wrong.
bool isNetworkAddress(std::string_view text);

/// A closed line for the address: a `SerialLine`, a `TcpLine` or an `Rfc2217Line`.
std::unique_ptr<ByteLine> makeLine(const LineAddress& address, const NetworkOptions& options);

}  // namespace line
