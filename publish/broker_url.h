#pragma once

#include <string>
#include <string_view>

namespace publish {

/// Where to publish: `mqtt://[USER@]HOST[:PORT][/PREFIX]` or the same with `mqtts://` (TLS).
struct BrokerUrl {
    static constexpr int kPlainPort = 1883;
    static constexpr int kTlsPort = 8883;
    static constexpr std::string_view kDefaultPrefix = "duvaro";

    bool tls = false;
    std::string user;  ///< empty: connect without a user name
    std::string host;  ///< an IPv6 address without its brackets
    int port = kPlainPort;
    /// The topic prefix without a trailing "/", "duvaro" when the URL names none.
    std::string prefix = std::string(kDefaultPrefix);
};

/// Reads a broker URL. False with a readable `error` for another scheme, a missing host, a bad
/// port, a prefix holding the wildcards "+" or "#" or an empty level, and for a password in
/// the URL: it would show in the process list, so it is refused rather than used.
bool parseBrokerUrl(std::string_view text, BrokerUrl& url, std::string& error);

}  // namespace publish
