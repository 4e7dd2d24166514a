/*
 * Splits a broker URL into encryption, user, host, port and topic prefix. `parseBrokerUrl` takes
 * off the scheme, cuts the prefix at the first slash, then the user at the last at sign, and reads
 * host and port from what is left. The parts gather in a local `BrokerUrl` that is moved out only
 * at the end, so a failure sets `error` and leaves `url` as it was.
 */
#include "publish/broker_url.h"

namespace publish {
namespace {

bool parsePort(std::string_view text, int& port) {
    // Five digits keep the value at 99999 or less, so it cannot overflow.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

bool validPrefix(std::string_view prefix) {
    if (prefix.empty()) return false;
    std::size_t levelStart = 0;
    // Runs one step past the end so that the last level is checked like the others. In "a//b" the
    // second slash sits at `levelStart`, which marks an empty level.
    for (std::size_t i = 0; i <= prefix.size(); ++i) {
        if (i == prefix.size() || prefix[i] == '/') {
            if (i == levelStart) return false;
            levelStart = i + 1;
        } else if (prefix[i] == '+' || prefix[i] == '#' || prefix[i] == '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseBrokerUrl(std::string_view text, BrokerUrl& url, std::string& error) {
    BrokerUrl result;
    std::string_view rest = text;
    if (rest.starts_with("mqtt://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        rest.remove_prefix(8);
        result.tls = true;
        result.port = BrokerUrl::kTlsPort;
    } else {
        error = "the broker URL must begin with mqtt:// or mqtts://";
        return false;
    }
    // Cutting here first keeps an at sign or colon in the prefix from being taken for part of the
    // address.
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view prefix = rest.substr(slash + 1);
        while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
        // Nothing but slashes after the host counts as no prefix, and the default in `result`
        // stays.
        if (!prefix.empty()) {
            if (!validPrefix(prefix)) {
                error = "the topic prefix may not hold \"+\", \"#\" or an empty level";
                return false;
            }
            result.prefix = std::string(prefix);
        }
    }
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            // Not echoed: the text holds the password.
            error =
                "the broker URL holds a password; give it in DUVARO_MQTT_PASSWORD or the "
                "configuration file instead";
            return false;
        }
        result.user = std::string(user);
        authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    // An address in brackets may hold colons itself, so the port is looked for only after the
    // closing one: "[::1]:1883" gives host "::1" and port 1883.
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "the broker URL has an unclosed \"[\"";
            return false;
        }
        result.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                error = "unexpected text after the broker's address";
                return false;
            }
            portText = after.substr(1);
            // An empty `portText` means that no port was given. A colon with nothing after it
            // becomes "-", which `parsePort` refuses, instead of passing as the default.
            if (portText.empty()) portText = "-";
        }
    } else {
        const std::size_t colon = authority.find(':');
        result.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) portText = "-";
        }
    }
    if (result.host.empty()) {
        error = "the broker URL names no host";
        return false;
    }
    // Without a port in the URL, the one belonging to the scheme stays.
    if (!portText.empty() && !parsePort(portText, result.port)) {
        error = "the broker port must be a number from 1 to 65535";
        return false;
    }
    url = std::move(result);
    return true;
}

}  // namespace publish
