/*
 * Holds the parsers for parity words and baud rates to exact spellings, and to leaving the
 * caller's variable untouched when they refuse.
 */
#include "line/line_text.h"

#include <gtest/gtest.h>

namespace line {
namespace {

TEST(LineText, ParityWordsRoundTripAndNothingElseIsOne) {
    for (Parity parity : {Parity::None, Parity::Odd, Parity::Even}) {
        // Mark is not among the three parities tried, so a parser that returned true without
        // storing anything would fail the comparison.
        Parity read = Parity::Mark;
        ASSERT_TRUE(parseParity(parityName(parity), read)) << parityName(parity);
        EXPECT_EQ(read, parity);
    }
    for (const char* text : {"", "Even", "mark", "space", "e", "even "}) {
        Parity kept = Parity::Odd;
        EXPECT_FALSE(parseParity(text, kept)) << text;
        EXPECT_EQ(kept, Parity::Odd) << text;
    }
    EXPECT_STREQ(parityName(Parity::Space), "space");
}

TEST(LineText, BaudRatesAreDecimalAndBounded) {
    struct Case {
        const char* text;
        bool taken;
        int rate;
    } cases[] = {
        {"2400", true, 2400}, {"1", true, 1},        {"4000000", true, 4000000},
        {"0", false, 0},      {"4000001", false, 0}, {"", false, 0},
        {"96OO", false, 0},   {"-300", false, 0},    {"99999999999", false, 0},
        {"9600 ", false, 0},
    };
    for (const Case& c : cases) {
        // No listed rate is -1, so a refused text such as 4000001, one above the highest accepted
        // rate, must leave it there.
        int rate = -1;
        EXPECT_EQ(parseBaudRate(c.text, rate), c.taken) << c.text;
        EXPECT_EQ(rate, c.taken ? c.rate : -1) << c.text;
    }
}

}  // namespace
}  // namespace line
