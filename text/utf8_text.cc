/*
 * Cuts byte strings into well-formed UTF-8 sequences to make text fit for a terminal and to
 * measure its columns. utf8SequenceLength sets the step for both public loops, which move one byte
 * where it returns 0, so they agree on what counts as one character. The helpers above it index
 * the sequence without checking bounds and therefore need a nonzero length from it first.
 */
#include "text/utf8_text.h"

namespace text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// C1 control characters are U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
bool isControl(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 1) return byte < 0x20 || byte == 0x7F;
    // A well-formed second byte is at least 0x80, so only the upper bound needs a test.
    return length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// The East Asian wide characters (CJK, Hangul, fullwidth forms), which a terminal shows two
// columns wide.
bool isWide(char32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t codePoint(std::string_view text, std::size_t at, std::size_t length) {
    // Indexed by sequence length, the mask strips the length marker from the lead byte. E2 82 AC
    // keeps 2 from its lead, then becomes 0x82 and finally 0x20AC.
    static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[at]) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i)
        code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return code;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 are excluded because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong forms
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 80 to F0 8F would encode values below U+10000, which have shorter forms.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Must precede the reads of the following bytes, which would otherwise go past the end.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

std::string printableUtf8(std::string_view text) {
    std::string out;
    // Only a starting size: a replaced byte grows to three.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0 || isControl(text, at, length)) {
            out += kReplacement;
            // A two-byte control such as C2 9B is skipped whole and gives one U+FFFD, not two.
            at += length == 0 ? 1 : length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::size_t printableWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        // Malformed bytes and controls count as one column, matching the single U+FFFD that
        // printableUtf8 puts there. The length is tested first because codePoint needs a valid
        // sequence.
        width += length != 0 && isWide(codePoint(text, at, length)) ? 2 : 1;
        at += length == 0 ? 1 : length;
    }
    return width;
}

}  // namespace text
