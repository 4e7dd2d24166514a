#pragma once

#include <string>
#include <string_view>

namespace modbus {

/// Where the server listens.
struct ListenAddress {
    std::string host;  ///< a name or an address; an IPv6 one without its brackets
    int port = 502;    ///< 0: a free one, chosen when listening starts
};

/// Reads "HOST:PORT": "127.0.0.1:502", "0.0.0.0:1502", "[::1]:502", "localhost:5020". False
/// with `problem` ("takes HOST:PORT, such as ...", for the caller to name the setting) for a
/// missing host or port, or a port outside 0-65535.
bool parseListenAddress(std::string_view text, ListenAddress& address, std::string& problem);

/// "127.0.0.1:502", "[::1]:502".
std::string listenAddressText(const ListenAddress& address);

}  // namespace modbus
