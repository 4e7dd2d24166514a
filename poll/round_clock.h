#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace poll {

/// Reads a duration: one or more parts of a number and a unit ("ms", "s", "m", "h", "d"), such
/// as "15m", "30s", "1h30m" or "250ms"; a bare number is seconds. False for anything else,
/// for zero and for more than a year.
bool parseDuration(std::string_view text, std::chrono::milliseconds& duration);

/// A duration for the log in seconds with one decimal: "4.5 s".
std::string secondsText(std::chrono::milliseconds duration);

/// The schedule of polling rounds: round n is due at origin + n * interval, whatever the
/// rounds before took, so rounds never drift. A round that ends after the next one was due
/// has overrun: the next round starts at once, and the ones after it go back to the grid.
class RoundClock {
  public:
    RoundClock(std::chrono::steady_clock::time_point origin, std::chrono::milliseconds interval)
        : origin_(origin), interval_(interval) {}

    /// When the next round starts, asked when a round ended at `now`. `overrun` says by how
    /// much the round ran past that start (zero when it did not).
    std::chrono::steady_clock::time_point next(std::chrono::steady_clock::time_point now,
                                               std::chrono::milliseconds& overrun);

  private:
    std::chrono::steady_clock::time_point origin_;
    std::chrono::milliseconds interval_;
    std::int64_t slot_ = 0;  ///< the grid slot of the round that ran last
};

}  // namespace poll
