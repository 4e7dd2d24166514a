/*
 * Converts between UTF-8 and UTF-16 without ever failing: what is malformed on either side becomes
 * U+FFFD. Towards UTF-16, a strict decoder reports the length of a sequence, or 0 for a byte to be
 * replaced, and the loop advances accordingly. Towards UTF-8, code points are first joined from
 * surrogate pairs and then written as one to four bytes.
 */
#include "text/ansi_text.h"

namespace text {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

/// Decodes one well-formed sequence at `p`; returns its length, or 0 when the lead byte does
/// not start one (the caller then replaces that single byte).
std::size_t decodeSequence(const unsigned char* p, std::size_t left, char32_t& cp) {
    // Read before left is looked at, so at least one byte must remain; the loop in ansiToUtf16
    // sees to that.
    unsigned char lead = p[0];
    std::size_t size;
    // The smallest value that needs this many bytes; anything below it is an overlong form.
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < size) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if (!isContinuation(p[i])) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // E0 80 AF yields 0x2F, below 0x800, and F4 90 80 80 yields 0x110000; both are refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return size;
}

}  // namespace

std::u16string ansiToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence gives more units than it has bytes.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t size = decodeSequence(bytes + i, text.size() - i, cp);
        if (size == 0) {
            out.push_back(kReplacement);
            // The bytes after a bad lead get their own chance: E2 82 41 becomes two U+FFFD and
            // then 'A'.
            ++i;
        } else {
            appendCodePoint(out, cp);
            i += size;
        }
    }
    return out;
}

char32_t takeCodePoint(std::u16string_view text, std::size_t& index) {
    char32_t cp = text[index++];
    if (cp >= 0xD800 && cp <= 0xDBFF && index < text.size() && text[index] >= 0xDC00 &&
        text[index] <= 0xDFFF) {
        // The second unit is consumed only here, so a character after a lone high surrogate is
        // kept.
        return 0x10000 + ((cp - 0xD800) << 10) + (text[index++] - 0xDC00);
    }
    return cp >= 0xD800 && cp <= 0xDFFF ? kReplacement : cp;
}

std::string utf16ToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = takeCodePoint(text, i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace text
