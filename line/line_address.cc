/*
 * Sorts an address string into a device path, a plain TCP gateway or an RFC 2217 gateway, and
 * builds the matching line object. Parsing fills a LineAddress, and its kind later selects the
 * class to construct, so an address should be passed on only after parsing returned true.
 */
#include "line/line_address.h"

#include "line/rfc2217_line.h"
#include "line/serial_line.h"

namespace line {
namespace {

constexpr std::string_view kTcpScheme = "tcp://";
constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr int kMaxPort = 65535;

// Only `text` is folded to lower case, so `prefix` must already be lower case. The folding covers
// ASCII letters alone and does not depend on the locale.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool parsePort(std::string_view digits, int& port) {
    // Five digits keep the sum at 99999 or less, so it cannot overflow. Leading zeros count as
    // digits: "00080" gives 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxPort) return false;
    port = value;
    return true;
}

}  // namespace

bool isNetworkAddress(std::string_view text) { return text.find("://") != std::string_view::npos; }

bool parseLineAddress(std::string_view text, LineAddress& address, std::string& error) {
    // Drops whatever an earlier parse left behind. On failure the text, and perhaps the kind, are
    // already set.
    address = LineAddress{};
    address.text = std::string(text);
    if (text.starts_with("/")) {
        address.kind = LineKind::Serial;
        address.device = std::string(text);
        return true;
    }
    std::string_view rest;
    if (startsWithIgnoringCase(text, kTcpScheme)) {
        address.kind = LineKind::Tcp;
        rest = text.substr(kTcpScheme.size());
    } else if (startsWithIgnoringCase(text, kRfc2217Scheme)) {
        address.kind = LineKind::Rfc2217;
        rest = text.substr(kRfc2217Scheme.size());
    } else {
        error = "\"" + std::string(text) +
                "\" is neither a device path nor a tcp:// or rfc2217:// address";
        return false;
    }
    if (rest.ends_with("/")) rest.remove_suffix(1);
    std::string_view host, port;
    if (rest.starts_with("[")) {
        const std::size_t close = rest.find(']');
        // In "[::1]:4001" the bracket closes at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6. "[::1]" alone ends at the bracket and is
        // refused.
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            error = "\"" + std::string(text) + "\" needs [IPv6]:PORT";
            return false;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        // The first and last colon must be the same one. In "::1:4001" they differ, and where the
        // host ends would be a guess.
        if (colon == std::string_view::npos || rest.find(':') != colon) {
            error = "\"" + std::string(text) + "\" needs HOST:PORT (an IPv6 address in brackets)";
            return false;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) {
        error = "\"" + std::string(text) + "\" has no host";
        return false;
    }
    if (!parsePort(port, address.endpoint.port)) {
        error = "\"" + std::string(text) + "\" needs a port from 1 to 65535";
        return false;
    }
    address.endpoint.host = std::string(host);
    return true;
}

std::unique_ptr<ByteLine> makeLine(const LineAddress& address, const NetworkOptions& options) {
    switch (address.kind) {
        case LineKind::Tcp:
            return std::make_unique<TcpLine>(address.endpoint, address.text, options);
        case LineKind::Rfc2217:
            return std::make_unique<Rfc2217Line>(address.endpoint, address.text, options);
        case LineKind::Serial:
            break;
    }
    // Serial is also the default kind, so a default-constructed address ends here. The network
    // options play no part.
    return std::make_unique<SerialLine>(address.device);
}

}  // namespace line
