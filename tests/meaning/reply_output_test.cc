// The JSON and table forms of a reply, byte for byte.
#include <gtest/gtest.h>

#include "meaning/reply_json.h"
#include "meaning/reply_table.h"
#include "tests/meaning/record_summary.h"

namespace meaning {
namespace {

using mbus::test::concat;
using mbus::test::kamstrupHeader;
using mbus::test::longFrame;
using test::Bytes;
using test::describeFrame;
using test::kDocumentationFrame;

// Names pair with records by position: the first goes to record 0, the second to record 1, and so
// on. The three entries match the three records of the documentation frame.
const std::vector<std::string> kNames = {"Volume", "Volume flow", "Energy"};

// Compared as one whole string, so key order, spacing, the form of each number and the closing
// newline are part of the contract. A change to any of them shows up here.
TEST(ReplyJson, IdentificationAndRecordsWithTheirBytes) {
    // Data bytes are sent lowest first. Record 0 carries 15 31 00, which is 0x3115 = 12565, and
    // VIB 13 scales it by 10^-3 to 12.565. Record 2 is BCD: 37 18 02 reads 021837, and VIB 04
    // multiplies it by ten to 218370. The storage number 5 of record 1 is split over DA 02: one
    // low bit in DA, and the 2 above it counting as 4.
    EXPECT_EQ(
        replyJson(describeFrame(kDocumentationFrame), kNames),
        R"({"identification":{"header":"long","primary_address":2,"id":"12345678","manufacturer":"PAD",)"
        R"("product":null,"version":1,"medium":"water","medium_code":7,"access_number":85,"status":0,)"
        R"("status_flags":[],"signature":0},"more_records_follow":false,"records":[)"
        R"({"id":0,"name":"Volume","function":"instantaneous","storage":0,"tariff":0,"subunit":0,)"
        R"("quantity":"volume","value":12.565,"unit":"m³","modifiers":[],"dib":"03","vib":"13",)"
        R"("data":"15 31 00"},)"
        R"({"id":1,"name":"Volume flow","function":"maximum","storage":5,"tariff":0,"subunit":0,)"
        R"("quantity":"volume_flow","value":0.113,"unit":"m³/h","modifiers":[],"dib":"DA 02",)"
        R"("vib":"3B","data":"13 01"},)"
        R"({"id":2,"name":"Energy","function":"instantaneous","storage":0,"tariff":2,"subunit":1,)"
        R"("quantity":"energy","value":218370,"unit":"Wh","modifiers":[],"dib":"8B 60","vib":"04",)"
        R"("data":"37 18 02"}]})"
        "\n");
}

// A key stays in the output with null when the reply has no value for it, so consumers can rely on
// the same keys in each record. Lists such as modifiers and status_flags become [] instead.
TEST(ReplyJson, WhatTheReplyDoesNotCarryIsNull) {
    // A short header, manufacturer data, a cut record and a plain-text unit with a byte that is
    // not UTF-8; names for fewer records than there are.
    const Reply reply = describeFrame(longFrame(
        {0x2A, 0x10, 0x00, 0x00, 0x02, 0x7C, 0x02, 0xB0, 'k', 0x01, 0x00, 0x0F, 0xAB}, 0x7A));
    // The unit text has length 2 and arrives reversed: B0 then 'k' gives 'k' followed by a byte
    // that is not valid UTF-8, which becomes the replacement character. The VIB still shows the
    // raw 7C 02 B0 6B. The byte after 0F is manufacturer data, so its value is a hex string, not a
    // number. One name for two records leaves the second name null.
    EXPECT_EQ(
        replyJson(reply, {"Custom"}),
        R"({"identification":{"header":"short","primary_address":1,"id":null,"manufacturer":null,)"
        R"("product":null,"version":null,"medium":null,"medium_code":null,"access_number":42,)"
        R"("status":16,"status_flags":["temporary_error"],"signature":0},)"
        R"("more_records_follow":false,"records":[)"
        R"({"id":0,"name":"Custom","function":"instantaneous","storage":0,"tariff":0,"subunit":0,)"
        R"("quantity":"custom","value":1,"unit":"k�","modifiers":[],"dib":"02","vib":"7C 02 B0 6B",)"
        R"("data":"01 00"},)"
        R"({"id":1,"name":null,"function":null,"storage":null,"tariff":null,"subunit":null,)"
        R"("quantity":"manufacturer_specific","value":"AB","unit":null,"modifiers":[],"dib":"0F",)"
        R"("vib":null,"data":"AB"}]})"
        "\n");

    // DIF 04 announces four data bytes and one follows. The record is kept with its unit, the byte
    // that did arrive and a null value.
    const Reply cut = describeFrame(longFrame(concat(kamstrupHeader, {0x04, 0x13, 0x01}), 0x72));
    const std::string json = replyJson(cut, {});
    EXPECT_NE(json.find(R"("value":null,"unit":"m³","modifiers":["premature_end_of_record"],)"
                        R"("dib":"04","vib":"13","data":"01"})"),
              std::string::npos)
        << json;

    // An application error has no records, yet the records list is still present and empty. The
    // application_error object sits between the identification and more_records_follow, and the
    // two replies compared in full above do not have that key.
    EXPECT_EQ(
        replyJson(describeFrame(longFrame({0x08}, 0x70)), {}),
        R"({"identification":{"header":"application_error","primary_address":1,"id":null,)"
        R"("manufacturer":null,"product":null,"version":null,"medium":null,"medium_code":null,)"
        R"("access_number":null,"status":null,"status_flags":[],"signature":null},)"
        R"("application_error":{"code":8,"name":"application_busy"},)"
        R"("more_records_follow":false,"records":[]})"
        "\n");
}

// The table leaves out what JSON would give as null: the header block has no line for the product.
// An empty last column adds no trailing spaces to a row.
TEST(ReplyTable, OneRowPerRecordWithTheMeaningColumns) {
    EXPECT_EQ(
        replyTable(describeFrame(kDocumentationFrame), kNames),
        "Header           long (CI 0x72)\n"
        "Primary address  2\n"
        "Id               12345678\n"
        "Manufacturer     PAD\n"
        "Version          1\n"
        "Medium           water\n"
        "Access number    85\n"
        "Status           0x00\n"
        "Signature        0x0000\n"
        "\n"
        "ID  Name         Function       Storage  Tariff  Subunit  Quantity     Value   Unit  "
        "Modifiers\n"
        "0   Volume       instantaneous  0        0       0        volume       12.565  m³\n"
        "1   Volume flow  maximum        5        0       0        volume_flow  0.113   m³/h\n"
        "2   Energy       instantaneous  0        2       1        energy       218370  Wh\n");
}

TEST(ReplyTable, WideCharactersTakeTwoColumnsOfTheTerminal) {
    // The point names of a Chinese list: each character fills two columns, as in the reading's
    // table, so the columns after them still line up.
    const std::string table =
        replyTable(describeFrame(kDocumentationFrame), {"\xE4\xBD\x93\xE7\xA7\xAF", "Volume flow"});
    // The name column is as wide as its longest entry, "Volume flow" with 11 columns, plus two
    // spaces between columns, so Function starts 13 columns after Name.
    EXPECT_NE(table.find("ID  Name         Function       Storage"), std::string::npos) << table;
    // Two characters take six bytes but four terminal columns, so nine spaces fill up the 13.
    // Padding by bytes would give seven, and padding by code points eleven.
    EXPECT_NE(table.find("0   \xE4\xBD\x93\xE7\xA7\xAF         instantaneous  0"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("1   Volume flow  maximum        5"), std::string::npos) << table;
}

TEST(ReplyTable, MeterTextsCannotDriveTheTerminal) {
    // A plain-text unit of ESC [ 2 J (clear the screen), sent last character first.
    const Reply reply =
        describeFrame(longFrame({0x01, 0x7C, 0x04, 'J', '2', '[', 0x1B, 0x05, 0x1F}, 0x78));
    const std::string table = replyTable(reply, {});
    // The whole table is searched, so an escape byte that slipped through in another column or in
    // the header block would fail too.
    EXPECT_EQ(table.find('\x1B'), std::string::npos);
    // The escape byte is replaced, not dropped, and the harmless rest of the sequence stays
    // readable as [2J.
    EXPECT_NE(table.find("custom                 5      \xEF\xBF\xBD[2J"), std::string::npos)
        << table;
    // The trailing 1F in the frame is a marker that more records follow, not a record, so it turns
    // into a line of the header block.
    EXPECT_NE(table.find("More records     follow in the next telegram\n"), std::string::npos);
}

}  // namespace
}  // namespace meaning
