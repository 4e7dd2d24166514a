/*
 * Turns character references in UTF-16 text into the units they stand for and, the other way,
 * escapes markup characters. Decoding copies the text up to each '&', takes the name between it
 * and a nearby ';', resolves that by table or as a number, and appends the result as UTF-16. A
 * value of 0 means no usable reference on either path, and the '&' then comes out as plain text.
 * Escaping is a separate pass that shares no state with decoding.
 */
#include "xml/references.h"

#include <limits>
#include <string_view>

#include "xml/entity_table.h"

namespace xml {
namespace {

bool isCSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

int digitValue(char16_t unit, int base) {
    // 36 is above every digit, so the one comparison at the end rejects both non-digits and digits
    // too large for the base: 'g' is 16, which base 16 refuses.
    int value = 36;
    if (unit >= u'0' && unit <= u'9') value = unit - u'0';
    if (unit >= u'a' && unit <= u'z') value = unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'Z') value = unit - u'A' + 10;
    return value < base ? value : -1;
}

// Like strtol: leading white space and a sign, then digits of the base up to the first other
// unit; values beyond the 32-bit signed range saturate.
std::int32_t parseNumber(std::u16string_view digits, int base) {
    std::size_t at = 0;
    while (at < digits.size() && isCSpace(digits[at])) ++at;
    bool negative = false;
    if (at < digits.size() && (digits[at] == u'+' || digits[at] == u'-')) {
        negative = digits[at] == u'-';
        ++at;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; at < digits.size(); ++at) {
        const int digit = digitValue(digits[at], base);
        if (digit < 0) break;
        value = value * base + digit;
        // Holding the value at 2^31 also keeps the next multiplication well within 64 bits,
        // however many digits follow.
        if (value > kLimit + 1) value = kLimit + 1;  // enough to saturate either sign
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > kLimit ? kLimit : value);
}

std::int32_t referenceValue(std::u16string_view name) {
    // Reads the first unit unchecked, so the name must not be empty; decodeReferences() sees to
    // that.
    if (name[0] != u'#') return EntityTable::lookup(name);
    if (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) {
        return parseNumber(name.substr(2), 16);
    }
    return parseNumber(name.substr(1), 10);
}

}  // namespace

void appendUtf16(std::int32_t codePoint, std::u16string& out) {
    const auto value = static_cast<std::uint32_t>(codePoint);
    if (value < 0x10000) {
        out.push_back(static_cast<char16_t>(value));
        return;
    }
    // For 0x1F600 the difference 0xF600 gives 0xD83D, then 0xDE00. The second unit needs no
    // subtraction because the ten low bits of 0x10000 are clear.
    out.push_back(static_cast<char16_t>(0xD800 | (((value - 0x10000) >> 10) & 0x3FF)));
    out.push_back(static_cast<char16_t>(0xDC00 | (value & 0x3FF)));
}

std::u16string decodeReferences(const char16_t* text, std::int64_t length) {
    if (text == nullptr) return {};
    if (length < 0) length = std::char_traits<char16_t>::length(text);
    const auto size = static_cast<std::size_t>(length);
    std::u16string out;
    // A reference takes at least three units and yields at most two, so the result never outgrows
    // this.
    out.reserve(size);
    constexpr std::size_t kLongestName = 9;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t amp = std::u16string_view(text + at, size - at).find(u'&');
        if (amp == std::u16string_view::npos) {
            out.append(text + at, size - at);
            break;
        }
        out.append(text + at, amp);
        at += amp;
        // at is on '&': look for ';' within the next kLongestName + 1 units.
        std::size_t end = at + 1;
        const std::size_t limit = std::min(size, at + 1 + kLongestName + 1);
        while (end < limit && text[end] != u';' && text[end] < 0x80) ++end;
        std::int32_t value = 0;
        if (end < limit && text[end] == u';' && end > at + 1) {
            value = referenceValue(std::u16string_view(text + at + 1, end - at - 1));
        }
        if (value == 0) {
            out.push_back(u'&');
            // Only the '&' is consumed, so a reference that starts inside the rejected stretch is
            // still decoded.
            ++at;
            continue;
        }
        appendUtf16(value, out);
        at = end + 1;
    }
    return out;
}

std::u16string escapeText(const std::u16string& text, bool attributeMode) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 10 + 7);
    // Each source unit is visited once, so the '&' of an inserted reference is not escaped again.
    for (const char16_t unit : text) {
        switch (unit) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                if (attributeMode)
                    out += u"&quot;";
                else
                    out += unit;
                break;
            case u'\'':
                if (attributeMode)
                    out += u"&apos;";
                else
                    out += unit;
                break;
            default:
                out += unit;
        }
    }
    return out;
}

}  // namespace xml
