#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml {

/// Finding units in runs of UTF-16 text, the inner loops of the scanner. With SSE2 (every
/// x86-64) eight units are compared at once; elsewhere the same contracts hold unit by unit.
/// Ranges are [at, end): no unit at or after `end` is read.
namespace unit_search {

template <char16_t... kUnits>
inline bool isOneOf(char16_t unit) {
    return ((unit == kUnits) || ...);
}

/// First unit in [at, end) that is (kWanted) or is not (!kWanted) one of `kUnits`; `end` when
/// there is none.
template <bool kWanted, char16_t... kUnits>
inline const char16_t* scalarFind(const char16_t* at, const char16_t* end) {
    while (at < end && isOneOf<kUnits...>(*at) != kWanted) ++at;
    return at;
}

#if defined(__SSE2__)
// One bit per byte of the eight units at `at`, set for the units that are one of `kUnits`.
template <char16_t... kUnits>
inline unsigned matchMask(const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i matches = _mm_setzero_si128();
    ((matches = _mm_or_si128(matches,
                             _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(kUnits))))),
     ...);
    return static_cast<unsigned>(_mm_movemask_epi8(matches));
}

template <bool kWanted, char16_t... kUnits>
inline const char16_t* vectorFind(const char16_t* at, const char16_t* end) {
    constexpr std::ptrdiff_t kLanes = 8;
    constexpr unsigned kAllLanes = 0xFFFF;
    if (end - at < kLanes) return scalarFind<kWanted, kUnits...>(at, end);
    const auto firstMatch = [](const char16_t* step) {
        const unsigned mask = matchMask<kUnits...>(step);
        return kWanted ? mask : mask ^ kAllLanes;
    };
    for (; end - at > kLanes; at += kLanes) {
        if (const unsigned mask = firstMatch(at)) return at + std::countr_zero(mask) / 2;
    }
    // The last step ends at `end` and overlaps units already passed, which hold no match, so
    // the first match it finds is still the first of the range.
    const char16_t* const last = end - kLanes;
    if (const unsigned mask = firstMatch(last)) return last + std::countr_zero(mask) / 2;
    return end;
}
#endif

/// The vector search where the target has one, else the unit-by-unit one.
template <bool kWanted, char16_t... kUnits>
inline const char16_t* find(const char16_t* at, const char16_t* end) {
#if defined(__SSE2__)
    return vectorFind<kWanted, kUnits...>(at, end);
#else
    return scalarFind<kWanted, kUnits...>(at, end);
#endif
}

}  // namespace unit_search

/// First unit in [at, end) that is one of `kUnits`, or `end`.
template <char16_t... kUnits>
inline const char16_t* findFirstOf(const char16_t* at, const char16_t* end) {
    return unit_search::find<true, kUnits...>(at, end);
}

/// First unit in [at, end) that is none of `kUnits`, or `end`.
template <char16_t... kUnits>
inline const char16_t* findFirstNotOf(const char16_t* at, const char16_t* end) {
    return unit_search::find<false, kUnits...>(at, end);
}

/// Whether the first `n` units at `a` and at `b` are the same, for n of 8 or less. Eight
/// units must be readable at both: the vector form compares all eight and ignores the rest.
inline bool sameShortRun(const char16_t* a, const char16_t* b, std::size_t n) {
#if defined(__SSE2__)
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(left, right)));
    const unsigned wanted = (1u << (2 * n)) - 1;
    return (equal & wanted) == wanted;
#else
    return std::char_traits<char16_t>::compare(a, b, n) == 0;
#endif
}

/// Units before the first NUL of `text`. The vector form reads whole aligned 16-byte blocks,
/// which never reach into another page, so it may look at bytes around the text that belong
/// to no object; it never uses them.
std::size_t textLength(const char16_t* text);

}  // namespace xml
