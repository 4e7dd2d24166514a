/*
 * Checks both directions of the byte text format: readHexBytes parses text into bytes or an error
 * sentence, and hexBytesText writes text which the reader must accept again. Success and failure
 * have separate case tables, and a round trip joins the two functions.
 */
#include "mbus/hex_bytes.h"

#include <gtest/gtest.h>

namespace mbus {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(HexBytes, ReadsCapturesAndReplyFiles) {
    struct Case {
        std::string text;
        Bytes bytes;
    } cases[] = {
        {"68 03 03 68", {0x68, 0x03, 0x03, 0x68}},
        {"6803 0368", {0x68, 0x03, 0x03, 0x68}},
        {"# a comment\n0x10,5b\tFD # more\r\n0X58 16\n", {0x10, 0x5B, 0xFD, 0x58, 0x16}},
        {"e5#no blank before the comment", {0xE5}},
        {"  \n# only a comment", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        // Starts non-empty so that a successful read has to clear an earlier error.
        std::string error = "stale";
        EXPECT_TRUE(readHexBytes(c.text, bytes, error)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(error, "") << c.text;
    }
}

TEST(HexBytes, WritesWhatItReadsBack) {
    EXPECT_EQ(hexBytesText({}), "");
    EXPECT_EQ(hexBytesText({0x68, 0x0A, 0xFF, 0x00}), "68 0A FF 00");
    Bytes every;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<unsigned char>(byte));
    Bytes read;
    std::string error;
    ASSERT_TRUE(readHexBytes(hexBytesText(every), read, error)) << error;
    EXPECT_EQ(read, every);
}

// Columns count from 1: in "68 03 3 68" six characters precede the lone 3, giving column 7. The
// line is named only for the word beyond the first line. Control characters appear as "?", and a
// long word is cut.
TEST(HexBytes, NamesTheWordThatIsNoBytesAndItsPlace) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"6", "\"6\" at column 1 is not hexadecimal bytes"},
        {"68 03 3 68", "\"3\" at column 7 is not hexadecimal bytes"},
        {"68 683", "\"683\" at column 4 is not hexadecimal bytes"},
        {"68 zz\n", "\"zz\" at column 4 is not hexadecimal bytes"},
        {"0x", "\"0x\" at column 1 is not hexadecimal bytes"},
        {"# header\n68 03\n03 6g 16", "\"6g\" at line 3, column 4 is not hexadecimal bytes"},
        {"68 \x1b[2Jxxxxxxxxxxxxxxxxxxxxxxxx",
         "\"?[2Jxxxxxxxxxxxxxxxx...\" at column 4 is not hexadecimal bytes"},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        std::string error;
        EXPECT_FALSE(readHexBytes(c.text, bytes, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace mbus
