#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mbus {

/// Builds a zero-terminated text in a fixed buffer of `size` (at least 1) bytes, cutting whatever
/// does not fit. The decoder's texts are put together this way rather than with a formatter
/// because formatting costs several times as much per piece.
class BoundedText {
  public:
    BoundedText(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
        buffer_[0] = '\0';
    }

    BoundedText& put(const char* text) {
        // Byte by byte: the pieces are short, and a length scan plus a copy costs more.
        std::size_t length = length_;
        const std::size_t last = size_ - 1;
        while (length < last && *text != '\0') buffer_[length++] = *text++;
        length_ = length;
        buffer_[length_] = '\0';
        return *this;
    }

    /// `put` for a string literal, whose length is known without scanning it.
    template <std::size_t N>
    BoundedText& putLiteral(const char (&literal)[N]) {
        const std::size_t kept = N - 1 < room() ? N - 1 : room();
        std::memcpy(buffer_ + length_, literal, kept);
        advance(kept);
        return *this;
    }

    /// A number 0 to 9999 with leading zeros to `width` digits, as "%0*d" would print it.
    BoundedText& putPadded(int value, int width) {
        if (value < 0 || value > 9999) return putNumber(value);
        char digits[4] = {
            static_cast<char>('0' + value / 1000 % 10), static_cast<char>('0' + value / 100 % 10),
            static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
        int first = 0;
        while (first < 3 && digits[first] == '0' && 4 - first > width) ++first;
        const std::size_t length = static_cast<std::size_t>(4 - first);
        const std::size_t kept = length < room() ? length : room();
        std::memcpy(buffer_ + length_, digits + first, kept);
        advance(kept);
        return *this;
    }

    /// A byte as two uppercase hexadecimal digits, as "%.2X" prints it.
    BoundedText& putHex(std::uint8_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const char pair[3] = {kDigits[value >> 4], kDigits[value & 0x0F], '\0'};
        return put(pair);
    }

    BoundedText& putNumber(std::int64_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        const std::size_t length = static_cast<std::size_t>(result.ptr - digits);
        const std::size_t kept = length < room() ? length : room();
        std::memcpy(buffer_ + length_, digits, kept);
        advance(kept);
        return *this;
    }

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
