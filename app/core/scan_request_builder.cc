/*
 * Turns the user's choice for one reading into the request the scan works from. The reply time-out
 * is settled in steps: a positive choice wins, then a profile value that parses, then the built-in
 * default.
 */
#include "app/core/scan_request_builder.h"

#include "app/core/port_names.h"
#include "app/core/profile.h"

namespace app {

bool parseReplyTimeout(std::string_view text, int& ms) {
    // Six digits hold the largest allowed value and keep `value` at 999999 or less, so it cannot
    // overflow. Leading zeros count too: "0001500" is refused.
    if (text.empty() || text.size() > 6) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxReplyTimeoutMs) return false;
    ms = value;
    return true;
}

int profileReplyTimeoutMs() {
    int ms = scan::kDefaultReplyTimeoutMs;
    // A value that does not read as a time-out leaves the default, as a missing one does.
    parseReplyTimeout(readProfileString("Duvaro", "ReplyTimeout", ""), ms);
    return ms;
}

scan::ScanRequest scanRequestFor(const ReadingChoice& choice) {
    scan::ScanRequest request;
    request.lineAddress = resolvePortName(choice.portName);
    request.settings = choice.settings;
    request.meterId = choice.meterId;
    request.replyTimeoutMs =
        choice.replyTimeoutMs > 0 ? choice.replyTimeoutMs : profileReplyTimeoutMs();
    request.echoCheck = choice.echoCheck;
    return request;
}

}  // namespace app
