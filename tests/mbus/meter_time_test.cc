/*
 * Checks the conversions between text, minutes and meter time, the search for a reply's clock
 * record, and the codes for switching the baud rate. Times are compared through meterTimeText, so
 * parsing, counting and decoding from a frame are all judged by the same written form.
 */
#include "mbus/meter_time.h"

#include <gtest/gtest.h>

#include "mbus/write_codes.h"
#include "tests/mbus/frames.h"

namespace mbus {
namespace {

using namespace mbus::test;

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
        // A marker that none of the refused texts contains as its minute: a refusal must leave the
        // time as it was.
        time.minute = 7;
        EXPECT_EQ(parseMeterTime(c.text, time), c.taken) << c.text;
        if (c.taken)
            EXPECT_EQ(meterTimeText(time), c.text);
        else
            EXPECT_EQ(time.minute, 7) << c.text << " changed the time";
    }
}

// Minutes count from 2000-01-01T00:00, and the way back must give the same text. One day and one
// minute make 24 * 60 + 1 = 1441.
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
        // Starts at -1 so that the expected 0 of the first case has to be written by the call.
        std::int64_t minutes = -1;
        ASSERT_TRUE(meterTimeMinutes(time, minutes));
        EXPECT_EQ(minutes, c.minutes) << c.text;
        EXPECT_EQ(meterTimeText(meterTimeOfMinutes(minutes)), c.text);
    }
    // Type F holds years up to 2127; later ones are cut to its last minute.
    EXPECT_EQ(meterTimeText(meterTimeOfMinutes(1'000'000'000)), "2127-12-31T23:59");
    // Minutes before the start are raised to the first minute.
    EXPECT_EQ(meterTimeText(meterTimeOfMinutes(-5)), "2000-01-01T00:00");
}

TEST(MeterTime, TheClockRecordIsTheFirstDateAndTimeWithoutExtensions) {
    const Bytes energy = {0x04, 0x06, 0x39, 0x30, 0x00, 0x00};
    const Bytes storedClock = {0x44, 0x6D, 0x01, 0x02, 0x03, 0x04};  // storage 1: not the clock
    // Minute 0x1E is 30 and hour 0x0E is 14. In 0x56 the low five bits give day 22 and the top
    // three 2; in 0x3C the low four give month 12 and the high four 24, so the year is 24 + 2 =
    // 26.
    const Bytes clock = {0x04, 0x6D, 0x1E, 0x0E, 0x56, 0x3C};
    // 0xED is 0x6D with its extension bit set, so a further byte stands before the time.
    const Bytes clockWithVife = {0x04, 0xED, 0x00, 0x1E, 0x0E, 0x56, 0x3C};
    struct Case {
        const char* what;
        Bytes frame;
        std::size_t at;  // 0: none
    } cases[] = {
        {"after other records",
         longFrame(concat(concat(concat(kamstrupHeader, energy), storedClock), clock)),
         7 + 12 + 14},
        {"none", longFrame(concat(kamstrupHeader, energy)), 0},
        {"one with a VIFE only", longFrame(concat(kamstrupHeader, clockWithVife)), 0},
        {"cut short",
         [&] {
             Bytes frame = longFrame(concat(kamstrupHeader, clock));
             // Takes off the stop byte, the check sum and the last of the four clock bytes.
             frame.resize(frame.size() - 3);
             return frame;
         }(),
         0},
        {"a fixed data reply", longFrame(Bytes(16, 0x11), 0x73), 0},
    };
    for (const Case& c : cases) {
        // The offset is that of the time's first byte, past the record's own two header bytes: 7 +
        // 12 + 6 + 6 + 2 = 33 in the first case. Byte 0 is a start byte, so 0 is free to mean
        // none.
        EXPECT_EQ(clockRecordAt(c.frame.data(), c.frame.size()), c.at) << c.what;
        if (c.at == 0) continue;
        MeterTime time{};
        decodeMeterTime(&time, c.frame.data() + c.at, 4);
        EXPECT_EQ(meterTimeText(time), "2026-12-22T14:30") << c.what;
    }
    EXPECT_EQ(clockRecordAt(nullptr, 0), 0u);
}

TEST(WriteCodes, EachSwitchableRateHasItsCi) {
    // The codes follow the order of the list, one higher for the next rate. Ending at 0xC0 proves
    // that the list has eight rates, 0xB8 to 0xBF.
    std::uint8_t expected = 0xB8;
    for (int rate : write::switchableBaudRates()) {
        std::uint8_t ci = 0;
        ASSERT_TRUE(write::ciOfBaudRate(rate, ci)) << rate;
        EXPECT_EQ(ci, expected) << rate;
        EXPECT_EQ(write::baudRateOfCi(ci), rate);
        ++expected;
    }
    EXPECT_EQ(expected, 0xC0);
    // A rate without a code leaves the output alone, and the codes just outside the range give
    // rate 0.
    std::uint8_t kept = 0x12;
    EXPECT_FALSE(write::ciOfBaudRate(56000, kept));
    EXPECT_EQ(kept, 0x12);
    EXPECT_EQ(write::baudRateOfCi(0xB7), 0);
    EXPECT_EQ(write::baudRateOfCi(0xC0), 0);
}

}  // namespace
}  // namespace mbus
