/*
 * Converts between the byte layouts of meter data fields and native numbers or broken-down times.
 * Integers go through one sign-extending helper, while BCD digits, reals and the two time layouts
 * are taken apart directly. The functions share no state, so they can be called in any order.
 */
#include "mbus/value_codec.h"

#include <bit>
#include <limits>

namespace mbus {
namespace {

// Little-endian bytes, the most significant one carrying the sign.
std::int64_t decodeSigned(const std::uint8_t* bytes, std::size_t count) {
    // Without this, the sign test below would read before the first byte.
    if (count == 0) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
    const unsigned unusedBits = 64 - 8 * static_cast<unsigned>(count);
    // Eight bytes leave nothing to extend, and the shift by 64 below would be undefined.
    if (unusedBits == 0) return static_cast<std::int64_t>(value);
    // Bytes FE FF give 0xFFFE; the set sign bit fills the upper 48 bits, making -2.
    if ((bytes[count - 1] & 0x80) != 0) value |= ~std::uint64_t{0} << (64 - unusedBits);
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::uint64_t decodeBcd(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr) return ~std::uint64_t{0};
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        // Bytes 34 12 are read from the last one back, as 1, 2, 3, 4, giving 1234.
        value = value * 10 + (bytes[i] >> 4);
        value = value * 10 + (bytes[i] & 0x0F);
    }
    return value;
}

std::int32_t decodeInteger(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr) return -1;
    return static_cast<std::int32_t>(decodeSigned(bytes, count < 4 ? count : 4));
}

std::int64_t decodeInteger64(const std::uint8_t* bytes, std::size_t count) {
    if (bytes == nullptr) return -1;
    return decodeSigned(bytes, count < 8 ? count : 8);
}

float decodeReal(const std::uint8_t* bytes) {
    if (bytes == nullptr) return -1.0f;
    // Shifts make the result independent of the host's byte order.
    const std::uint32_t pattern = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                  std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    static_assert(std::numeric_limits<float>::is_iec559);
    return std::bit_cast<float>(pattern);
}

void decodeMeterTime(MeterTime* time, const std::uint8_t* bytes, std::size_t size) {
    if (time == nullptr || bytes == nullptr) return;
    *time = MeterTime{};
    if (size == 2) {
        time->day = bytes[0] & 0x1F;
        time->month = (bytes[1] & 0x0F) - 1;
        // The year is split over both bytes: 2F 33 gives 1 | 3 << 3 = 25, with day 15 and month 2
        // (March).
        time->year = (bytes[0] >> 5) | (bytes[1] >> 4) << 3;
    } else if (size == 4) {
        // The time is already cleared, so an invalid field has month 0, not -1.
        if ((bytes[0] & 0x80) != 0) return;
        time->minute = bytes[0] & 0x3F;
        time->hour = bytes[1] & 0x1F;
        time->summerTime = bytes[1] >> 7;
        time->day = bytes[2] & 0x1F;
        time->month = (bytes[3] & 0x0F) - 1;
        time->year = (bytes[2] >> 5) | (bytes[3] >> 4) << 3;
    }
}

void encodeMeterTime(const MeterTime& time, std::uint8_t bytes[4]) {
    const auto bits = [](std::int32_t value, int mask) {
        return static_cast<std::uint8_t>(value & mask);
    };
    // The mask also keeps bit 7, the invalid bit, clear.
    bytes[0] = bits(time.minute, 0x3F);
    bytes[1] = static_cast<std::uint8_t>(bits(time.hour, 0x1F) | bits(time.summerTime, 1) << 7);
    bytes[2] = static_cast<std::uint8_t>(bits(time.day, 0x1F) | bits(time.year, 0x07) << 5);
    bytes[3] =
        static_cast<std::uint8_t>(bits(time.month + 1, 0x0F) | bits(time.year >> 3, 0x0F) << 4);
}

}  // namespace mbus
