/*
 * Converts parity and baud rate settings between text and values; parsing compares with the words
 * the naming function returns, so both directions share one spelling.
 */
#include "line/line_text.h"

namespace line {
namespace {

/// Faster than any UART an M-Bus converter has; the bound keeps the number in an int.
constexpr int kFastestBaud = 4'000'000;

}  // namespace

bool parseParity(std::string_view text, Parity& parity) {
    // Mark and Space are left out, so "mark" is refused although parityName returns it.
    for (Parity candidate : {Parity::None, Parity::Odd, Parity::Even}) {
        if (text == parityName(candidate)) {
            parity = candidate;
            return true;
        }
    }
    return false;
}

const char* parityName(Parity parity) {
    switch (parity) {
        case Parity::None:
            return "none";
        case Parity::Odd:
            return "odd";
        case Parity::Even:
            return "even";
        case Parity::Mark:
            return "mark";
        case Parity::Space:
            return "space";
    }
    return "unknown";
}

bool parseBaudRate(std::string_view text, int& rate) {
    // Seven digits reach at most 9999999, so the sum cannot overflow an int before the range
    // check; leading zeros count, so "00002400" is refused.
    if (text.empty() || text.size() > 7) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kFastestBaud) return false;
    rate = value;
    return true;
}

}  // namespace line
