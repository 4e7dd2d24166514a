/*
 * Lays out a frame as text rows of offset, hexadecimal bytes and explanation, appended to one
 * growing text. Headings are indented to the explanation column, so both row kinds depend on the
 * same width constants.
 */
#include "meaning/explanation_lines.h"

#include "meaning/record_value.h"
#include "text/utf8_text.h"

namespace meaning {
namespace {

constexpr std::size_t kBytesPerLine = 8;
constexpr std::size_t kOffsetWidth = 5;
constexpr std::size_t kBytesWidth = kBytesPerLine * 3 + 1;

void appendOffset(std::string& text, std::size_t offset) {
    const std::string digits = std::to_string(offset);
    text.append(digits.size() < kOffsetWidth ? kOffsetWidth - digits.size() : 0, ' ');
    text += digits;
    text += "  ";
}

}  // namespace

std::string byteName(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'0', 'x', kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
}

void ExplanationLines::add(std::size_t offset, std::size_t count, std::string_view text) {
    if (offset >= size_) return;
    // Cut to the frame's end, so a field that is longer than the received bytes shows what is
    // there.
    const std::size_t end = offset + count < size_ ? offset + count : size_;
    std::size_t at = offset;
    bool first = true;
    // Runs at least once, so a count of 0 still prints its text. Twenty bytes from offset 10 make
    // rows at 10, 18 and 26.
    do {
        appendOffset(text_, at);
        const std::size_t run = end - at < kBytesPerLine ? end - at : kBytesPerLine;
        const std::string bytes = hexText({frame_ + at, run});
        at += run;
        text_ += bytes;
        if (first) {
            // The hex text must not be longer than the column, or this unsigned difference wraps.
            text_.append(kBytesWidth - bytes.size(), ' ');
            text_ += text::printableUtf8(text);
            first = false;
        }
        while (!text_.empty() && text_.back() == ' ') text_.pop_back();
        text_ += '\n';
    } while (at < end);
}

void ExplanationLines::heading(std::string_view text) {
    text_.append(kOffsetWidth + 2 + kBytesWidth, ' ');
    text_ += text::printableUtf8(text);
    text_ += '\n';
}

}  // namespace meaning
