#pragma once

#include <cstdint>
#include <string_view>

namespace meaning {

/// How a quantity's data are read.
enum class Reading {
    Number,        ///< a number in `unit`, times 10^`exponent`
    Flags,         ///< bits (type D): an integer read unsigned, never scaled
    Date,          ///< a date or a date and time, by the data field's length (types G, J, F, I)
    Manufacturer,  ///< a manufacturer code (as in the header): three letters
    Hex,           ///< manufacturer-specific: the data bytes as hexadecimal text
};

/// What a VIF (with the first VIFE of an extension table) says a record measures. `unit` is
/// empty where the value has none (identifiers, counters, dates, texts).
struct Quantity {
    std::string_view name;
    std::string_view unit;
    int exponent = 0;
    Reading reading = Reading::Number;
};

/// The primary VIF table, extension bit ignored. 0x7B, 0x7D (extension tables without their
/// extension bit), 0x6F and 0x7E give "unknown", 0x7C and 0x7F are answered by the callers.
Quantity primaryQuantity(std::uint8_t vif);

/// The table after VIF 0xFD, by the first VIFE (extension bit ignored).
Quantity extensionFdQuantity(std::uint8_t vife);

/// The table after VIF 0xFB, by the first VIFE (extension bit ignored).
Quantity extensionFbQuantity(std::uint8_t vife);

/// The unit code of a fixed data structure (the low six bits of a medium/unit byte, EN 1434-3);
/// code 62 ("same but historic") is the caller's to resolve.
Quantity fixedUnitQuantity(std::uint8_t code);

/// What a combinable VIFE does to its record.
enum class Effect {
    Named,         ///< it only names a circumstance ("per_hour", "lower_limit", "future_value")
    RecordError,   ///< a record error code from the meter: the value is not to be used
    Factor,        ///< multiplies the value by 10^`parameter`
    Offset,        ///< adds 10^`parameter` in the unit of the VIF
    Date,          ///< the value is the date (and time) of the named event
    Count,         ///< the value is a count of the named events, without unit
    Duration,      ///< the value is a duration; `parameter` 0 to 3 gives s, min, h or d
    Manufacturer,  ///< the VIFEs after it and the data are manufacturer-specific
};

struct Modifier {
    std::string_view name;  ///< empty for Factor and Offset, which are applied, not named
    Effect effect = Effect::Named;
    int parameter = 0;
};

/// The combinable VIFE table (extension bit ignored); unassigned codes are "unknown".
Modifier combinableModifier(std::uint8_t vife);

/// "s", "min", "h" or "d" for the two duration bits of a VIF or VIFE.
std::string_view durationUnit(int code);

}  // namespace meaning
