/*
 * Checks the parts that make up a stored reading: numbers, UTC times, the meter's identity, its
 * records and their meanings. The record tests follow the path from telegram through document to
 * record, and then back to a meaning for each record. Telegrams and documents are parallel lists,
 * and record numbers run on from one telegram to the next, so a meaning is found by the position
 * of its record. The parsers for times and addresses report failure through their result.
 */
#include "app/reading/reading.h"

#include <gtest/gtest.h>

#include "app/core/meter_reading.h"
#include "app/reading/reading_meaning.h"
#include "mbus/decode_reply.h"
#include "meaning/decimal.h"
#include "tests/support/variable_data_frame.h"

namespace {

using namespace std::chrono_literals;

// The whole text has to be a finite decimal number: a space at either end, a hex prefix or a date
// leaves no number. 1e999 has the right form but is beyond the range of a double, and inf and nan
// are refused as well.
TEST(ReadingTest, NumericValueTakesPlainDecimalNumbersOnly) {
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"12345", 12345}, {"-3", -3},  {"0.25", 0.25}, {"1e3", 1000}, {"2019-03-07", {}},
        {"01 AB", {}},    {"inf", {}}, {"nan", {}},    {"", {}},      {"-", {}},
        {" 12", {}},      {"12 ", {}}, {"0x1A", {}},   {"1e999", {}}, {"2026-12-22T14:30:00", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::numericValue(c.text), c.number) << c.text;
}

TEST(ReadingTest, UtcTimeTextHasFixedWidthAndReadsBack) {
    // Milliseconds are the finest part that the text holds, so a time in whole milliseconds comes
    // back unchanged below.
    const auto time = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + 3h + 4min + 5s + 6ms;
    EXPECT_EQ(app::utcTimeText(time), "2026-01-02T03:04:05.006Z");
    std::chrono::system_clock::time_point parsed;
    ASSERT_TRUE(app::parseUtcTime("2026-01-02T03:04:05.006Z", parsed));
    EXPECT_EQ(parsed, time);

    // A date may stand alone, and a time needs at least hours and minutes, set off by T or a
    // space. Parts left out become zero. The fields have fixed widths and are checked for range,
    // so 30 February and hour 24 fail, as does a fraction of a single digit.
    const struct {
        const char* text;
        bool ok;
        const char* normalised;
    } cases[] = {
        {"2026-01-02", true, "2026-01-02T00:00:00.000Z"},
        {"2026-01-02T03:04", true, "2026-01-02T03:04:00.000Z"},
        {"2026-01-02 03:04:05", true, "2026-01-02T03:04:05.000Z"},
        {"2026-02-30", false, ""},
        {"2026-01-02T24:00", false, ""},
        {"2026-1-2", false, ""},
        {"2026-01-02T03", false, ""},
        {"2026-01-02T03:04:05.6", false, ""},
        {"yesterday", false, ""},
    };
    for (const auto& c : cases) {
        std::chrono::system_clock::time_point value;
        ASSERT_EQ(app::parseUtcTime(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(app::utcTimeText(value), c.normalised) << c.text;
        }
    }
}

// The sixteen digits split into identification 06479587, manufacturer 2D2C, version 08 and medium
// 04. Letters are stored in upper case, and the identification keeps its leading zero. The primary
// address is not part of this text, so the 7 set before must remain.
TEST(ReadingTest, IdentityComesFromTheSecondaryAddress) {
    app::MeterIdentity identity;
    identity.primaryAddress = 7;
    ASSERT_TRUE(app::identityFromSecondaryAddress("064795872d2c0804", identity));
    EXPECT_EQ(identity.secondaryAddress, "064795872D2C0804");
    EXPECT_EQ(identity.id, "06479587");
    EXPECT_EQ(identity.manufacturer, "KAM");
    EXPECT_EQ(identity.version, 8);
    EXPECT_EQ(identity.medium, "Heat: Outlet");
    EXPECT_EQ(identity.primaryAddress, 7);
    // Fourteen digits, seventeen digits, and sixteen characters of which one is no hex digit.
    for (const char* bad : {"064795872D2C08", "064795872D2C08041", "06479587-D2C0804"}) {
        EXPECT_FALSE(app::identityFromSecondaryAddress(bad, identity)) << bad;
    }
    // The refused texts have not touched the identity that was read before them.
    EXPECT_EQ(identity.id, "06479587");
}

// Both documents begin at id 0, yet the record of the second becomes number 2, as the first holds
// two. The marker "More records follow" is kept as a record here, unlike in readTelegramDocuments,
// which drops it when another telegram follows.
TEST(ReadingTest, RecordsOfSeveralTelegramsAreNumberedOn) {
    const std::string first =
        "<MBusData>\n    <DataRecord id=\"0\">\n        <Function>Instantaneous value</Function>"
        "\n        <Unit>Energy (kWh)</Unit>\n        <Value>1</Value>\n    </DataRecord>\n"
        "    <DataRecord id=\"1\">\n        <Function>More records follow</Function>\n"
        "    </DataRecord>\n</MBusData>\n";
    const std::string second =
        "<MBusData>\n    <DataRecord id=\"0\">\n        <Function>Maximum value</Function>\n"
        "        <Unit>Power (W)</Unit>\n        <Value>2 &amp; 3</Value>\n    </DataRecord>\n"
        "</MBusData>\n";
    const std::vector<app::RecordValue> records = app::recordsFromDocuments({first, second});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].recordId, 1);
    EXPECT_EQ(records[1].function, "More records follow");
    EXPECT_EQ(records[1].name, "");
    EXPECT_EQ(records[2].recordId, 2);
    EXPECT_EQ(records[2].name, "Power");
    EXPECT_EQ(records[2].unit, "W");
    EXPECT_EQ(records[2].value, "2 & 3");
    EXPECT_EQ(records[2].function, "Maximum value");
}

TEST(ReadingTest, RecordMeaningsFollowTheRecordNumbersAcrossTelegrams) {
    app::Reading reading;
    // Energy 12345 kWh, more records follow; then energy 11000 kWh at storage 1 and a flow
    // temperature of 725 tenths of a degree.
    reading.telegrams = {
        test_support::variableDataFrame({0x04, 0x06, 0x39, 0x30, 0x00, 0x00, 0x1F}),
        test_support::variableDataFrame(
            {0x44, 0x06, 0xF8, 0x2A, 0x00, 0x00, 0x02, 0x5A, 0xD5, 0x02})};
    // One document for each telegram, in the same order: recordMeanings relies on the two lists
    // matching.
    for (const std::vector<unsigned char>& frame : reading.telegrams) {
        std::string xml;
        ASSERT_TRUE(mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml));
        reading.xmlDocuments.push_back(xml);
    }
    reading.records = app::recordsFromDocuments(reading.xmlDocuments);
    ASSERT_EQ(reading.records.size(), 4u);

    const auto meanings = app::recordMeanings(reading);
    ASSERT_EQ(meanings.size(), 4u);
    // Record 1 is the marker and is checked by itself below. In the second telegram 0x44 sets
    // storage 1 and F8 2A is 0x2AF8, 11000 kWh or 11000000 Wh. D5 02 is 0x02D5, 725 tenths, which
    // gives 72.5.
    const struct {
        std::size_t record;
        const char* quantity;
        std::uint64_t storage;
        const char* value;
        const char* unit;
    } expected[] = {
        {0, "energy", 0, "12345000", "Wh"},
        {2, "energy", 1, "11000000", "Wh"},
        {3, "flow_temperature", 0, "72.5", "°C"},
    };
    for (const auto& e : expected) {
        // Both ASSERTs guard what follows them: the meaning must exist before it is dereferenced,
        // and its value must be a number before the number is read.
        ASSERT_TRUE(meanings[e.record].has_value()) << e.record;
        const meaning::RecordMeaning& m = *meanings[e.record];
        EXPECT_EQ(m.quantity, e.quantity) << e.record;
        EXPECT_EQ(m.placement.storage, e.storage) << e.record;
        ASSERT_EQ(m.value.kind, meaning::Value::Kind::Number) << e.record;
        EXPECT_EQ(meaning::decimalText(m.value.number), e.value) << e.record;
        EXPECT_EQ(m.unit.value_or(""), e.unit) << e.record;
    }
    EXPECT_FALSE(meanings[1]->hasPlacement);  // "more records follow" carries no value

    // A telegram kept without its document (it did not decode) tells nothing.
    reading.xmlDocuments.pop_back();
    // The records are rebuilt from the one document left, while both telegrams stay in the
    // reading. The result has two entries, for the energy and the marker of the first telegram,
    // and none for the second.
    reading.records = app::recordsFromDocuments(reading.xmlDocuments);
    const auto partial = app::recordMeanings(reading);
    ASSERT_EQ(partial.size(), 2u);
    EXPECT_TRUE(partial[0].has_value());
}

}  // namespace
