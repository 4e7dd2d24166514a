/*
 * Converts between the text and value forms of what a reading carries: numbers, UTC times and a
 * meter's identity. The functions share no state and can be called in any order. The two time
 * functions mirror each other, so a written time parses back to the same millisecond. Parsing is
 * strict: a text must fit its form to the last character, and a caller's output argument is
 * assigned only after every check has passed.
 */
#include "app/reading/reading.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "mbus/identification.h"

namespace app {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for any other character, which callers must test before combining two
// digits into a byte.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads exactly `count` digits at `at` into `value`, moving `at` past them.
bool takeDigits(std::string_view text, std::size_t& at, int count, int& value) {
    // On failure `at` stays where it was, but `value` may already hold the digits read so far.
    if (at + count > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (!isDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool takeChar(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

}  // namespace

std::optional<double> numericValue(std::string_view text) {
    // from_chars alone would take "inf", "nan" and a leading part of "2019-03-07".
    std::size_t at = 0;
    // A minus must be followed by a digit, so "-", "+5", ".5" and an empty text all give none.
    if (at < text.size() && text[at] == '-') ++at;
    if (at >= text.size() || !isDigit(text[at])) return std::nullopt;
    for (char c : text.substr(at)) {
        if (!isDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number that ends early, such as "1e" or "2019-03-07", fails the end check; one too large
    // for a double, such as "1e999", reports an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string utcTimeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    // Rounding down keeps the time of day non-negative before 1970 too: -1 ms falls on day -1 and
    // prints as 1969-12-31T23:59:59.999Z.
    const auto days = floor<std::chrono::days>(milliseconds);
    const year_month_day date{days};
    const hh_mm_ss<std::chrono::milliseconds> clock{milliseconds - days};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return text;
}

bool parseUtcTime(std::string_view text, std::chrono::system_clock::time_point& time) {
    using namespace std::chrono;
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    std::size_t at = 0;
    // Parts the text leaves out stay zero, so a bare date means midnight.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!takeDigits(text, at, 4, year) || !takeChar(text, at, '-') ||
        !takeDigits(text, at, 2, month) || !takeChar(text, at, '-') ||
        !takeDigits(text, at, 2, day))
        return false;
    if (at < text.size()) {
        if (text[at] != 'T' && text[at] != ' ') return false;
        ++at;
        if (!takeDigits(text, at, 2, hour) || !takeChar(text, at, ':') ||
            !takeDigits(text, at, 2, minute))
            return false;
        // Each optional part is tried only if text remains, so a fraction can follow seconds but
        // not minutes: "07:45.123" fails at the missing colon.
        if (at < text.size() && (!takeChar(text, at, ':') || !takeDigits(text, at, 2, second)))
            return false;
        if (at < text.size() && (!takeChar(text, at, '.') || !takeDigits(text, at, 3, millisecond)))
            return false;
        if (at != text.size()) return false;
    }
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // The digit counts alone would admit 30 February or hour 24; a leap second, 60, is refused as
    // well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return false;
    time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) +
           milliseconds(millisecond);
    return true;
}

bool identityFromSecondaryAddress(std::string_view secondaryAddress, MeterIdentity& identity) {
    if (secondaryAddress.size() != 16) return false;
    std::array<int, 8> bytes{};
    for (std::size_t i = 0; i < 8; ++i) {
        const int high = hexDigitValue(secondaryAddress[2 * i]);
        const int low = hexDigitValue(secondaryAddress[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = high * 16 + low;
    }
    // Built apart from `identity`, so `secondaryAddress` may be a view of that object's own text,
    // which is read until the final move.
    MeterIdentity result;
    for (char c : secondaryAddress) {
        result.secondaryAddress += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    result.id = result.secondaryAddress.substr(0, 8);
    // The manufacturer goes on the wire low byte first, so the text holds it that way too.
    result.manufacturer = mbus::manufacturerText(static_cast<std::uint8_t>(bytes[4]),
                                                 static_cast<std::uint8_t>(bytes[5]));
    // In "064795872D2C0804" byte 6 is 08, giving version 8, and byte 7 is 04, the medium.
    result.version = bytes[6];
    result.medium = mbus::mediumText(static_cast<std::uint8_t>(bytes[7]));
    // The secondary address does not contain the primary one, so the caller's value is carried
    // over.
    result.primaryAddress = identity.primaryAddress;
    identity = std::move(result);
    return true;
}

}  // namespace app
