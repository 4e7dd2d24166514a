#pragma once

#include <cstdint>
#include <string>

namespace xml {

/// Appends `codePoint` as UTF-16: one unit below 0x10000 (taken as unsigned), else a
/// surrogate pair. Values beyond U+10FFFF or negative give a pair of masked bits rather
/// than a failure, so a decoded reference never drops out of the text.
void appendUtf16(std::int32_t codePoint, std::u16string& out);

/// Copy of `text[0, length)` (up to the NUL when `length` is -1) with character references
/// decoded: the HTML 4.01 names plus apos, `&#n;` and `&#xh;`. A reference is at most nine
/// units between '&' and ';'; one that is unknown, too long, unterminated, holds a unit of
/// 0x80 or above, or has the value 0 is left as written.
std::u16string decodeReferences(const char16_t* text, std::int64_t length);

/// Copy of `text` with '&', '<', '>' escaped; in attribute mode also '"' and '\''.
std::u16string escapeText(const std::u16string& text, bool attributeMode);

}  // namespace xml
