/*
 * Splits a HOST:PORT text into its parts and joins them again, taking IPv6 brackets off on the way
 * in and putting them back on the way out.
 */
#include "modbus/listen_address.h"

namespace modbus {

// The address is written after all checks have passed, so a failed call leaves it as it was.
bool parseListenAddress(std::string_view text, ListenAddress& address, std::string& problem) {
    problem = "takes HOST:PORT, such as 127.0.0.1:502 or [::1]:502, not " + std::string(text);
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return false;  // an IPv6 address needs its brackets, or its last group reads as the port
    }
    // Digits alone, at most five, keep std::stoi from throwing; 99999 still fits an int and fails
    // the range check below.
    if (host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const int number = std::stoi(std::string(port));
    if (number > 65535) return false;
    address.host = std::string(host);
    address.port = number;
    problem.clear();
    return true;
}

std::string listenAddressText(const ListenAddress& address) {
    const bool bracketed = address.host.find(':') != std::string::npos;
    return (bracketed ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port);
}

}  // namespace modbus
