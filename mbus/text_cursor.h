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

    TextCursor& put(std::string_view piece) {
        std::memcpy(at_, piece.data(), piece.size());
        at_ += piece.size();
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
    char* at_;
};

}  // namespace mbus
