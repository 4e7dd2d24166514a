#pragma once

#include <string>
#include <string_view>

namespace text {

/// Converts 8-bit text to UTF-16. The 8-bit code page of Duvaro is UTF-8: every byte that does
/// not belong to a well-formed UTF-8 sequence (stray continuation bytes, overlong forms,
/// surrogates, values above U+10FFFF, sequences cut short) becomes one U+FFFD.
std::u16string ansiToUtf16(std::string_view text);

/// The code point at `index` of `text`, moving `index` past it: a surrogate pair is one code
/// point, a lone surrogate is U+FFFD. `index` must be below the text's size.
char32_t takeCodePoint(std::u16string_view text, std::size_t& index);

/// Converts UTF-16 to UTF-8. A lone surrogate becomes U+FFFD (EF BF BD).
std::string utf16ToAnsi(std::u16string_view text);

}  // namespace text
