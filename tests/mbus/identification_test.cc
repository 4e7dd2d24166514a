/*
 * Checks the lookups that turn identification bytes into display text: manufacturer and product,
 * medium for both header kinds, and application errors. Each test walks a table of raw codes and
 * compares C strings. The cases mix known codes with unknown ones and null pointers, so they fix
 * the fallback texts too.
 */
#include "mbus/identification.h"

#include <gtest/gtest.h>

namespace mbus {
namespace {

// Fills only the fields the name lookups are tested with; the rest stay zero.
VariableDataHeader header(std::uint8_t low, std::uint8_t high, std::uint8_t version,
                          std::uint8_t medium = 0x04) {
    VariableDataHeader h{};
    h.manufacturer[0] = low;
    h.manufacturer[1] = high;
    h.version = version;
    h.medium = medium;
    return h;
}

// The two manufacturer bytes form a low-byte-first number holding three 5-bit letters, each offset
// by 64: 0x2D, 0x2C is 0x2C2D, which splits into 11, 1, 13 and gives "KAM". Zero therefore yields
// "@@@". The product can depend on the medium as well as the version, as the EFE rows show.
TEST(Identification, NamesManufacturerAndProduct) {
    const struct {
        VariableDataHeader header;
        const char* manufacturer;
        const char* product;
    } cases[] = {
        {header(0x2D, 0x2C, 0x08), "KAM", "Kamstrup Multical 601"},
        {header(0xA7, 0x32, 0x04), "LUG", "Landis & Gyr Ultraheat UH50"},
        {header(0xC5, 0x14, 0x00, 0x06), "EFE", "Engelmann WaterStar"},
        {header(0xC5, 0x14, 0x00, 0x04), "EFE", "Engelmann SensoStar 2"},
        {header(0xC5, 0x14, 0x01, 0x06), "EFE", "Engelmann SensoStar 2C"},
        {header(0x4D, 0x6A, 0x81), "ZRM", "Minol Minocal C2"},
        {header(0x65, 0x32, 0x99), "LSE", "Siemens WFH21"},
        {header(0x18, 0x4E, 0x31), "SPX", "Sensus PolluTherm"},
        {header(0x18, 0x4E, 0x34), "SPX", "Sensus PolluTherm"},
        {header(0x77, 0x04, 20), "ACW", "Itron CYBLE M-Bus 1.4"},
        {header(0x77, 0x04, 12), "ACW", ""},
        {header(0x00, 0x00, 0x00), "@@@", ""},
        {header(0xFF, 0xFF, 0x00),
         "_"
         "__",
         ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(manufacturerText(c.header.manufacturer[0], c.header.manufacturer[1]),
                     c.manufacturer);
        EXPECT_STREQ(productName(&c.header), c.product) << c.manufacturer;
    }
    EXPECT_STREQ(productName(nullptr), "");
}

TEST(Identification, NamesMedia) {
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {
        {0x00, "Other"},      {0x04, "Heat: Outlet"},          {0x0D, "Heat / Cooling load meter"},
        {0x10, "Reserved"},   {0x11, "Unknown medium (0x11)"}, {0x15, "Unknown medium (0x15)"},
        {0x16, "Cold water"}, {0x19, "A/D Converter"},         {0x1A, "Unknown medium (0x1a)"},
        {0x20, "Reserved"},   {0x80, "Unknown medium (0x80)"}};
    for (const auto& c : cases) EXPECT_STREQ(mediumText(c.code), c.text);
}

// The medium is split over the top two bits of both unit bytes, so their order matters: 0x45 with
// 0x05 is Oil, swapped it is Heat.
TEST(Identification, NamesFixedMedia) {
    const struct {
        std::uint8_t mediumUnit1;
        std::uint8_t mediumUnit2;
        const char* text;
    } cases[] = {{0x45, 0x05, "Oil"},
                 {0x05, 0x45, "Heat"},
                 {0xC0, 0xC0, "Reserved"},
                 {0x80, 0x80, "Gas Mode 2"},
                 {0x3F, 0x3F, "Other"}};
    for (const auto& c : cases) {
        FixedDataBlock fixed{};
        fixed.mediumUnit1 = c.mediumUnit1;
        fixed.mediumUnit2 = c.mediumUnit2;
        EXPECT_STREQ(fixedMediumText(&fixed), c.text);
    }
    // Null gives null here, whereas productName gives an empty string.
    EXPECT_EQ(fixedMediumText(nullptr), nullptr);
}

// Unknown codes print in upper-case hex here but in lower case for media. The \xC2\xB4 bytes are
// the UTF-8 form of an acute accent.
TEST(Identification, NamesApplicationErrors) {
    const struct {
        std::int32_t code;
        const char* text;
    } cases[] = {{0, "Unspecified error"},          {5, "More than 10 DIFE\xC2\xB4s"},
                 {6, "More than 10 VIFE\xC2\xB4s"}, {9, "Too many readouts"},
                 {0x0A, "Unknown error (0x0A)"},    {0xFF, "Unknown error (0xFF)"}};
    for (const auto& c : cases) EXPECT_STREQ(applicationErrorText(c.code), c.text);
}

}  // namespace
}  // namespace mbus
