#include "poll/round_clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(DurationTest, ReadsUnitsAndRefusesTheRest) {
    const struct {
        const char* text;
        std::int64_t ms;  // 0: refused
    } cases[] = {
        {"15m", 900'000},
        {"30s", 30'000},
        {"1h30m", 5'400'000},
        {"250ms", 250},
        {"2d", 172'800'000},
        {"45", 45'000},
        {"1m30", 0},
        {"", 0},
        {"0s", 0},
        {"-5s", 0},
        {"5 s", 0},
        {"5x", 0},
        {"m", 0},
        {"400d", 0},
        {"99999999999999999999s", 0},
    };
    for (const auto& c : cases) {
        milliseconds duration{7};
        EXPECT_EQ(poll::parseDuration(c.text, duration), c.ms != 0) << c.text;
        EXPECT_EQ(duration.count(), c.ms != 0 ? c.ms : 7) << c.text;
    }
}

TEST(RoundClockTest, RoundsStayOnTheGridAndAnOverrunStartsTheNextAtOnce) {
    const auto origin = std::chrono::steady_clock::time_point() + 1000s;
    poll::RoundClock clock(origin, 10s);
    milliseconds overrun{};
    // A round that took 3 s: the next is due at the grid point, not 10 s after the end.
    EXPECT_EQ(clock.next(origin + 3s, overrun), origin + 10s);
    EXPECT_EQ(overrun, 0ms);
    EXPECT_EQ(clock.next(origin + 19s, overrun), origin + 20s);
    // A round from 20 s that ran until 34.5 s overran the start at 30 s by 4.5 s.
    EXPECT_EQ(clock.next(origin + 34500ms, overrun), origin + 34500ms);
    EXPECT_EQ(overrun, 4500ms);
    // The round started at once belongs to the slot of 30 s, so the one after is due at 40 s.
    EXPECT_EQ(clock.next(origin + 36s, overrun), origin + 40s);
    EXPECT_EQ(overrun, 0ms);
    // An overrun of several intervals does not make up the rounds it missed.
    EXPECT_EQ(clock.next(origin + 75s, overrun), origin + 75s);
    EXPECT_EQ(overrun, 25s);
    EXPECT_EQ(clock.next(origin + 76s, overrun), origin + 80s);
}

}  // namespace
