/*
 * Reads and prints durations and keeps the rounds on a fixed time grid. The grid is counted in
 * slots from `origin_`, and `next` moves `slot_` on at each call, so it must be called once per
 * round.
 */
#include "poll/round_clock.h"

#include <cstdio>

namespace poll {
namespace {

constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 366);

}  // namespace

bool parseDuration(std::string_view text, std::chrono::milliseconds& duration) {
    if (text.empty()) return false;
    std::chrono::milliseconds total{0};
    std::size_t at = 0;
    while (at < text.size()) {
        std::int64_t number = 0;
        const std::size_t digitsStart = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            number = number * 10 + (text[at] - '0');
            // Checked at every digit, which keeps `number` small enough that multiplying by the
            // largest factor below still fits in 64 bits.
            if (number > kLongest.count()) return false;
            ++at;
        }
        if (at == digitsStart) return false;
        // The unit runs up to the next digit, so "1h30m" is read as 3,600,000 + 1,800,000 =
        // 5,400,000 ms.
        std::size_t unitEnd = at;
        while (unitEnd < text.size() && (text[unitEnd] < '0' || text[unitEnd] > '9')) ++unitEnd;
        const std::string_view unit = text.substr(at, unitEnd - at);
        std::int64_t factor = 0;
        if (unit == "ms") {
            // A missing unit is accepted only when the number is the whole text: "90" gives 90,000
            // ms, but "1m30" is refused.
            factor = 1;
        } else if (unit == "s" || (unit.empty() && digitsStart == 0 && unitEnd == text.size())) {
            factor = 1000;
        } else if (unit == "m") {
            factor = 60'000;
        } else if (unit == "h") {
            factor = 3'600'000;
        } else if (unit == "d") {
            factor = 86'400'000;
        } else {
            return false;
        }
        total += std::chrono::milliseconds(number * factor);
        if (total > kLongest) return false;
        at = unitEnd;
    }
    if (total.count() == 0) return false;
    duration = total;
    return true;
}

std::string secondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(duration.count()) / 1000.0);
    return text;
}

std::chrono::steady_clock::time_point RoundClock::next(std::chrono::steady_clock::time_point now,
                                                       std::chrono::milliseconds& overrun) {
    // With an interval of 15 minutes and slot 0, a round ending at minute 20 was due to be
    // followed at 15. The overrun is 5 minutes, the slot becomes 1, and the round after the next
    // is due at minute 30. Ending exactly on the due time is no overrun.
    const auto due = origin_ + interval_ * (slot_ + 1);
    if (now <= due) {
        ++slot_;
        overrun = std::chrono::milliseconds(0);
        return due;
    }
    overrun = std::chrono::duration_cast<std::chrono::milliseconds>(now - due);
    // The round that starts now belongs to the slot that `now` falls in; the round after it is
    // due at the end of that slot, back on the grid.
    slot_ = (now - origin_) / interval_;
    return now;
}

}  // namespace poll
