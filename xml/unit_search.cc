#include "xml/unit_search.h"

namespace xml {

#if defined(__SSE2__)
namespace {

// The aligned blocks may hold bytes on either side of the text that belong to no object (an
// aligned block never crosses a page, so the load itself is safe), so neither the address nor
// the thread sanitizer may check these loads.
[[gnu::no_sanitize_address, gnu::no_sanitize_thread]] __m128i nulUnits(const __m128i* block) {
    return _mm_cmpeq_epi16(_mm_load_si128(block), _mm_setzero_si128());
}

}  // namespace

// Left alone as a whole too: GCC inlines `nulUnits` here, and the thread sanitizer then checks
// its loads by the attributes of this function.
[[gnu::no_sanitize_address, gnu::no_sanitize_thread]] std::size_t textLength(const char16_t* text) {
    constexpr std::uintptr_t kBlockMask = 15;
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    const auto* block = reinterpret_cast<const __m128i*>(address & ~kBlockMask);
    // Bytes of the first block that lie before the text do not count.
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(nulUnits(block))) & (~0u << (address & kBlockMask));
    // Four blocks at a time from a 64-byte boundary, so that they share one cache line and
    // one page: a long text is read at memory speed.
    constexpr int kStride = 4;
    constexpr std::uintptr_t kStrideMask = 16 * kStride - 1;
    while (mask == 0) {
        ++block;
        if ((reinterpret_cast<std::uintptr_t>(block) & kStrideMask) == 0) {
            while (_mm_movemask_epi8(
                       _mm_or_si128(_mm_or_si128(nulUnits(block), nulUnits(block + 1)),
                                    _mm_or_si128(nulUnits(block + 2), nulUnits(block + 3)))) == 0) {
                block += kStride;
            }
        }
        mask = static_cast<unsigned>(_mm_movemask_epi8(nulUnits(block)));
    }
    const auto* nul = reinterpret_cast<const char*>(block) + std::countr_zero(mask);
    return static_cast<std::size_t>(nul - reinterpret_cast<const char*>(text)) / 2;
}
#else
std::size_t textLength(const char16_t* text) { return std::char_traits<char16_t>::length(text); }
#endif

}  // namespace xml
