/*
 * Pins the exact wording given to decoded data records: value, function and unit, with the unit
 * tables behind them. Records are built straight from their parts by makeRecord, so no telegram is
 * parsed on the way and a failure points at the text functions themselves. Expected strings are
 * compared whole, down to their spaces. The closing tests go one layer lower, to the decoders that
 * turn raw bytes into numbers and clock times, and send a clock through encoder and decoder in
 * turn.
 */
#include "mbus/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbus/value_codec.h"
#include "tests/mbus/frames.h"

namespace mbus {
namespace {

using test::Bytes;

// Fields without a parameter, such as plainUnit and the DIFE count, stay zero from DataRecord{}.
// Nothing here checks bounds, so a caller must keep vifes and data within the record's arrays.
// dataSize follows the bytes given, not the length that dif implies.
DataRecord makeRecord(std::uint8_t dif, std::uint8_t vif, const Bytes& data,
                      const Bytes& vifes = {}) {
    DataRecord record{};
    record.dif = dif;
    record.vif = vif;
    for (std::size_t i = 0; i < vifes.size(); ++i) record.vife[i] = vifes[i];
    record.vifeCount = static_cast<std::uint32_t>(vifes.size());
    for (std::size_t i = 0; i < data.size(); ++i) record.data[i] = data[i];
    record.dataSize = static_cast<std::uint32_t>(data.size());
    return record;
}

// Numbers are sent lowest byte first, so 39 30 00 00 is 0x3039, or 12345. Integers are
// sign-extended from their own width: the three bytes FF FF 80 give 0x80FFFF - 0x1000000 =
// -8323073. BCD has no sign here, and 21 F3 reads as 15 * 1000 + 321 = 15321.
TEST(RecordValueText, DecodesEveryCoding) {
    const struct {
        std::uint8_t dif;
        std::uint8_t vif;
        // A date packs its year into both bytes: in 67 23 the day is 0x67 & 0x1F = 7, the month 3,
        // and the year 3 from the top of the first byte plus 16 from the top of the second, 19.
        // With the top bit of the minute byte set, as in 9E, the whole time reads as zeros and
        // prints as 2000-01-00T00:00:00.
        Bytes data;
        // Under VIF 0xFD the first extension decides the coding: 0x30, with or without its top
        // bit, makes 1E 0E 67 23 a clock time, while 0x0E or no extension leaves the integer
        // 0x23670E1E, 593956382.
        Bytes vifes;
        // Text arrives last character first. The bytes b, a, 0, x, y turn round to y, x, 0, a, b,
        // and the zero then ends the string after "yx".
        const char* value;
    } cases[] = {
        {0x00, 0x13, {}, {}, ""},
        {0x04, 0x06, {0x39, 0x30, 0x00, 0x00}, {}, "12345"},
        {0x02, 0x13, {0x80, 0x00}, {}, "128"},
        {0x01, 0x13, {0xFF}, {}, "-1"},
        {0x02, 0x13, {0x00, 0x80}, {}, "-32768"},
        {0x03, 0x13, {0xFF, 0xFF, 0x80}, {}, "-8323073"},
        {0x04, 0x13, {0xFF, 0xFF, 0xFF, 0xFF}, {}, "-1"},
        {0x06, 0x13, {0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, {}, "-140737488355328"},
        {0x07, 0x13, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {}, "9223372036854775807"},
        {0x0C, 0x13, {0x78, 0x56, 0x34, 0x12}, {}, "12345678"},
        {0x0A, 0x13, {0x21, 0xF3}, {}, "15321"},
        {0x09, 0x13, {0x99}, {}, "99"},
        {0x0B, 0x13, {0x56, 0x34, 0x12}, {}, "123456"},
        {0x0E, 0x13, {0x56, 0x34, 0x12, 0x90, 0x78, 0x56}, {}, "567890123456"},
        {0x05, 0x13, {0x00, 0x00, 0x48, 0x41}, {}, "12.500000"},
        {0x05, 0x13, {0x00, 0x00, 0x00, 0x3F}, {}, "0.500000"},
        {0x05, 0x13, {0x01, 0x00, 0x00, 0x00}, {}, "0.000000"},
        {0x05, 0x13, {0x00, 0x00, 0x80, 0x7F}, {}, "inf"},
        {0x05, 0x13, {0x00, 0x00, 0x80, 0xFF}, {}, "-inf"},
        {0x05, 0x13, {0x00, 0x00, 0xC0, 0x7F}, {}, "nan"},
        {0x02, 0x6C, {0x67, 0x23}, {}, "2019-03-07"},
        {0x02, 0xEC, {0x67, 0x23}, {}, "2019-03-07"},
        {0x04, 0x6D, {0x1E, 0x0E, 0x67, 0x23}, {}, "2019-03-07T14:30:00"},
        {0x04, 0x6D, {0x9E, 0x0E, 0x67, 0x23}, {}, "2000-01-00T00:00:00"},
        {0x04, 0xFD, {0x1E, 0x0E, 0x67, 0x23}, {0x30}, "2019-03-07T14:30:00"},
        {0x04, 0xFD, {0x1E, 0x0E, 0x67, 0x23}, {0xF0}, "2019-03-07T14:30:00"},
        {0x04, 0xFD, {0x1E, 0x0E, 0x67, 0x23}, {0x0E}, "593956382"},
        {0x04, 0xFD, {0x1E, 0x0E, 0x67, 0x23}, {}, "593956382"},
        {0x0F, 0x00, {0x01, 0xAB}, {}, "01 AB"},
        {0x1F, 0x00, {}, {}, ""},
        {0x08, 0x13, {}, {}, "Unknown DIF (0x08)"},
        {0x88, 0x13, {}, {}, "Unknown DIF (0x88)"},
        {0x0D, 0x13, {'r', 'e', 't', 'e', 'm'}, {}, "meter"},
        {0x0D, 0x13, {'b', 'a', 0x00, 'x', 'y'}, {}, "yx"},
    };
    for (const auto& c : cases) {
        const DataRecord record = makeRecord(c.dif, c.vif, c.data, c.vifes);
        EXPECT_STREQ(recordValueText(&record), c.value) << "DIF " << int{c.dif};
    }
    EXPECT_EQ(recordValueText(nullptr), nullptr);
}

TEST(RecordValueText, LongVariableFieldsAndDumps) {
    // 191 is the last size still shown as text. Raising dataSize to 192 below changes the result
    // to the unknown-DIF message although the bytes are the same.
    DataRecord record = makeRecord(0x0D, 0x13, Bytes(191, 'a'));
    EXPECT_EQ(std::string(recordValueText(&record)), std::string(191, 'a'));
    record.dataSize = 192;
    EXPECT_STREQ(recordValueText(&record), "Unknown DIF (0x0d)");

    // A full dump takes two digits a byte and a space between neighbours: 236 * 3 - 1 = 707
    // characters, which the output buffer must hold besides its terminator.
    record = makeRecord(0x0F, 0x00, Bytes(236, 0xFE));
    std::string dump;
    for (int i = 0; i < 236; ++i) dump += i == 0 ? "FE" : " FE";
    EXPECT_EQ(std::string(recordValueText(&record)), dump);
}

// The function is (dif >> 4) & 3, whatever the other bits say: 0xF4 has the top two bits set as
// well and still gives 3, the error state.
TEST(RecordFunctionText, FollowsDifBits4And5) {
    const struct {
        std::uint8_t dif;
        const char* function;
    } cases[] = {{0x04, "Instantaneous value"},
                 {0x14, "Maximum value"},
                 {0x24, "Minimum value"},
                 {0x30, "Value during error state"},
                 {0xF4, "Value during error state"}};
    for (const auto& c : cases) {
        const DataRecord record = makeRecord(c.dif, 0x13, {});
        EXPECT_STREQ(recordFunctionText(&record), c.function);
    }
    EXPECT_EQ(recordFunctionText(nullptr), nullptr);
    // For fixed data bit 6 alone decides: 0x40 has just that bit, 0xBF has every bit except it.
    EXPECT_STREQ(fixedFunctionText(0x40), "Stored value");
    EXPECT_STREQ(fixedFunctionText(0xBF), "Actual value");
}

// The top bit of a VIF or VIFE merely announces another extension, so 0x86 is named like 0x06 and
// 0x8E like 0x0E. 0xFD and 0xFB go on to the extension table and need a first VIFE; without one,
// 0xFD gives a message instead of a unit.
TEST(RecordUnitText, ChoosesTableByVif) {
    const struct {
        std::uint8_t vif;
        Bytes vifes;
        const char* unit;
    } cases[] = {
        {0x06, {}, "Energy (kWh)"},
        {0x86, {0x3C}, "Energy (kWh)"},
        {0xFD, {0x0E}, "Firmware version"},
        {0xFD, {0x8E, 0x01}, "Firmware version"},
        {0xFB, {0x0E}, "Firmware version"},
        {0xFD, {}, "Missing VIF extension"},
        {0xFD, {0x21}, "Unrecongized VIF extension: 0x21"},
        {0xF9, {}, "Unknown (VIF=0xF9)"},
        {0xFC, {}, "Custom VIF"},
    };
    for (const auto& c : cases) {
        const DataRecord record = makeRecord(0x04, c.vif, {}, c.vifes);
        EXPECT_STREQ(recordUnitText(&record), c.unit) << int{c.vif};
    }
    // With VIF 0x7C the unit is the text carried in the record itself, which no table can supply.
    DataRecord plain = makeRecord(0x02, 0x7C, {});
    std::snprintf(plain.plainUnit, sizeof plain.plainUnit, "%s", "kWh");
    EXPECT_STREQ(recordUnitText(&plain), "kWh");
    EXPECT_EQ(recordUnitText(nullptr), nullptr);
}

// The low bits of a VIF are a power of ten or a time unit. 0x13 is volume with 3 - 6 = -3, hence
// "m"; in 0x22 and 0x27 the low two bits 2 and 3 pick hours and days. Double spaces, as in "1e-4
// m^3", come from a prefix that ends in a space before a unit that starts with one.
TEST(VifText, NamesEveryRange) {
    const struct {
        std::uint8_t vif;
        const char* text;
    } cases[] = {
        {0x00, "Energy (mWh)"},
        {0x06, "Energy (kWh)"},
        {0x07, "Energy (10 kWh)"},
        {0x0E, "Energy (MJ)"},
        {0x0F, "Energy (1e7 J)"},
        {0x13, "Volume (m m^3)"},
        {0x12, "Volume (1e-4  m^3)"},
        {0x10, "Volume (my m^3)"},
        {0x1B, "Mass (kg)"},
        {0x22, "On time (hours)"},
        {0x27, "Operating time (days)"},
        {0x2B, "Power (W)"},
        {0x33, "Power (kJ/h)"},
        {0x3B, "Volume flow (m m^3/h)"},
        {0x47, "Volume flow ( m^3/min)"},
        {0x48, "Volume flow (1e-9  m^3/s)"},
        {0x53, "Mass flow ( kg/h)"},
        {0x5A, "Flow temperature (1e-1 deg C)"},
        {0x5F, "Return temperature (deg C)"},
        {0x61, "Temperature Difference (1e-2  deg C)"},
        {0x67, "External temperature ( deg C)"},
        {0x68, "Pressure (m bar)"},
        {0x6C, "Time Point (date)"},
        {0x6D, "Time Point (time & date)"},
        {0x6E, "Units for H.C.A."},
        {0x6F, "Reserved"},
        {0x70, "Averaging Duration (seconds)"},
        {0x75, "Actuality Duration (minutes)"},
        {0x78, "Fabrication number"},
        {0x79, "Unknown (VIF=0x79)"},
        {0x7A, "Bus Address"},
        {0x7B, "Unknown (VIF=0x7B)"},
        {0xFC, "Custom VIF"},
        {0x7D, "Unknown (VIF=0x7D)"},
        {0x7E, "Unknown (VIF=0x7E)"},
        {0xFF, "Manufacturer specific"},
        {0x86, "Energy (kWh)"},
    };
    for (const auto& c : cases) EXPECT_STREQ(vifText(c.vif), c.text) << int{c.vif};
}

// The top bit does not matter equally everywhere: 0x89 and 0xC9 are named like 0x09 and 0x49, but
// 0x90 and 0xF0 match no entry although 0x10 and 0x70 do. Voltage and current scale by the low
// four bits: 0x46 is 6 - 9 = -3, "m V", and 0x59 is 9 - 12 = -3, "m A".
TEST(VifExtensionText, FollowsTableOrder) {
    const struct {
        std::uint8_t vife;
        const char* text;
    } cases[] = {
        {0x08, "Access Number (transmission count)"},
        {0x89, "Medium (as in fixed header)"},
        {0x0A, "Manufacturer (as in fixed header)"},
        {0x8B, "Parameter set identification"},
        {0x0C, "Model / Version"},
        {0x0D, "Hardware version"},
        {0x0F, "Software version"},
        {0x97, "Error flags"},
        {0x10, "Customer location"},
        {0x11, "Customer"},
        {0x90, "Unrecongized VIF extension: 0x90"},
        {0x49, " V"},
        {0x46, "m V"},
        {0xC9, " V"},
        {0x59, "m A"},
        {0x50, "1e-12  A"},
        {0x70, "Reserved VIF extension"},
        {0x7F, "Reserved VIF extension"},
        {0xF0, "Unrecongized VIF extension: 0xf0"},
    };
    for (const auto& c : cases) EXPECT_STREQ(vifExtensionText(c.vife), c.text) << int{c.vife};
}

// Powers without a name of their own fall back to the form "1e7 ". The trailing space there, and
// in "10 " and "100 ", is part of the prefix and ends up in the unit texts.
TEST(UnitPrefixText, NamesPowersOfTen) {
    const struct {
        int exponent;
        const char* text;
    } cases[] = {{-6, "my"},  {-3, "m"},    {0, ""},  {1, "10 "},    {2, "100 "}, {3, "k"},
                 {4, "10 k"}, {5, "100 k"}, {6, "M"}, {-9, "1e-9 "}, {7, "1e7 "}, {-1, "1e-1 "}};
    for (const auto& c : cases) EXPECT_STREQ(unitPrefixText(c.exponent), c.text) << c.exponent;
}

// The code is the low six bits, so 0x45 reads as 5, kWh. The degree sign is written as octal UTF-8
// bytes because a hex escape would take the C after it as another digit.
TEST(FixedUnitText, NamesCodes) {
    const struct {
        std::uint8_t code;
        const char* text;
    } cases[] = {{0, "h,m,s"},
                 {5, "kWh"},
                 {19, "100 GJ"},
                 {37, "100 GJ/h"},
                 {44, "m^3"},
                 {45, "10 m^3"},
                 {46, "100 m^3"},
                 {47, "ml/h"},
                 {55, "100 m^3/h"},
                 {56, "1e-3 \302\260C"},
                 {57, "units for HCA"},
                 {61, "reserved"},
                 {62, "reserved but historic"},
                 {63, "without units"},
                 {0x45, "kWh"}};
    for (const auto& c : cases) EXPECT_STREQ(fixedUnitText(c.code), c.text) << int{c.code};
}

// Null input is answered with a marker that is also a possible value, -1 for instance, so callers
// cannot tell the two apart by the result. A time is left as it was, hence the 9 put in
// beforehand.
TEST(ValueCodec, NullBytesGiveMarkers) {
    EXPECT_EQ(decodeBcd(nullptr, 4), ~std::uint64_t{0});
    EXPECT_EQ(decodeInteger(nullptr, 4), -1);
    EXPECT_EQ(decodeInteger64(nullptr, 8), -1);
    EXPECT_EQ(decodeReal(nullptr), -1.0f);
    MeterTime time{};
    time.day = 9;
    decodeMeterTime(&time, nullptr, 2);
    EXPECT_EQ(time.day, 9);
}

// Nibbles above 9 are weighted like digits, not refused. Eight nibbles of 15 give 15 * 11111111 =
// 166666665, more than eight decimal digits can hold.
TEST(ValueCodec, BcdTakesHexNibblesAsDigits) {
    const std::uint8_t bytes[] = {0x21, 0xF3};
    EXPECT_EQ(decodeBcd(bytes, 2), 15321u);
    const std::uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(decodeBcd(all, 4), 166666665u);
}

// Month is stored from 0 and year from 2000: 67 23 gives month 2 for March and year 19. The top
// bit of the hour byte is summer time, so 0x8E is 14 hours plus that flag.
TEST(ValueCodec, MeterTimeFields) {
    const std::uint8_t dateTime[] = {0x1E, 0x8E, 0x67, 0x23};
    MeterTime time{};
    decodeMeterTime(&time, dateTime, 4);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.hour, 14);
    EXPECT_EQ(time.summerTime, 1);
    EXPECT_EQ(time.day, 7);
    EXPECT_EQ(time.month, 2);
    EXPECT_EQ(time.year, 19);
    EXPECT_EQ(time.second, 0);
    const std::uint8_t date[] = {0xFF, 0xFC};
    // Reuses the time filled above on purpose: hour was 14, and a two-byte date must clear it. FF
    // FC sets all seven year bits, 7 + 120 = 127.
    decodeMeterTime(&time, date, 2);
    EXPECT_EQ(time.year, 127);
    EXPECT_EQ(time.month, 11);
    EXPECT_EQ(time.day, 31);
    EXPECT_EQ(time.hour, 0);
}

// Day 22 and year 26 show the packing: 26 & 7 = 2 goes above the day, 0x40 + 0x16 = 0x56, and the
// remaining 24 above month 12, 0x30 + 0x0C = 0x3C.
TEST(ValueCodec, MeterTimeEncodesAsTypeFAndBack) {
    // The heat sample's clock, 2026-12-22T14:30, and a summer time with every year bit set.
    struct Case {
        MeterTime time;
        std::uint8_t bytes[4];
    } cases[] = {
        {{0, 30, 14, 22, 11, 26, 0}, {0x1E, 0x0E, 0x56, 0x3C}},
        {{0, 59, 23, 31, 0, 127, 1}, {0x3B, 0x97, 0xFF, 0xF1}},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[4] = {};
        encodeMeterTime(c.time, bytes);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4),
                  std::vector<std::uint8_t>(c.bytes, c.bytes + 4));
        MeterTime back{};
        // Seconds are not compared after the round trip, as the four bytes have no room for them.
        decodeMeterTime(&back, bytes, 4);
        EXPECT_EQ(back.minute, c.time.minute);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.summerTime, c.time.summerTime);
    }
}

}  // namespace
}  // namespace mbus
