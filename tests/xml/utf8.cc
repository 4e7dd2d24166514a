/*
 * Decodes UTF-8 by the lead byte alone, without checking the bytes that follow it, and leaves
 * surrogate pairs to appendUtf16.
 */
#include "utf8.h"

#include "xml/references.h"

namespace xml::testing {

std::u16string utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t code = lead;
        if (lead >= 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            extra = -1;
        }
        // Only one byte is given up, so decoding resumes at the very next one.
        if (extra < 0 || i + extra >= bytes.size()) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // E2 82 AC: 0x2, then 0x82, then 0x20AC.
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (bytes[i + k] & 0x3F);
        appendUtf16(static_cast<std::int32_t>(code), out);
        i += 1 + extra;
    }
    return out;
}

}  // namespace xml::testing
