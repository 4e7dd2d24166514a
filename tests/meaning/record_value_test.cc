// The value rules by data coding and VIF, one record at a time (CI 0x78 replies, no header).
#include <gtest/gtest.h>

#include "tests/meaning/record_summary.h"

namespace meaning {
namespace {

using test::Bytes;
using test::recordSummaries;

// One row of a table: a single record's bytes from the DIF to the last data byte, and the line
// that summary() has to give for it.
struct RecordCase {
    // Shown with a failure, as the rows share one loop and one source line.
    const char* name;
    Bytes record;
    // Either the part after the placement, for a record that is instantaneous with storage, tariff
    // and subunit 0, or the whole line starting with "#". The second form is needed for another
    // placement, and for manufacturer data, which have none.
    const char* meaning;
};

constexpr const char* kPlain = "instantaneous storage 0 tariff 0 subunit 0";

// Completes a short expectation with record number 0, which fits because each frame holds one
// record.
std::string plain(const std::string& rest) { return std::string("#0 ") + kPlain + ": " + rest; }

// Takes a half-open range, so tables of different lengths share it. A wrong record count ends this
// function at once and leaves the later rows of the table unchecked; a wrong text is noted and the
// loop goes on.
void expectMeanings(const RecordCase* first, const RecordCase* last) {
    for (const RecordCase* c = first; c != last; ++c) {
        const std::vector<std::string> lines = recordSummaries(c->record);
        // Must be fatal, because the next statement reads lines[0]. It also catches a record whose
        // length is misjudged, so that left-over bytes are read as a second record.
        ASSERT_EQ(lines.size(), 1u) << c->name;
        EXPECT_EQ(lines[0], c->meaning[0] == '#' ? std::string(c->meaning) : plain(c->meaning))
            << c->name;
    }
}

// BCD and integers arrive least significant byte first, and the exponent of the VIF is applied
// without dropping zeros: 0C FE is 0xFE0C, -500, and at 10^-1 reads -50.0. An F in the top BCD
// digit is a minus sign, so 50 F2 is -250 and reads -25.0, but a digit A or all F gives null with
// the unit kept. Error flags are a bit pattern and stay unsigned: 0x8000 is 32768. The degree sign
// and its letter stand in separate literals because C and F would otherwise be read as part of the
// hexadecimal escape.
TEST(RecordValue, NumbersByTheirCoding) {
    const RecordCase cases[] = {
        {"BCD", {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12}, "volume 12345.678 m\xC2\xB3"},
        {"BCD with F for a minus sign",
         {0x0A, 0x5A, 0x50, 0xF2},
         "flow_temperature -25.0 \xC2\xB0"
         "C"},
        {"BCD digit A",
         {0x0A, 0x5A, 0x3A, 0x01},
         "flow_temperature null \xC2\xB0"
         "C"},
        {"BCD all F", {0x0B, 0x13, 0xFF, 0xFF, 0xFF}, "volume null m\xC2\xB3"},
        {"12-digit BCD",
         {0x0E, 0x03, 0x56, 0x34, 0x12, 0x90, 0x78, 0x56},
         "energy 567890123456 Wh"},
        {"16-bit signed",
         {0x02, 0x5A, 0x0C, 0xFE},
         "flow_temperature -50.0 \xC2\xB0"
         "C"},
        {"24-bit", {0x03, 0x13, 0xFF, 0xFF, 0x7F}, "volume 8388.607 m\xC2\xB3"},
        {"48-bit negative",
         {0x06, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80},
         "energy -140737488355327000 Wh"},
        {"64-bit", {0x07, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "energy -1 Wh"},
        {"real",
         {0x05, 0x5B, 0x00, 0x00, 0x48, 0x41},
         "flow_temperature 12.5 \xC2\xB0"
         "C"},
        {"real scaled", {0x05, 0x2E, 0x00, 0x00, 0x48, 0x41}, "power 12500 W"},
        {"real NaN", {0x05, 0x2B, 0x00, 0x00, 0xC0, 0x7F}, "power null W"},
        {"no data", {0x00, 0x13}, "volume null m\xC2\xB3"},
        {"selection for readout", {0x08, 0x13}, "volume null m\xC2\xB3"},
        {"error flags unsigned", {0x02, 0xFD, 0x17, 0x00, 0x80}, "error_flags 32768"},
        {"manufacturer letters", {0x02, 0xFD, 0x0A, 0x2D, 0x2C}, "manufacturer \"KAM\""},
        {"durations unscaled", {0x04, 0x22, 0x38, 0x22, 0x00, 0x00}, "on_time 8760 h"},
        {"voltage", {0x02, 0xFD, 0x48, 0xFD, 0x08}, "voltage 230.1 V"},
        {"current", {0x02, 0xFD, 0x59, 0xE2, 0x04}, "current 1.250 A"},
        {"Fahrenheit",
         {0x02, 0xFB, 0x5A, 0xD5, 0x02},
         "flow_temperature 72.5 \xC2\xB0"
         "F"},
        {"megawatt hours", {0x02, 0xFB, 0x00, 0x0C, 0x00}, "energy 1200000 Wh"},
    };
    expectMeanings(std::begin(cases), std::end(cases));
}

// The width of the data picks the layout: two bytes a date, three a time, four or six both. In 67
// 23 the low five bits of the first byte are the day, 7, and the low four of the second the month,
// 3; the year is 2 * 8 + 3 = 19, from the upper four bits of the second byte and the upper three
// of the first. Impossible dates, a minute of 61 and a set invalid bit (0x9E is minute 30 with bit
// 7) give null. BCD coding gives null even for bytes that are a valid date as an integer.
TEST(RecordValue, DatesAsIsoTextOrNull) {
    const RecordCase cases[] = {
        {"type G", {0x02, 0x6C, 0x67, 0x23}, "date \"2019-03-07\""},
        {"type G leap day", {0x02, 0x6C, 0x9D, 0x22}, "date \"2020-02-29\""},
        {"type G 30 February", {0x02, 0x6C, 0x7E, 0x22}, "date null"},
        {"type G month 13", {0x02, 0x6C, 0x67, 0x2D}, "date null"},
        {"type G month 0", {0x02, 0x6C, 0x67, 0x20}, "date null"},
        {"type G day 0", {0x02, 0x6C, 0x60, 0x23}, "date null"},
        {"type G unset", {0x02, 0x6C, 0xFF, 0xFF}, "date null"},
        {"type F", {0x04, 0x6D, 0x1E, 0x0E, 0x67, 0x23}, "datetime \"2019-03-07T14:30:00\""},
        {"type F invalid", {0x04, 0x6D, 0x9E, 0x0E, 0x67, 0x23}, "datetime null"},
        {"type F minute 61", {0x04, 0x6D, 0x3D, 0x0E, 0x67, 0x23}, "datetime null"},
        {"type I",
         {0x06, 0x6D, 0x2D, 0x1E, 0x0E, 0x67, 0x23, 0x0A},
         "datetime \"2019-03-07T14:30:45\""},
        {"type I invalid", {0x06, 0x6D, 0x2D, 0x9E, 0x0E, 0x67, 0x23, 0x0A}, "datetime null"},
        {"type J", {0x03, 0x6D, 0x2D, 0x1E, 0x0E}, "datetime \"14:30:45\""},
        {"BCD coded date", {0x0C, 0x6D, 0x1E, 0x0E, 0x67, 0x23}, "datetime null"},
        {"tariff start",
         {0x04, 0xFD, 0x30, 0x00, 0x06, 0x61, 0x2C},
         "tariff_start \"2019-12-01T06:00:00\""},
    };
    expectMeanings(std::begin(cases), std::end(cases));
}

// The LVAR before the data tells both kind and length. 0x05 is five characters, sent last one
// first. In the other rows the high digit is the kind and the low digit the number of bytes: C2
// and D2 are two bytes of positive and negative BCD, E2 two bytes of signed binary, F8 an
// eight-byte real. A real of three bytes has no format, so F3 gives null.
TEST(RecordValue, VariableLengthByLvar) {
    const RecordCase cases[] = {
        {"text", {0x0D, 0xFD, 0x11, 0x05, 'r', 'e', 't', 'e', 'm'}, "customer \"meter\""},
        {"positive BCD", {0x0D, 0x13, 0xC2, 0x34, 0x12}, "volume 1.234 m\xC2\xB3"},
        {"negative BCD", {0x0D, 0x13, 0xD2, 0x34, 0x12}, "volume -1.234 m\xC2\xB3"},
        {"binary", {0x0D, 0x13, 0xE2, 0xFF, 0xFF}, "volume -0.001 m\xC2\xB3"},
        {"double",
         {0x0D, 0x5B, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x35, 0x40},
         "flow_temperature 21.5 \xC2\xB0"
         "C"},
        {"real of 3 bytes",
         {0x0D, 0x5B, 0xF3, 0x00, 0x00, 0x00},
         "flow_temperature null \xC2\xB0"
         "C"},
    };
    expectMeanings(std::begin(cases), std::end(cases));
}

// Bits 4 and 5 of the DIF choose the function and bit 6 is the lowest storage bit. Each DIFE then
// adds four storage bits, two tariff bits and one subunit bit above those already read. DIFE 0x7A
// after DIF 0x81 gives storage 10 * 2 + 0 = 20, tariff 3 and subunit 1. Ten DIFEs full of storage
// bits make 41 ones, 2^41 - 1, which needs more than 32 bits. In the last row 0x13 is no longer a
// VIF but the first data byte: 13 01 is 275, at 10^-6 m³.
TEST(RecordValue, FunctionStorageTariffAndSubunitChain) {
    const RecordCase cases[] = {
        {"maximum",
         {0x14, 0x13, 0x01, 0x00, 0x00, 0x00},
         "#0 maximum storage 0 tariff 0 subunit 0: volume 0.001 m\xC2\xB3"},
        {"minimum",
         {0x21, 0x13, 0x01},
         "#0 minimum storage 0 tariff 0 subunit 0: volume 0.001 m\xC2\xB3"},
        {"error state",
         {0x31, 0x13, 0x01},
         "#0 error storage 0 tariff 0 subunit 0: volume 0.001 m\xC2\xB3"},
        {"storage bit of the DIF",
         {0x41, 0x13, 0x01},
         "#0 instantaneous storage 1 tariff 0 subunit 0: volume 0.001 m\xC2\xB3"},
        // DIFE 0x80 adds nothing and goes on; DIFE 0x40 sets the subunit's second bit.
        {"two DIFEs",
         {0xC1, 0x80, 0x40, 0x13, 0x01},
         "#0 instantaneous storage 1 tariff 0 subunit 2: volume 0.001 m\xC2\xB3"},
        {"DIFE fields",
         {0x81, 0x7A, 0x13, 0x01},
         "#0 instantaneous storage 20 tariff 3 subunit 1: volume 0.001 m\xC2\xB3"},
        {"ten DIFEs",
         {0xC1, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x8F, 0x0F, 0x13, 0x01},
         "#0 instantaneous storage 2199023255551 tariff 0 subunit 0: volume 0.001 m\xC2\xB3"},
        // The eleventh DIFE (0x10) is taken for the VIF.
        {"eleven DIFEs",
         {0x84, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x10, 0x13, 0x01, 0x00,
          0x00},
         "#0 instantaneous storage 0 tariff 349525 subunit 0: volume 0.000275 m\xC2\xB3 "
         "[too_many_difes]"},
    };
    expectMeanings(std::begin(cases), std::end(cases));
}

// A factor changes the exponent: 0x74 is 10^-2, so 12345 kWh becomes 123450 Wh. An offset counts
// in the unit of the VIF: 0x79 adds 0.01 kWh, hence the 10 Wh in 12345010. Limit VIFEs can replace
// what the value means, so a power record may carry a date, a bare count or hours. After a
// manufacturer-specific VIFE the data are shown as bytes in the order sent. The tenth 0xA2 still
// announces another VIFE, but reading stops there and 0x05 is the data, 5 kWh.
TEST(RecordValue, CombinableVifesApplyOrName) {
    const RecordCase cases[] = {
        {"factor", {0x04, 0x86, 0x74, 0x39, 0x30, 0x00, 0x00}, "energy 123450 Wh"},
        {"factor 10^3", {0x04, 0x86, 0x7D, 0x39, 0x30, 0x00, 0x00}, "energy 12345000000 Wh"},
        {"offset in the VIF's unit",
         {0x04, 0x86, 0x79, 0x39, 0x30, 0x00, 0x00},
         "energy 12345010 Wh"},
        {"named in order",
         {0x04, 0x86, 0xBB, 0x22, 0x39, 0x30, 0x00, 0x00},
         "energy 12345000 Wh [accumulation_of_positive_contributions, per_hour]"},
        {"limit", {0x02, 0xAB, 0x48, 0xD2, 0x04}, "power 1234 W [upper_limit]"},
        {"date of a limit exceed",
         {0x04, 0xAB, 0x4A, 0x1E, 0x0E, 0x67, 0x23},
         "power \"2019-03-07T14:30:00\" [first_upper_limit_exceed_begin]"},
        {"count of limit exceeds",
         {0x02, 0xAB, 0x49, 0x05, 0x00},
         "power 5 [upper_limit_exceed_count]"},
        {"duration of a limit exceed",
         {0x02, 0xAB, 0x5E, 0x03, 0x00},
         "power 3 h [last_upper_limit_exceed_duration]"},
        {"record error",
         {0x04, 0x86, 0x15, 0x39, 0x30, 0x00, 0x00},
         "energy null Wh [no_data_available]"},
        {"future value",
         {0x04, 0x86, 0x7E, 0x39, 0x30, 0x00, 0x00},
         "energy 12345000 Wh [future_value]"},
        {"manufacturer-specific VIFE",
         {0x04, 0x86, 0xFF, 0x12, 0x39, 0x30, 0x00, 0x00},
         "energy \"39 30 00 00\" [manufacturer_specific]"},
        {"after an extension table",
         {0x02, 0xFD, 0xC8, 0x22, 0xFD, 0x08},
         "voltage 230.1 V [per_hour]"},
        {"eleven VIFEs",
         {0x01, 0x86, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0x05},
         "energy 5000 Wh [per_hour, per_hour, per_hour, per_hour, per_hour, per_hour, per_hour, "
         "per_hour, per_hour, per_hour, too_many_vifes]"},
        {"unassigned VIF", {0x01, 0x6F, 0x05}, "unknown 5"},
    };
    expectMeanings(std::begin(cases), std::end(cases));
}

// With VIF 0x7C the length and text follow at once; with 0xFC the VIFE comes first, and its 0x74
// scales 12345 to 123.45. DIF 0x0F and 0x1F take all remaining bytes and have no function,
// storage, tariff or subunit, so these rows spell out the whole line.
TEST(RecordValue, PlainTextAndManufacturerData) {
    const RecordCase cases[] = {
        {"VIF 7C", {0x02, 0x7C, 0x03, 'h', 'W', 'k', 0x39, 0x30}, "custom 12345 kWh"},
        {"VIF FC after its VIFE",
         {0x02, 0xFC, 0x74, 0x03, 'h', 'W', 'k', 0x39, 0x30},
         "custom 123.45 kWh"},
        {"manufacturer VIF", {0x02, 0xFF, 0x01, 0xAB, 0xCD}, "manufacturer_specific \"AB CD\""},
        {"DIF 0F", {0x0F, 0x01, 0x02, 0x03}, "#0: manufacturer_specific \"01 02 03\""},
        {"DIF 1F", {0x1F, 0xAA}, "#0: manufacturer_specific \"AA\" [more_records_follow]"},
        {"cut by the end",
         {0x04, 0x13, 0x01, 0x02},
         "volume null m\xC2\xB3 [premature_end_of_record]"},
    };
    expectMeanings(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace meaning
