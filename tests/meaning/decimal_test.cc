/*
 * Checks a number held as an integer and a power of ten: its text, the adding of a power of ten,
 * and its making from a float or double. Expected values are compared exactly, so a changed
 * exponent fails even where the quantity is equal.
 */
#include "meaning/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace meaning {
namespace {

TEST(DecimalText, KeepsTheResolutionAndNeedsNoRounding) {
    const struct {
        Decimal number;
        const char* text;
    } cases[] = {
        {{12345, 3}, "12345000"},
        {{725, -1}, "72.5"},
        {{3100, -2}, "31.00"},
        {{-5, -3}, "-0.005"},
        {{5, -1}, "0.5"},
        {{0, 3}, "0"},
        {{0, -2}, "0.00"},
        {{12345, 21}, "12345e21"},
        {{5, -30}, "5e-30"},
        {{7, 20}, "700000000000000000000"},
        {{std::numeric_limits<std::int64_t>::min(), 0}, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalText(c.number), c.text) << c.text;
}

TEST(DecimalArithmetic, AddsPowersOfTenExactlyOrNotAtAll) {
    // The sum takes the finer exponent: 12345 plus 0.001 becomes 12345001 at 10^-3.
    EXPECT_EQ(addPowerOfTen({12345, 0}, -3), (Decimal{12345001, -3}));
    EXPECT_EQ(addPowerOfTen({725, -1}, 0), (Decimal{735, -1}));
    // Written at 10^-30 the sum needs 31 digits, more than 64 bits hold.
    EXPECT_EQ(addPowerOfTen({1, -30}, 0), std::nullopt);
    EXPECT_EQ(addPowerOfTen({std::numeric_limits<std::int64_t>::max(), 0}, 0), std::nullopt);
}

TEST(DecimalOfReal, TakesTheShortestDigitsThatReadBack) {
    // The float 0.1f widened to double would read back as 0.100000001490116.
    EXPECT_EQ(decimalOfReal(0.1f), (Decimal{1, -1}));
    EXPECT_EQ(decimalOfReal(12.5f), (Decimal{125, -1}));
    EXPECT_EQ(decimalOfReal(-3e20f), (Decimal{-3, 20}));
    EXPECT_EQ(decimalOfReal(0.0f), (Decimal{0, 0}));
    EXPECT_EQ(decimalOfReal(0.1), (Decimal{1, -1}));
    EXPECT_EQ(decimalOfReal(std::numeric_limits<float>::infinity()), std::nullopt);
    EXPECT_EQ(decimalOfReal(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

}  // namespace
}  // namespace meaning
