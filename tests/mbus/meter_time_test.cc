#include "mbus/meter_time.h"

#include <gtest/gtest.h>

#include "mbus/write_codes.h"

namespace mbus {
namespace {

TEST(MeterTime, ParsesCivilTimesAndRefusesDatesThatAreNone) {
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {
        {"2026-12-22T14:30", true},  {"2000-01-01T00:00", true},  {"2099-12-31T23:59", true},
        {"2028-02-29T12:00", true},  {"2027-02-29T12:00", false}, {"2026-04-31T00:00", false},
        {"2026-13-01T00:00", false}, {"2026-00-10T00:00", false}, {"2026-12-22T24:00", false},
        {"2026-12-22T14:60", false}, {"1999-12-31T23:59", false}, {"2100-01-01T00:00", false},
        {"2026-12-22 14:30", false}, {"2026-12-22T14:3", false},  {"now", false},
        {"2026-1a-22T14:30", false},
    };
    for (const Case& c : cases) {
        MeterTime time{};
        time.minute = 7;
        EXPECT_EQ(parseMeterTime(c.text, time), c.taken) << c.text;
        if (c.taken)
            EXPECT_EQ(meterTimeText(time), c.text);
        else
            EXPECT_EQ(time.minute, 7) << c.text << " changed the time";
    }
}

TEST(MeterTime, MinutesCountAcrossDaysMonthsAndLeapYears) {
    struct Case {
        const char* text;
        std::int64_t minutes;
    } cases[] = {
        {"2000-01-01T00:00", 0},
        {"2000-01-02T00:01", 24 * 60 + 1},
        {"2000-03-01T00:00", (31 + 29) * 24 * 60},  // 2000 is a leap year
        {"2001-01-01T00:00", 366 * 24 * 60},
    };
    for (const Case& c : cases) {
        MeterTime time{};
        ASSERT_TRUE(parseMeterTime(c.text, time)) << c.text;
        std::int64_t minutes = -1;
        ASSERT_TRUE(meterTimeMinutes(time, minutes));
        EXPECT_EQ(minutes, c.minutes) << c.text;
        EXPECT_EQ(meterTimeText(meterTimeOfMinutes(minutes)), c.text);
    }
    // Type F holds years up to 2127; later ones are cut to its last minute.
    EXPECT_EQ(meterTimeText(meterTimeOfMinutes(1'000'000'000)), "2127-12-31T23:59");
    EXPECT_EQ(meterTimeText(meterTimeOfMinutes(-5)), "2000-01-01T00:00");
}

TEST(WriteCodes, EachSwitchableRateHasItsCi) {
    std::uint8_t expected = 0xB8;
    for (int rate : write::switchableBaudRates()) {
        std::uint8_t ci = 0;
        ASSERT_TRUE(write::ciOfBaudRate(rate, ci)) << rate;
        EXPECT_EQ(ci, expected) << rate;
        EXPECT_EQ(write::baudRateOfCi(ci), rate);
        ++expected;
    }
    EXPECT_EQ(expected, 0xC0);
    std::uint8_t kept = 0x12;
    EXPECT_FALSE(write::ciOfBaudRate(56000, kept));
    EXPECT_EQ(kept, 0x12);
    EXPECT_EQ(write::baudRateOfCi(0xB7), 0);
    EXPECT_EQ(write::baudRateOfCi(0xC0), 0);
}

}  // namespace
}  // namespace mbus
