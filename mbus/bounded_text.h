#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mbus {

/// A number formatted into a few characters of its own, held by value and read as a view.
class NumberText {
  public:
    /// Signed decimal, as "%d" and "%lld" print it.
    static NumberText decimal(std::int64_t value) {
        NumberText number;
        const auto result =
            std::to_chars(number.digits_, number.digits_ + sizeof number.digits_, value);
        number.length_ = static_cast<std::size_t>(result.ptr - number.digits_);
        return number;
    }

    /// A byte as two hexadecimal digits, as "%.2X" (`upper`) or "%.2x" prints it.
    static NumberText hex(std::uint8_t value, bool upper) {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        NumberText number;
        number.digits_[0] = digits[value >> 4];
        number.digits_[1] = digits[value & 0x0F];
        number.length_ = 2;
        return number;
    }

    operator std::string_view() const { return std::string_view(digits_, length_); }

  private:
    NumberText() = default;
    char digits_[24];
    std::size_t length_ = 0;
};

/// Builds a zero-terminated text in a fixed buffer of `size` (at least 1) bytes, cutting whatever
/// does not fit. The decoder's texts are put together this way rather than with a formatter
/// because formatting costs several times as much per piece; each piece goes in with one copy.
class BoundedText {
  public:
    BoundedText(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
        buffer_[0] = '\0';
    }

    BoundedText& put(std::string_view text) {
        // Whole pieces, nearly always: a copy of a length known at the call, which for a literal
        // compiles to a few moves. The cut is the rare case.
        if (text.empty()) return *this;  // an empty view may have no characters to point at
        if (text.size() <= room()) [[likely]] {
            std::memcpy(buffer_ + length_, text.data(), text.size());
            advance(text.size());
        } else {
            const std::size_t kept = room();
            std::memcpy(buffer_ + length_, text.data(), kept);
            advance(kept);
        }
        return *this;
    }

    BoundedText& put(char character) {
        if (room() > 0) {
            buffer_[length_] = character;
            advance(1);
        }
        return *this;
    }

    BoundedText& putNumber(std::int64_t value) {
        // Straight into the text when any number fits, sparing a copy of variable length.
        if (room() >= kLongestNumber) [[likely]] {
            const auto result = std::to_chars(end(), end() + room(), value);
            advance(static_cast<std::size_t>(result.ptr - end()));
            return *this;
        }
        return put(NumberText::decimal(value));
    }
    /// A byte as two uppercase hexadecimal digits, as "%.2X" prints it.
    BoundedText& putHex(std::uint8_t value) { return put(NumberText::hex(value, true)); }

    /// The characters that still fit, the terminating zero not counted.
    std::size_t room() const { return size_ - 1 - length_; }
    /// Where the next character goes; `advance` records characters written there directly.
    char* end() { return buffer_ + length_; }
    void advance(std::size_t count) {
        length_ += count;
        buffer_[length_] = '\0';
    }

    const char* text() const { return buffer_; }
    std::size_t length() const { return length_; }

  private:
    static constexpr std::size_t kLongestNumber = 20;  // "-9223372036854775808"

    char* buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
};

/// Copies the zero-terminated `source` into `destination` of `size` (at least 1) bytes, cut to
/// `size` - 1 characters, and returns `destination`.
inline char* copyText(char* destination, std::size_t size, const char* source) {
    BoundedText(destination, size).put(source);
    return destination;
}

}  // namespace mbus
