/*
 * Pins the text and byte forms of bus addresses, and the link frames built from them, to exact
 * values. A text is parsed into an address, which is then formatted, laid out in wire order,
 * compared with a mask or placed in a selection frame. A part that is not given reads as F digits,
 * and the same value serves as the wildcard in masks.
 */
#include <gtest/gtest.h>

#include "bus/link_frames.h"
#include "bus/secondary_address.h"

namespace bus {
namespace {

TEST(SecondaryAddress, FormatsAndParsesInWireOrder) {
    SecondaryAddress kam;
    ASSERT_TRUE(parseSecondaryAddress("064795872D2C0804", kam));
    // The manufacturer stands low byte first in the text, so "2D2C" is 0x2C2D. Its letters are
    // five bits each: 11, 1 and 13 for K, A and M.
    EXPECT_EQ(kam.manufacturer, 0x2C2D);
    EXPECT_EQ(manufacturerLetters(kam.manufacturer), "KAM");
    EXPECT_EQ(kam.version, 8);
    EXPECT_EQ(kam.medium, 4);
    EXPECT_EQ(identificationText(kam), "06479587");
    // The identification is sent lowest byte first, so 06479587 travels as 87 95 47 06, while the
    // text keeps the digits in reading order.
    EXPECT_EQ(wireBytes(kam),
              (std::array<std::uint8_t, 8>{0x87, 0x95, 0x47, 0x06, 0x2D, 0x2C, 0x08, 0x04}));
    EXPECT_EQ(addressFromWire(wireBytes(kam).data()), kam);
    EXPECT_EQ(formatSecondaryAddress(kam), "064795872D2C0804");

    SecondaryAddress low;
    ASSERT_TRUE(parseIdentification("00000042", low));
    // Giving only the number leaves manufacturer, version and medium as wildcards, hence the eight
    // F digits.
    EXPECT_EQ(formatSecondaryAddress(low), "00000042FFFFFFFF") << "leading zeros stay";
    EXPECT_EQ(formatSecondaryAddress(SecondaryAddress{}), "FFFFFFFFFFFFFFFF");

    SecondaryAddress mask;
    ASSERT_TRUE(parseSecondaryAddress("1f34aBcDffff07ff", mask));
    EXPECT_EQ(formatSecondaryAddress(mask), "1F34ABCDFFFF07FF");

    // Besides a wrong length and the non-hex G, a manufacturer with only one byte set to FF is
    // refused: that part is either whole or a wildcard.
    for (const char* bad : {"064795872D2C080", "064795872D2C08041", "0647958G2D2C0804",
                            "06479587FF2C0804", "064795872DFF0804"})
        EXPECT_FALSE(parseSecondaryAddress(bad, mask)) << bad;
    for (const char* bad : {"0647958", "064795870", "0647958A"})
        EXPECT_FALSE(parseIdentification(bad, mask)) << bad;
}

TEST(SecondaryAddress, MasksFitByTheirFixedParts) {
    SecondaryAddress kam, mask;
    ASSERT_TRUE(parseSecondaryAddress("064795872D2C0804", kam));
    // An F digit fits whatever stands in its place and other digits must be equal, so 0FFFFFFF
    // fits 06479587 and 1FFFFFFF does not.
    struct Case {
        const char* mask;
        bool fits;
    } cases[] = {
        {"FFFFFFFFFFFFFFFF", true},  {"0FFFFFFFFFFFFFFF", true},  {"1FFFFFFFFFFFFFFF", false},
        {"06479587FFFFFFFF", true},  {"06479588FFFFFFFF", false}, {"FFFFFFFF2D2CFFFF", true},
        {"FFFFFFFF2D2DFFFF", false}, {"FFFFFFFFFFFF08FF", true},  {"FFFFFFFFFFFFFF05", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(parseSecondaryAddress(c.mask, mask)) << c.mask;
        EXPECT_EQ(fitsMask(kam, mask), c.fits) << c.mask;
    }
    EXPECT_TRUE(isWholeAddress(kam));
    // mask still holds the last case, which fixes only the medium, so it is not a whole address.
    EXPECT_FALSE(isWholeAddress(mask));
}

TEST(Manufacturer, LettersAndCodes) {
    std::uint16_t code = 0;
    ASSERT_TRUE(manufacturerCode("ELS", code));
    // E, L and S are 5, 12 and 19, so the code is 5 * 1024 + 12 * 32 + 19 = 5523, which is 0x1593.
    EXPECT_EQ(code, 0x1593);
    ASSERT_TRUE(manufacturerCode("kam", code));
    EXPECT_EQ(code, 0x2C2D);
    // '@' comes just before 'A' in ASCII and would count as letter zero, so a check of the range
    // alone could let it through.
    for (const char* bad : {"KA", "KAMS", "K4M", "K@M"}) EXPECT_FALSE(manufacturerCode(bad, code));
    for (std::uint16_t known : knownManufacturers()) {
        ASSERT_TRUE(manufacturerCode(manufacturerLetters(known), code));
        EXPECT_EQ(code, known) << "every tried maker is a whole code of three letters";
    }
}

TEST(LinkFrames, ExactBytes) {
    SecondaryAddress heat;
    ASSERT_TRUE(parseIdentification("06479587", heat));
    SecondaryAddress kam;
    ASSERT_TRUE(parseSecondaryAddress("064795872D2C0804", kam));
    // The checksum is the low byte of the sum from the control byte on: 0x5B + 0xFD = 0x158 gives
    // 0x58. A set FCB adds 0x20 to the control byte, turning 0x53 into 0x73. The length 0x0B
    // counts control, address, 0x52 and the eight address bytes.
    struct Case {
        const char* what;
        Bytes frame;
        Bytes expected;
    } cases[] = {
        {"SND_NKE to 5", sndNke(5), {0x10, 0x40, 0x05, 0x45, 0x16}},
        {"SND_NKE to 253", sndNke(kSelectedAddress), {0x10, 0x40, 0xFD, 0x3D, 0x16}},
        {"REQ_UD2 FCB clear", reqUd2(kSelectedAddress, false), {0x10, 0x5B, 0xFD, 0x58, 0x16}},
        {"REQ_UD2 FCB set", reqUd2(250, true), {0x10, 0x7B, 0xFA, 0x75, 0x16}},
        {"the dialog's selection",
         selectionFrame(heat),
         {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0x87, 0x95, 0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF,
          0x07, 0x16}},
        {"a whole address, FCB set",
         selectionFrame(kam, true),
         {0x68, 0x0B, 0x0B, 0x68, 0x73, 0xFD, 0x52, 0x87, 0x95, 0x47, 0x06, 0x2D, 0x2C, 0x08, 0x04,
          0x90, 0x16}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.frame, c.expected) << c.what;
    EXPECT_TRUE(isPrimaryAddress(0));
    EXPECT_TRUE(isPrimaryAddress(250));
    EXPECT_FALSE(isPrimaryAddress(251));
    EXPECT_FALSE(isPrimaryAddress(-1));
}

}  // namespace
}  // namespace bus
