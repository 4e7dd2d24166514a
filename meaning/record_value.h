#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "meaning/decimal.h"

namespace meaning {

/// A record's value: none, a number or a text (dates, texts, hexadecimal data).
struct Value {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    Decimal number;
    std::string text;

    static Value ofNumber(const Decimal& number) { return {Kind::Number, number, {}}; }
    static Value ofText(std::string text) { return {Kind::Text, {}, std::move(text)}; }
};

/// A data field in the order the value reads it: least significant byte first (mode 1). Callers
/// turn a mode 2 field (CI 0x76, most significant first) round first.
struct DataField {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

/// Type B: a signed little-endian integer of 1 to 8 bytes.
Value integerValue(DataField field);

/// Type D and unsigned counts: an unsigned little-endian integer of 1 to 8 bytes; none above
/// 2^63 - 1.
Value unsignedValue(DataField field);

/// Type A: BCD digits, least significant byte first. A top nibble F is a minus sign; any other
/// nibble above 9 gives no value. `negative` is the sign of a variable-length BCD field, whose
/// LVAR gives it.
Value bcdValue(DataField field, bool negative = false);

/// Type H (4 bytes) or a double (8 bytes, variable length only); none for other sizes, an
/// infinity or a NaN.
Value realValue(DataField field);

/// A date by the field's size: type G (2 bytes) "YYYY-MM-DD", type J (3) "HH:MM:SS", type F (4)
/// and type I (6) "YYYY-MM-DDTHH:MM:SS" (type F has seconds 00). None when the meter flags the
/// time invalid, for a field of another size, and for a date out of range: month 0 or above 12,
/// day 0 or past the month's end, hour above 23, minute or second above 59, year above 99 (the
/// year counts from 2000).
Value dateValue(DataField field);

/// A variable-length text, sent last character first, in reading order up to its first zero.
Value textValue(DataField field);

/// The bytes as uppercase digit pairs separated by blanks ("01 AB").
std::string hexText(DataField field);

}  // namespace meaning
