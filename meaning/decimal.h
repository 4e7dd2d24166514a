#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace meaning {

/// A number as an integer times a power of ten. Meters send integers and BCD digits with a
/// decimal exponent from the VIF, so this keeps their values exact (72.5, not 72.50000000000001)
/// and keeps the resolution the meter sends ("31.00" for 3100 at 10^-2).
struct Decimal {
    std::int64_t mantissa = 0;
    int exponent = 0;

    bool operator==(const Decimal&) const = default;
};

/// The number as a JSON number text: "12345000", "72.5", "-0.005", "31.00"; beyond twenty zeros
/// before or after the digits, the exponent form "12345e21", "5e-30".
std::string decimalText(const Decimal& number);

/// `number` + 10^`power`; none when the sum does not fit the mantissa.
std::optional<Decimal> addPowerOfTen(const Decimal& number, int power);

/// The shortest decimal that reads back as the same single- or double-precision number
/// (0.1f gives 1 times 10^-1, not 0.100000001490116); none for an infinity or a NaN.
std::optional<Decimal> decimalOfReal(float number);
std::optional<Decimal> decimalOfReal(double number);

}  // namespace meaning
