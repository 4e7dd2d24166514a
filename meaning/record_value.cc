/*
 * Decodes the data field of a record into a Value: a number, a text or nothing. The decoders keep
 * no state and do not call each other; the caller picks one by the record's coding and passes the
 * bytes least significant first, which is why the loops run from the last byte down. A number or
 * date that cannot be read gives an empty Value, not an error. Dates go through a Clock, which is
 * checked before any text is made from it.
 */
#include "meaning/record_value.h"

#include <cstring>
#include <limits>

#include "mbus/hex_bytes.h"

namespace meaning {
namespace {

constexpr int kFirstYear = 2000;
// The year field has seven bits and could hold 127; offsets from 100 on are refused.
constexpr int kLastYearOffset = 99;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Writes exactly two digits, so `value` must lie between 0 and 99; a year is therefore written as
// two pairs.
void appendPair(std::string& text, int value) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
}

struct Clock {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool validDate(const Clock& clock, int yearOffset) {
    if (yearOffset > kLastYearOffset) return false;
    // Has to precede the day check, which looks the month up in a table.
    if (clock.month < 1 || clock.month > 12) return false;
    return clock.day >= 1 && clock.day <= daysInMonth(clock.year, clock.month);
}

bool validTime(const Clock& clock) {
    return clock.hour <= 23 && clock.minute <= 59 && clock.second <= 59;
}

void appendDate(std::string& text, const Clock& clock) {
    appendPair(text, clock.year / 100);
    appendPair(text, clock.year % 100);
    text += '-';
    appendPair(text, clock.month);
    text += '-';
    appendPair(text, clock.day);
}

void appendTime(std::string& text, const Clock& clock) {
    appendPair(text, clock.hour);
    text += ':';
    appendPair(text, clock.minute);
    text += ':';
    appendPair(text, clock.second);
}

// Types G, F and I share one pattern from their date bytes on: day in bits 0-4 and the low three
// year bits in bits 5-7 of one byte, the month in bits 0-3 and the high four year bits in bits
// 4-7 of the next.
bool readDate(const std::uint8_t* bytes, Clock& clock) {
    // The bytes 0xAF 0x33 give the low year bits 5 and the high bits 0x18, together 29; with day
    // 15 and month 3 the date is 2029-03-15.
    const int yearOffset = ((bytes[0] >> 5) & 0x07) | ((bytes[1] >> 1) & 0x78);
    clock.year = kFirstYear + yearOffset;
    clock.day = bytes[0] & 0x1F;
    clock.month = bytes[1] & 0x0F;
    return validDate(clock, yearOffset);
}

}  // namespace

Value integerValue(DataField field) {
    // An empty field would make the shift below 64 bits wide, which is undefined.
    if (field.size == 0 || field.size > 8) return {};
    std::uint64_t bits = 0;
    for (std::size_t i = field.size; i-- > 0;) bits = bits << 8 | field.bytes[i];
    // Sign-extend from the top bit of the most significant byte.
    const unsigned unused = static_cast<unsigned>(64 - 8 * field.size);
    // Moves the field's sign bit to bit 63 and back, copying it on the way: the bytes FE FF are
    // 0xFFFE, shifted by 48 each way, and give -2.
    const auto value = static_cast<std::int64_t>(bits << unused) >> unused;
    return Value::ofNumber({value, 0});
}

Value unsignedValue(DataField field) {
    if (field.size == 0 || field.size > 8) return {};
    std::uint64_t bits = 0;
    for (std::size_t i = field.size; i-- > 0;) bits = bits << 8 | field.bytes[i];
    // Only an eight-byte field can get here; the cast below would turn it negative.
    if (bits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
    return Value::ofNumber({static_cast<std::int64_t>(bits), 0});
}

Value bcdValue(DataField field, bool negative) {
    if (field.size == 0) return {};
    std::int64_t value = 0;
    for (std::size_t i = field.size; i-- > 0;) {
        const int digits[2] = {field.bytes[i] >> 4, field.bytes[i] & 0x0F};
        for (int k = 0; k < 2; ++k) {
            int digit = digits[k];
            // Only the high nibble of the last byte may be a sign: 34 F2 reads as F, 2, 3, 4 and
            // gives -234. It flips `negative`, so an F in a field already marked negative makes it
            // positive.
            if (i + 1 == field.size && k == 0 && digit == 0x0F) {
                negative = !negative;
                continue;
            }
            if (digit > 9) return {};
            // A number too large for 64 bits gives no value instead of a wrapped one.
            if (__builtin_mul_overflow(value, 10, &value) ||
                __builtin_add_overflow(value, digit, &value)) {
                return {};
            }
        }
    }
    return Value::ofNumber({negative ? -value : value, 0});
}

Value realValue(DataField field) {
    std::optional<Decimal> number;
    if (field.size == 4) {
        std::uint32_t bits = 0;
        // The bits are put together by value, so the result does not depend on the byte order of
        // the host.
        for (std::size_t i = 4; i-- > 0;) bits = bits << 8 | field.bytes[i];
        float real;
        std::memcpy(&real, &bits, sizeof real);
        number = decimalOfReal(real);
    } else if (field.size == 8) {
        std::uint64_t bits = 0;
        for (std::size_t i = 8; i-- > 0;) bits = bits << 8 | field.bytes[i];
        double real;
        std::memcpy(&real, &bits, sizeof real);
        number = decimalOfReal(real);
    }
    // `number` is still empty here when the size was neither 4 nor 8.
    return number ? Value::ofNumber(*number) : Value{};
}

Value dateValue(DataField field) {
    const std::uint8_t* b = field.bytes;
    Clock clock;
    std::string text;
    switch (field.size) {
        case 2:  // type G
            if (!readDate(b, clock)) return {};
            appendDate(text, clock);
            return Value::ofText(std::move(text));
        case 3:  // type J
            clock.second = b[0] & 0x3F;
            clock.minute = b[1] & 0x3F;
            clock.hour = b[2] & 0x1F;
            if (!validTime(clock)) return {};
            appendTime(text, clock);
            return Value::ofText(std::move(text));
        case 4:  // type F: bit 7 of the minute byte flags the time invalid
            if ((b[0] & 0x80) != 0) return {};
            clock.minute = b[0] & 0x3F;
            clock.hour = b[1] & 0x1F;
            // The date starts at the third byte: 1E 0D AF 33 gives "2029-03-15T13:30:00", the
            // seconds keeping their initial zero.
            if (!readDate(b + 2, clock) || !validTime(clock)) return {};
            break;
        case 6:  // type I: bit 7 of the minute byte flags the time invalid
            if ((b[1] & 0x80) != 0) return {};
            clock.second = b[0] & 0x3F;
            clock.minute = b[1] & 0x3F;
            clock.hour = b[2] & 0x1F;
            if (!readDate(b + 3, clock) || !validTime(clock)) return {};
            break;
        default:
            return {};
    }
    appendDate(text, clock);
    text += 'T';
    appendTime(text, clock);
    return Value::ofText(std::move(text));
}

Value textValue(DataField field) {
    std::string text;
    // The bytes 43 42 41 give "ABC". An empty field gives an empty text, which is still a value
    // and not Null.
    for (std::size_t i = field.size; i-- > 0 && field.bytes[i] != 0;) {
        text += static_cast<char>(field.bytes[i]);
    }
    return Value::ofText(std::move(text));
}

// Keeps the order of the bytes it is given; describeRecord passes them as sent.
std::string hexText(DataField field) {
    return mbus::hexBytesText({field.bytes, field.bytes + field.size});
}

}  // namespace meaning
