/*
 * Checks conversion between UTF-8 bytes and UTF-16 text in both directions, with U+FFFD standing
 * in for what is invalid.
 */
#include "text/ansi_text.h"

#include <gtest/gtest.h>

namespace text {
namespace {

// Replacement goes by byte, not by sequence: the three bytes of an encoded surrogate give three
// U+FFFD. The last case states its length because a plain literal would end at the zero byte.
TEST(AnsiText, Utf8ToUtf16ReplacesEachInvalidByte) {
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"COM3:", u"COM3:"},
        {"\xe8\xa1\xa8\xe5\x9c\xb0\xe5\x9d\x80", u"\u8868\u5730\u5740"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"a\x80"
         "b",
         u"a\uFFFDb"},
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xe8\xa1", u"\uFFFD\uFFFD"},                      // cut short
        {std::string("\0x", 2), std::u16string(u"\0x", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(ansiToUtf16(c.in), c.out) << c.in;
}

TEST(AnsiText, Utf16ToUtf8ReplacesLoneSurrogates) {
    EXPECT_EQ(utf16ToAnsi(u"\u8868\u5730 \U0001F600"), "\xe8\xa1\xa8\xe5\x9c\xb0 \xf0\x9f\x98\x80");
    // The expected literal is split before "b", a hex digit that would otherwise join the \xbd
    // escape.
    EXPECT_EQ(utf16ToAnsi(std::u16string{u'a', char16_t(0xD800), u'b'}),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(utf16ToAnsi(std::u16string{char16_t(0xDC00)}), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace text
