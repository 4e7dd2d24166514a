#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

/// The length of the well-formed UTF-8 sequence that starts at `at` of `text` (1 for ASCII), or
/// 0 where none does: a stray continuation byte, an overlong form, a surrogate, a value above
/// U+10FFFF or a sequence cut short. `at` must be below the text's size.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

/// `text` for a terminal: bytes outside well-formed UTF-8 and the control characters (C0, DEL,
/// C1) become U+FFFD, so that a meter's text can neither drive the terminal nor break a line.
std::string printableUtf8(std::string_view text);

/// The columns `printableUtf8(text)` takes on a terminal: one per character, two for an East
/// Asian wide one (CJK, Hangul, fullwidth forms).
std::size_t printableWidth(std::string_view text);

}  // namespace text
