#pragma once

#include <cstddef>
#include <cstdint>

namespace mbus {

/// A broken-down date and time of a type G or type F data field; all zero when fresh.
struct MeterTime {
    std::int32_t second;
    std::int32_t minute;
    std::int32_t hour;
    std::int32_t day;
    std::int32_t month;  ///< 0 to 11 (a month field of 0 gives -1)
    std::int32_t year;   ///< 0 to 127, counted from 2000
    std::int32_t summerTime;
};

/// The value of `count` BCD bytes, least significant first. Nibbles A to F count as the digits 10
/// to 15; there is no sign. All bits set for null `bytes`.
std::uint64_t decodeBcd(const std::uint8_t* bytes, std::size_t count);

/// The signed value of up to 4 little-endian two's-complement bytes; -1 for null `bytes`.
std::int32_t decodeInteger(const std::uint8_t* bytes, std::size_t count);

/// The signed value of up to 8 (normally 6 or 8) little-endian bytes; -1 for null `bytes`.
std::int64_t decodeInteger64(const std::uint8_t* bytes, std::size_t count);

/// 4 little-endian bytes as an IEEE 754 single-precision number; -1.0 for null `bytes`.
float decodeReal(const std::uint8_t* bytes);

/// Clears `time` and fills it from a type G date (`size` 2) or a type F date and time (`size` 4).
/// A type F field with its invalid bit set stays all zero. Null arguments change nothing.
void decodeMeterTime(MeterTime* time, const std::uint8_t* bytes, std::size_t size);

/// Writes `time` as a type F date and time (4 bytes; seconds are not kept), the invalid bit
/// clear; each field is cut to its bits (a month outside 0 to 11 gives a month field that no
/// decoder takes).
void encodeMeterTime(const MeterTime& time, std::uint8_t bytes[4]);

}  // namespace mbus
