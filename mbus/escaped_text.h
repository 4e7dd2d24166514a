#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "mbus/bounded_text.h"

namespace mbus {

/// The entity of each character that needs one in XML character data; plain characters have none.
inline constexpr auto kXmlEntities = [] {
    std::array<std::string_view, 256> table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['"'] = "&quot;";
    return table;
}();

/// Appends pieces of one text to a `BoundedText` with &, <, > and the double quote replaced by
/// their entities. A character goes in only while fewer than `sourceLimit` characters were taken
/// and the output is shorter than `scratchSize` - 6, so the text comes out cut exactly as escaping
/// it (itself cut to `sourceLimit` characters) into a scratch text of `scratchSize` bytes would
/// cut it; `scratchSize` counts at most the room that `text` has.
///
/// The pieces are scanned where they come from, not where they are written: reading back bytes
/// just stored stalls the processor on every word.
class EscapedText {
  public:
    EscapedText(BoundedText& text, std::size_t scratchSize,
                std::size_t sourceLimit = std::numeric_limits<std::size_t>::max())
        : text_(text), sourceLimit_(sourceLimit) {
        const std::size_t size = text.room() + 1 < scratchSize ? text.room() + 1 : scratchSize;
        limit_ = size > 6 ? size - 6 : 0;
    }

    EscapedText& put(std::string_view piece) {
        // The output may already run past the limit by the tail of an entity.
        if (piece.size() <= sourceLimit_ - taken_ && length_ + piece.size() <= limit_ &&
            isPlain(piece)) [[likely]] {
            text_.put(piece);
            taken_ += piece.size();
            length_ += piece.size();
            return *this;
        }
        for (const char c : piece) {
            if (taken_ == sourceLimit_ || length_ >= limit_) break;
            const std::string_view entity = kXmlEntities[static_cast<unsigned char>(c)];
            text_.put(entity.empty() ? std::string_view(&c, 1) : entity);
            ++taken_;
            length_ += entity.empty() ? 1 : entity.size();
        }
        return *this;
    }

    EscapedText& put(char character) { return put(std::string_view(&character, 1)); }

  private:
    // Whether a byte of `word` equals `byte`, eight bytes at once: the zero-byte test on their
    // difference, exact because a borrow only ever runs up from a byte that is itself zero.
    static constexpr bool hasByte(std::uint64_t word, std::uint8_t byte) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        const std::uint64_t difference = word ^ (kOnes * byte);
        return ((difference - kOnes) & ~difference & (kOnes << 7)) != 0;
    }

    static bool isPlain(std::string_view piece) {
        std::size_t i = 0;
        for (; i + 8 <= piece.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, piece.data() + i, sizeof word);
            if (hasByte(word, '&') || hasByte(word, '<') || hasByte(word, '>') ||
                hasByte(word, '"')) {
                return false;
            }
        }
        for (; i < piece.size(); ++i) {
            if (!kXmlEntities[static_cast<unsigned char>(piece[i])].empty()) return false;
        }
        return true;
    }

    BoundedText& text_;
    std::size_t sourceLimit_;
    std::size_t limit_;
    std::size_t taken_ = 0;
    std::size_t length_ = 0;
};

}  // namespace mbus
