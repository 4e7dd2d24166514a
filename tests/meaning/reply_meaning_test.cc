// Whole replies: the header by the CI and the meaning of every record, numbered as the XML
// document numbers them.
#include "meaning/reply_meaning.h"

#include <gtest/gtest.h>

#include "sim/samples.h"
#include "tests/meaning/record_summary.h"

namespace meaning {
namespace {

using mbus::test::concat;
using mbus::test::kamstrupHeader;
using mbus::test::longFrame;
using test::Bytes;
using test::describeFrame;
using test::hexBytes;
using test::kDocumentationFrame;
using test::summaries;

// The exponent is the two UTF-8 bytes of a superscript three; the text is compared byte for byte.
constexpr const char* kCubicMetre = "m\xC2\xB3";

// A whole frame with the summaries of its records, in the order of the frame.
struct ReplyCase {
    const char* name;
    Bytes frame;
    // Compared as one list, so a missing, extra or reordered record fails as well as a wrong text.
    std::vector<std::string> records;
};

// The second record of the first case shows the chain at work: DIF 0xDA has function 1, maximum,
// and storage bit 1, and DIFE 0x02 adds 2 * 2, giving storage 5; 13 01 is BCD 113, at 10^-3 m³/h.
// In mode 2 every field of several bytes is turned round, the plain-text unit too, which is why
// 'k', 'W', 'h' stand in reading order there. Fillers at the end leave the numbering alone, while
// one between records costs the next record its number. A lone 0x1F still counts as a record, with
// empty data.
TEST(ReplyMeaning, RecordsOfWholeReplies) {
    // Starts with a space because it is joined directly to the record number.
    const std::string plain = " instantaneous storage 0 tariff 0 subunit 0";
    // Storage 1 is the DIF's own storage bit, which is how a stored value differs from the current
    // one of the same quantity.
    const std::string stored = " instantaneous storage 1 tariff 0 subunit 0";
    const ReplyCase cases[] = {
        {"M-Bus documentation, variable data",
         kDocumentationFrame,
         {"#0" + plain + ": volume 12.565 " + kCubicMetre,
          "#1 maximum storage 5 tariff 0 subunit 0: volume_flow 0.113 m\xC2\xB3/h",
          "#2 instantaneous storage 0 tariff 2 subunit 1: energy 218370 Wh"}},
        // Its fixed data example: counter 1 in litres, counter 2 (code 62) the same unit,
        // historic.
        {"M-Bus documentation, fixed data",
         hexBytes("68 13 13 68 08 05 73 78 56 34 12 0A 00 E9 7E 01 00 00 00 35 01 00 00 3C 16"),
         {"#0" + plain + ": volume 0.001 " + kCubicMetre,
          "#1" + stored + ": volume 0.135 " + kCubicMetre}},
        // The simulator's heat meter: the two "Energy" records of the dialog differ in storage,
        // and 725 at 10^-1 deg C is 72.5 degrees.
        {"simulated heat meter",
         sim::findSample("heat")->reply,
         {"#0" + plain + ": energy 12345000 Wh", "#1" + plain + ": volume 123.456 " + kCubicMetre,
          "#2" + plain + ": volume_flow 0.345 m\xC2\xB3/h", "#3" + plain + ": power 1234 W",
          "#4" + plain +
              ": flow_temperature 72.5 \xC2\xB0"
              "C",
          "#5" + plain +
              ": return_temperature 42.3 \xC2\xB0"
              "C",
          "#6" + plain + ": temperature_difference 30.20 K", "#7" + plain + ": on_time 8760 h",
          "#8" + plain + ": datetime \"2026-12-22T14:30:00\"",
          "#9" + stored + ": energy 11000000 Wh", "#10" + stored + ": date \"2026-12-01\"",
          "#11" + plain + ": fabrication_number 12345678", "#12" + plain + ": error_flags 0"}},
        {"simulated water meter",
         sim::findSample("water")->reply,
         {"#0" + plain + ": volume 123.456 " + kCubicMetre,
          "#1" + stored + ": volume 120.000 " + kCubicMetre,
          "#2" + stored + ": date \"2026-11-30\"",
          "#3" + plain + ": datetime \"2026-12-22T08:15:00\"", "#4" + plain + ": custom 4660 pulse",
          "#5" + plain + ": firmware_version 5", "#6" + plain + ": error_flags 0"}},
        {"simulated electricity meter",
         sim::findSample("electricity")->reply,
         {"#0" + plain + ": energy 12345600 Wh",
          "#1 instantaneous storage 0 tariff 1 subunit 0: energy 6553600 Wh",
          "#2" + plain + ": power 2300.0 W", "#3" + plain + ": voltage 230.1 V",
          "#4" + plain + ": current 1.250 A", "#5" + plain + ": fabrication_number 567890123456"}},
        {"simulated fixed data meter",
         sim::findSample("fixed")->reply,
         {"#0" + plain + ": volume 12345 " + kCubicMetre,
          "#1" + plain + ": volume_flow 0.420 m\xC2\xB3/h"}},
        {"short header",
         longFrame({0x2A, 0x00, 0x00, 0x00, 0x04, 0x06, 0x39, 0x30, 0x00, 0x00}, 0x7A),
         {"#0" + plain + ": energy 12345000 Wh"}},
        {"no header, trailing fillers",
         longFrame({0x04, 0x13, 0x10, 0x27, 0x00, 0x00, 0x02, 0x5A, 0xD5, 0x02, 0x2F, 0x2F}, 0x78),
         {"#0" + plain + ": volume 10.000 " + kCubicMetre, "#1" + plain +
                                                               ": flow_temperature 72.5 \xC2\xB0"
                                                               "C"}},
        {"mode 2, most significant byte first",
         longFrame({0x12, 0x34, 0x56, 0x78, 0x2C, 0x2D, 0x08, 0x04, 0x2A, 0x00,
                    0x12, 0x34, 0x04, 0x06, 0x00, 0x00, 0x30, 0x39, 0x02, 0x6C,
                    0x23, 0x67, 0x02, 0x7C, 0x03, 'k',  'W',  'h',  0x30, 0x39},
                   0x76),
         {"#0" + plain + ": energy 12345000 Wh", "#1" + plain + ": date \"2019-03-07\"",
          "#2" + plain + ": custom 12345 kWh"}},
        // The document takes 03 'h' for the data of VIF 0xFC and 'W' for the next DIF, so the
        // record after the plain text has no number of its own there.
        {"plain text after VIF FC",
         longFrame(concat(kamstrupHeader,
                          {0x02, 0xFC, 0x74, 0x03, 'h', 'W', 'k', 0x39, 0x30, 0x01, 0x13, 0x05})),
         {"#0" + plain + ": custom 123.45 kWh", "#-" + plain + ": volume 0.005 " + kCubicMetre}},
        {"filler between records",
         longFrame(concat(kamstrupHeader,
                          {0x04, 0x13, 0x10, 0x27, 0x00, 0x00, 0x2F, 0x02, 0x5A, 0xD5, 0x02})),
         {"#0" + plain + ": volume 10.000 " + kCubicMetre, "#-" + plain +
                                                               ": flow_temperature 72.5 \xC2\xB0"
                                                               "C"}},
        {"more records follow",
         longFrame(concat(kamstrupHeader, {0x04, 0x13, 0x10, 0x27, 0x00, 0x00, 0x1F})),
         {"#0" + plain + ": volume 10.000 " + kCubicMetre,
          "#1: manufacturer_specific \"\" [more_records_follow]"}},
    };
    for (const auto& c : cases) {
        const Reply reply = describeFrame(c.frame);
        // Not fatal, so that the remaining cases still run; the reader's own reason is printed
        // with the name.
        EXPECT_TRUE(reply.decoded) << c.name << ": " << reply.problem;
        EXPECT_EQ(summaries(reply), c.records) << c.name;
    }
}

// Goes through the header layouts one by one. Fields that a layout does not carry must be nullopt,
// not zero or empty, so that a caller can tell "not sent" from a real 0.
TEST(ReplyMeaning, IdentificationByHeader) {
    const Reply variable = describeFrame(sim::findSample("heat")->reply);
    EXPECT_EQ(variable.layout, ReplyLayout::LongHeader);
    // Refers into the reply above, which therefore has to stay a named object for as long as the
    // checks use it.
    const Identification& meter = variable.identification;
    EXPECT_EQ(meter.primaryAddress, 1);
    EXPECT_EQ(meter.id, "06479587");
    EXPECT_EQ(meter.manufacturer, "KAM");
    EXPECT_EQ(meter.product, "Kamstrup Multical 601");
    EXPECT_EQ(meter.version, 8);
    // The medium is kept as its code; mediumName() turns such codes into names.
    EXPECT_EQ(meter.medium, 4);
    EXPECT_EQ(meter.accessNumber, 0x1A);
    EXPECT_EQ(meter.status, 0);
    EXPECT_EQ(meter.signature, 0);
    EXPECT_FALSE(variable.moreRecordsFollow);

    // The same meter data with the most significant byte first: 12 34 56 78 is the number as it
    // reads, and 2C 2D is the manufacturer code that other headers send as 2D 2C. Status 0x14 has
    // bits 2 and 4 set.
    const Reply mode2 = describeFrame(
        longFrame({0x12, 0x34, 0x56, 0x78, 0x2C, 0x2D, 0x08, 0x04, 0x2A, 0x14, 0x12, 0x34}, 0x76));
    EXPECT_EQ(mode2.layout, ReplyLayout::LongHeaderMsbFirst);
    EXPECT_EQ(mode2.identification.id, "12345678");
    EXPECT_EQ(mode2.identification.manufacturer, "KAM");
    EXPECT_EQ(mode2.identification.signature, 0x1234);
    // The flags are listed from the lowest bit up, and the layout goes along because the same bits
    // do not mean the same in a fixed structure.
    EXPECT_EQ(statusFlags(*mode2.identification.status, mode2.layout),
              (std::vector<std::string_view>{"power_low", "temporary_error"}));

    // Four bytes: access number, status, and a signature with its low byte first, so 34 12 is
    // 0x1234, where mode 2 sends 12 34.
    const Reply shortHeader = describeFrame(longFrame({0x2A, 0x03, 0x34, 0x12}, 0x7A));
    EXPECT_EQ(shortHeader.layout, ReplyLayout::ShortHeader);
    EXPECT_EQ(shortHeader.identification.id, std::nullopt);
    EXPECT_EQ(shortHeader.identification.manufacturer, std::nullopt);
    EXPECT_EQ(shortHeader.identification.accessNumber, 0x2A);
    EXPECT_EQ(shortHeader.identification.signature, 0x1234);
    // The two lowest bits are one code, not two flags: 3 gives a single name.
    EXPECT_EQ(statusFlags(3, shortHeader.layout),
              (std::vector<std::string_view>{"abnormal_condition"}));

    // CI 0x78 promises no header, so empty user data are a complete reply without records, not a
    // cut one.
    const Reply none = describeFrame(longFrame({}, 0x78));
    EXPECT_TRUE(none.decoded);
    EXPECT_EQ(none.identification.accessNumber, std::nullopt);
    EXPECT_TRUE(none.records.empty());

    const Reply fixed = describeFrame(sim::findSample("fixed")->reply);
    EXPECT_EQ(fixed.identification.id, "55667788");
    // The fixed structure has its own medium codes, hence a function apart from mediumName().
    EXPECT_EQ(fixedMediumName(*fixed.identification.medium), "water");
    // Bits 6 and 7 of a fixed structure's status code its counters; they raise no flag.
    EXPECT_EQ(statusFlags(0xE4, ReplyLayout::FixedData),
              (std::vector<std::string_view>{"power_low", "manufacturer_bit_5"}));

    // An application error is a reply that was read correctly: decoded stays true, and the error
    // code is the content.
    const Reply error = describeFrame(longFrame({0x08}, 0x70));
    EXPECT_TRUE(error.decoded);
    EXPECT_EQ(error.applicationError, 8);
    EXPECT_EQ(applicationErrorName(8), "application_busy");
    // Codes without an entry give "unknown" rather than an empty text, for errors and media alike.
    EXPECT_EQ(applicationErrorName(7), "unknown");
    EXPECT_EQ(mediumName(0x16), "cold_water");
    EXPECT_EQ(mediumName(0x11), "unknown");
}

// A reply counts as decoded only if its CI is known and its header or fixed structure is complete.
// The header cases are one byte short, 11 of 12 and 3 of 4, to test the exact limit; the fixed
// structure must match its 16 bytes. The frames themselves are well formed, so the reason has to
// come from the content.
TEST(ReplyMeaning, UnreadableRepliesSayWhy) {
    const struct {
        Bytes frame;
        const char* problem;
    } cases[] = {
        {longFrame({0x01, 0x02}, 0x51), "unknown control information 0x51"},
        {longFrame(Bytes(kamstrupHeader.begin(), kamstrupHeader.end() - 1)),
         "the user data end within the 12-byte header, after 11 bytes"},
        {longFrame({0x2A, 0x00, 0x00}, 0x7A),
         "the user data end within the 4-byte header, after 3 bytes"},
        {longFrame({0x78, 0x56, 0x34, 0x12, 0x05}, 0x73),
         "the fixed data structure has 5 bytes, not 16"},
    };
    for (const auto& c : cases) {
        const Reply reply = describeFrame(c.frame);
        // The expected reason serves as the label, since these cases have no names.
        EXPECT_FALSE(reply.decoded) << c.problem;
        // The whole wording is compared, with the byte counts in it; the explanation of a frame
        // shows the text for an unknown CI as well.
        EXPECT_EQ(reply.problem, c.problem);
    }
}

}  // namespace
}  // namespace meaning
