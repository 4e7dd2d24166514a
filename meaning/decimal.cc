#include "meaning/decimal.h"

#include <charconv>
#include <cmath>

namespace meaning {
namespace {

constexpr int kPlainZeros = 20;

// Reads the scientific form that std::to_chars writes ("-1.25e+01") as digits and exponent.
std::optional<Decimal> fromScientific(const char* first, const char* last) {
    Decimal number;
    bool negative = false;
    const char* at = first;
    if (at != last && *at == '-') {
        negative = true;
        ++at;
    }
    int fractionDigits = 0;
    bool inFraction = false;
    for (; at != last && *at != 'e'; ++at) {
        if (*at == '.') {
            inFraction = true;
            continue;
        }
        number.mantissa = number.mantissa * 10 + (*at - '0');
        if (inFraction) ++fractionDigits;
    }
    int exponent = 0;
    if (at != last) {
        ++at;
        if (at != last && *at == '+') ++at;
        if (std::from_chars(at, last, exponent).ec != std::errc()) return std::nullopt;
    }
    number.exponent = exponent - fractionDigits;
    if (negative) number.mantissa = -number.mantissa;
    return number;
}

template <typename Real>
std::optional<Decimal> decimalOf(Real number) {
    if (!std::isfinite(number)) return std::nullopt;
    if (number == 0) return Decimal{};
    // The shortest round-trip digits: at most 9 for a float and 17 for a double, so they fit.
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, number, std::chars_format::scientific);
    if (result.ec != std::errc()) return std::nullopt;
    return fromScientific(text, result.ptr);
}

}  // namespace

std::string decimalText(const Decimal& number) {
    std::string text;
    // The magnitude as unsigned, so that the most negative mantissa has its digits too.
    std::uint64_t magnitude = number.mantissa < 0 ? 0 - static_cast<std::uint64_t>(number.mantissa)
                                                  : static_cast<std::uint64_t>(number.mantissa);
    const std::string digits = std::to_string(magnitude);
    if (number.mantissa < 0) text += '-';
    const int count = static_cast<int>(digits.size());
    if (number.exponent >= 0) {
        // JSON has no leading zeros: zero stays "0" whatever its exponent.
        if (magnitude == 0) return "0";
        if (number.exponent > kPlainZeros)
            return text + digits + "e" + std::to_string(number.exponent);
        return text + digits + std::string(static_cast<std::size_t>(number.exponent), '0');
    }
    const int fraction = -number.exponent;
    if (fraction < count) {
        return text + digits.substr(0, static_cast<std::size_t>(count - fraction)) + "." +
               digits.substr(static_cast<std::size_t>(count - fraction));
    }
    if (fraction - count > kPlainZeros)
        return text + digits + "e" + std::to_string(number.exponent);
    return text + "0." + std::string(static_cast<std::size_t>(fraction - count), '0') + digits;
}

std::optional<Decimal> addPowerOfTen(const Decimal& number, int power) {
    // Bring both to the smaller exponent, then add: 10^power is 1 at its own exponent.
    const int low = power < number.exponent ? power : number.exponent;
    std::int64_t mantissa = number.mantissa;
    for (int i = low; i < number.exponent; ++i) {
        if (__builtin_mul_overflow(mantissa, 10, &mantissa)) return std::nullopt;
    }
    std::int64_t addend = 1;
    for (int i = low; i < power; ++i) {
        if (__builtin_mul_overflow(addend, 10, &addend)) return std::nullopt;
    }
    if (__builtin_add_overflow(mantissa, addend, &mantissa)) return std::nullopt;
    return Decimal{mantissa, low};
}

std::optional<Decimal> decimalOfReal(float number) { return decimalOf(number); }

std::optional<Decimal> decimalOfReal(double number) { return decimalOf(number); }

}  // namespace meaning
