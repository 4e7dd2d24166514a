/*
 * Checks the cleaned text and its column width together, from one table of inputs, so that a
 * replacement made in the text is also counted in the width.
 */
#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableUtf8, ControlsAndBrokenBytesBecomeReplacementCharacters) {
    const struct {
        std::string text;
        std::string printable;
        // Terminal columns, not bytes or characters: "m³/h" is five bytes but 4 wide, fullwidth A
        // plus a halfwidth mark is 2 + 1 = 3, and each replacement character counts 1.
        std::size_t width;
    } cases[] = {
        {"m\xC2\xB3/h", "m\xC2\xB3/h", 4},
        {"\x1B[2J", "\xEF\xBF\xBD[2J", 4},
        {"a\nb\x7F",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD",
         4},
        {"\xC2\x85", "\xEF\xBF\xBD", 1},  // C1 "next line"
        {"\xB0"
         "C",
         "\xEF\xBF\xBD"
         "C",
         2},
        {"\xE6\xB0\xB4", "\xE6\xB0\xB4", 2},  // a CJK character fills two columns
        {"\xEF\xBC\xA1\xEF\xBD\xA1", "\xEF\xBC\xA1\xEF\xBD\xA1", 3},  // fullwidth A, halfwidth 。
        {"\xF0\xA0\x80\x80", "\xF0\xA0\x80\x80", 2},                  // U+20000, beyond the BMP
        {"cut\xE6\xB0", "cut\xEF\xBF\xBD\xEF\xBF\xBD", 5},
        {std::string("\0", 1), "\xEF\xBF\xBD", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::printableUtf8(c.text), c.printable) << c.text;
        EXPECT_EQ(text::printableWidth(c.text), c.width) << c.text;
    }
}

}  // namespace
