#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "mbus/bounded_text.h"

namespace mbus {

/// Writes pieces one after another from a position on, into room that the caller has made sure of
/// beforehand; nothing is checked or cut. Kept as a local value, its position stays in a register,
/// where a text reached through a reference is read back from memory after every byte written,
/// since those bytes might be the text's own fields.
class TextCursor {
  public:
    explicit TextCursor(char* at) : at_(at) {}

    /// A literal: a copy of a length known here, which compiles to a few moves.
    template <std::size_t N>
    TextCursor& put(const char (&literal)[N]) {
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
        return *this;
    }

    /// A piece of a length known only now. Table texts run to a few dozen bytes, where calling the
    /// library's copy costs more than copying; up to 32 bytes go as two overlapping fixed-width
    /// copies that read and write nothing outside the piece.
    TextCursor& put(std::string_view piece) {
        const char* from = piece.data();
        const std::size_t count = piece.size();
        if (count >= 8 && count <= 16) {
            copyEnds<8>(from, count);
        } else if (count > 16 && count <= 32) {
            copyEnds<16>(from, count);
        } else if (count >= 4 && count < 8) {
            copyEnds<4>(from, count);
        } else if (count > 0) {  // an empty view may have no characters to point at
            std::memcpy(at_, from, count);
        }
        at_ += count;
        return *this;
    }

    /// A signed decimal number, as "%d" prints it; takes up to 20 characters.
    TextCursor& putNumber(std::int64_t value) {
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
        return *this;
    }

    /// A bounded text over the next `size` bytes, for the writers that cut their own texts.
    BoundedText bounded(std::size_t size) { return BoundedText(at_, size); }
    /// Moves past what was written to a text from `bounded`.
    TextCursor& take(const BoundedText& text) {
        at_ += text.length();
        return *this;
    }

    char* position() const { return at_; }

  private:
    template <std::size_t kWidth>
    void copyEnds(const char* from, std::size_t count) {
        char first[kWidth];
        char last[kWidth];
        std::memcpy(first, from, kWidth);
        std::memcpy(last, from + count - kWidth, kWidth);
        std::memcpy(at_, first, kWidth);
        std::memcpy(at_ + count - kWidth, last, kWidth);
    }

    char* at_;
};

}  // namespace mbus
