/*
 * Feeds reply data through the parser and inspects the resulting error, fixed or variable
 * structure and its linked list of records. Most cases append record bytes to a known header and
 * let ParsedReply run the parser, after which result, reply and records() are read. Malformed
 * records are largely completed or cut rather than refused, so many tests put a further record
 * behind the odd one to show that reading resumed at the right byte. The ReadDataRecord tests call
 * the single-record reader directly, where offsets and plain-text modes can be seen. List handling
 * is tested last, on records allocated by hand.
 */
#include "mbus/reply_data.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mbus/frames.h"

namespace mbus {
namespace {

using test::Bytes;
using test::concat;
using test::kamstrupHeader;
using test::ParsedReply;

// Copies exactly dataSize bytes, so one comparison checks both the length and the content.
Bytes dataOf(const DataRecord& record) { return Bytes(record.data, record.data + record.dataSize); }

// CI 0x70 needs no data: an empty reply counts as code 0 and bytes after the first are ignored.
// The code is unsigned, so 0xFF is 255.
TEST(ParseReplyData, ApplicationErrorTakesFirstByte) {
    const struct {
        Bytes data;
        int code;
    } cases[] = {{{0x05}, 5}, {{}, 0}, {{0xFF, 0x01}, 255}};
    for (const auto& c : cases) {
        ParsedReply parsed(c.data, 0x70);
        EXPECT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.reply.kind, ERROR);
        EXPECT_EQ(parsed.reply.errorCode, c.code);
    }
}

// All four cases have empty data, yet the last two complain about the CI, so an unknown CI is
// reported ahead of the missing data. kind stays 0 in each, which tells callers that no member of
// the reply was filled.
TEST(ParseReplyData, RejectsMissingDataAndUnknownCi) {
    const struct {
        std::uint8_t ci;
        const char* error;
    } cases[] = {{0x72, "Got zero data_size."},
                 {0x73, "Got zero data_size."},
                 {0x51, "Unknown control information 0x51"},
                 {0x7A, "Unknown control information 0x7a"}};
    for (const auto& c : cases) {
        ParsedReply parsed({}, c.ci);
        EXPECT_EQ(parsed.result, -1);
        EXPECT_EQ(parsed.reply.kind, 0u);
        EXPECT_STREQ(decoderErrorText(), c.error);
    }
    ReplyData reply{};
    EXPECT_EQ(parseReplyData(nullptr, &reply), -1);
    EXPECT_STREQ(decoderErrorText(), "Got null pointer to frame or data.");
}

// A header with no records after it is a success with a null list, not an error.
TEST(ParseReplyData, HeaderAloneGivesEmptyList) {
    ParsedReply parsed(kamstrupHeader);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.reply.kind, VARIABLE);
    EXPECT_EQ(parsed.reply.variable.records, nullptr);
    EXPECT_EQ(parsed.reply.variable.recordCount, 0u);
    const VariableDataHeader& header = parsed.reply.variable.header;
    EXPECT_EQ(header.id[3], 0x12);
    EXPECT_EQ(header.manufacturer[0], 0x2D);
    EXPECT_EQ(header.version, 0x08);
    EXPECT_EQ(header.medium, 0x04);
    EXPECT_EQ(header.accessNumber, 0x2A);
}

// One byte less than the header fails, but kind is already VARIABLE by then, so callers must go by
// the result and not by kind. No message is written either: the text set beforehand is still
// there.
TEST(ParseReplyData, ShortVariableStructureKeepsZeroHeader) {
    setDecoderError("previous");
    ParsedReply parsed(Bytes(kamstrupHeader.begin(), kamstrupHeader.end() - 1));
    EXPECT_EQ(parsed.result, -1);
    EXPECT_EQ(parsed.reply.kind, VARIABLE);
    EXPECT_EQ(parsed.reply.variable.header.id[0], 0);
    EXPECT_EQ(parsed.reply.variable.header.version, 0);
    EXPECT_STREQ(decoderErrorText(), "previous");
}

// The top bit of a DIF, DIFE, VIF or VIFE says that another extension follows. In the second
// record 0x84 has it and 0x10 does not, so 0x13 is the VIF; in the third, 0xFD brings in 0x17. The
// low nibble of the DIF gives the data length, 4, 4 and 2 bytes.
TEST(ParseVariableData, ReadsDifeAndVifeChains) {
    ParsedReply parsed(concat(kamstrupHeader, {0x04, 0x13, 0x01, 0x02, 0x03, 0x04,        //
                                               0x84, 0x10, 0x13, 0x05, 0x06, 0x07, 0x08,  //
                                               0x02, 0xFD, 0x17, 0x09, 0x0A}));
    ASSERT_EQ(parsed.result, 0);
    const auto records = parsed.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(parsed.reply.variable.recordCount, 3u);
    EXPECT_EQ(records[0]->vif, 0x13);
    EXPECT_EQ(dataOf(*records[0]), Bytes({0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(records[1]->difeCount, 1u);
    EXPECT_EQ(records[1]->dife[0], 0x10);
    EXPECT_EQ(records[1]->vif, 0x13);
    EXPECT_EQ(dataOf(*records[1]), Bytes({0x05, 0x06, 0x07, 0x08}));
    EXPECT_EQ(records[2]->vif, 0xFD);
    EXPECT_EQ(records[2]->vifeCount, 1u);
    EXPECT_EQ(records[2]->vife[0], 0x17);
    EXPECT_EQ(dataOf(*records[2]), Bytes({0x09, 0x0A}));
}

// After VIF 0x7C come a length byte and the unit, last character first: 68 57 6B is "hWk" and is
// stored as "kWh". These bytes are not extensions, so vifeCount stays 0, and the record's own two
// data bytes follow them.
TEST(ParseVariableData, PlainTextUnitIsReversed) {
    ParsedReply parsed(concat(kamstrupHeader, {0x02, 0x7C, 0x03, 0x68, 0x57, 0x6B, 0x11, 0x22,  //
                                               0x01, 0x13, 0x33}));
    const auto records = parsed.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0]->plainUnit, "kWh");
    EXPECT_EQ(records[0]->vifeCount, 0u);
    EXPECT_EQ(dataOf(*records[0]), Bytes({0x11, 0x22}));
    EXPECT_EQ(dataOf(*records[1]), Bytes({0x33}));
}

TEST(ParseVariableData, LongPlainTextUnitKeepsFirst127Characters) {
    // 200 characters "a".."z" repeated in reading order, sent last character first.
    std::string unit;
    for (int i = 0; i < 200; ++i) unit += static_cast<char>('a' + i % 26);
    Bytes record = {0x01, 0x7C, 200};
    // Sent backwards, the 127 characters that are kept are the last ones on the wire. The parser
    // still has to pass over all 200; stopping early would take a letter for the data byte 0x44
    // and lose the second record.
    record.insert(record.end(), unit.rbegin(), unit.rend());
    record.insert(record.end(), {0x44, 0x01, 0x13, 0x55});
    ParsedReply parsed(concat(kamstrupHeader, record));
    const auto records = parsed.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::string(records[0]->plainUnit), unit.substr(0, 127));
    EXPECT_EQ(dataOf(*records[0]), Bytes({0x44}));
    EXPECT_EQ(dataOf(*records[1]), Bytes({0x55}));
}

// The byte before variable-length data gives its size: below 0xC0 it is the size itself, and in
// the cases from 0xC2 to 0xF4 the low nibble is, so 0xE3 means 3 bytes. The record 01 13 77 behind
// it is found only if exactly that many bytes were passed.
TEST(ParseVariableData, VariableLengthFollowsLvar) {
    const struct {
        std::uint8_t lvar;
        std::uint32_t size;
    } cases[] = {{0x05, 5}, {0xC2, 2}, {0xD1, 1}, {0xE3, 3}, {0xF4, 4}, {0x00, 0}};
    for (const auto& c : cases) {
        Bytes data = concat(kamstrupHeader, {0x0D, 0x13, c.lvar});
        for (std::uint32_t i = 0; i < c.size; ++i)
            data.push_back(static_cast<unsigned char>(0xA0 + i));
        data.insert(data.end(), {0x01, 0x13, 0x77});
        ParsedReply parsed(data);
        const auto records = parsed.records();
        ASSERT_EQ(records.size(), 2u) << int{c.lvar};
        EXPECT_EQ(records[0]->dataSize, c.size);
        EXPECT_EQ(dataOf(*records[1]), Bytes({0x77}));
    }
}

// 0xFB gives no length, so the first record ends empty and the byte is not consumed. As a DIF its
// top bit makes 0x13 a DIFE and 0x01 the VIF.
TEST(ParseVariableData, ReservedLvarIsReadAgainAsDif) {
    ParsedReply parsed(concat(kamstrupHeader, {0x0D, 0x13, 0xFB, 0x13, 0x01}));
    const auto records = parsed.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->dataSize, 0u);
    EXPECT_EQ(records[1]->dif, 0xFB);
    EXPECT_EQ(records[1]->vif, 0x01);
}

// DIF 0x0F and 0x1F have no VIF and take everything up to the end; otherwise the closing 0x04
// would open a record. 0x1F also reports that more records follow in another telegram.
TEST(ParseVariableData, ManufacturerDataEndTheList) {
    for (const std::uint8_t dif : {0x0F, 0x1F}) {
        ParsedReply parsed(concat(kamstrupHeader, {0x01, 0x13, 0x05, dif, 0x01, 0xAB, 0x04}));
        const auto records = parsed.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1]->dif, dif);
        EXPECT_EQ(dataOf(*records[1]), Bytes({0x01, 0xAB, 0x04}));
        EXPECT_EQ(parsed.reply.variable.moreRecordsFollow, dif == 0x1F ? 1 : 0);
    }
}

// Data beyond the record's 236 bytes are dropped, and the three left over must not be read as
// another record. Every payload byte differs, so a shifted copy would show as well.
TEST(ParseVariableData, OversizedManufacturerDataKeep236Bytes) {
    Bytes payload(239);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i);
    ParsedReply parsed(concat(concat(kamstrupHeader, {0x0F}), payload));
    const auto records = parsed.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(parsed.reply.variable.recordCount, 1u);
    EXPECT_EQ(records[0]->next, nullptr);
    EXPECT_EQ(dataOf(*records[0]), Bytes(payload.begin(), payload.begin() + 236));
}

// Fillers at the very end are not skipped but taken for a DIF. Its low nibble F stands for 8 data
// bytes, all read past the end as zero; with a single filler the VIF is read past the end too.
TEST(ParseVariableData, TrailingFillersReadAsZeroPaddedRecord) {
    const struct {
        Bytes tail;
        std::uint8_t vif;
    } cases[] = {{{0x2F, 0x2F}, 0x2F}, {{0x2F}, 0x00}};
    for (const auto& c : cases) {
        ParsedReply parsed(concat(kamstrupHeader, concat({0x01, 0x13, 0x05}, c.tail)));
        const auto records = parsed.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1]->dif, 0x2F);
        EXPECT_EQ(records[1]->vif, c.vif);
        EXPECT_EQ(dataOf(*records[1]), Bytes(8, 0x00));
    }
}

// DIF 0x04 promises four bytes and two are there; the others read as zero and the result does not
// tell that the record was cut.
TEST(ParseVariableData, TruncatedRecordIsCompletedWithZeros) {
    ParsedReply parsed(concat(kamstrupHeader, {0x04, 0x13, 0x01, 0x02}));
    const auto records = parsed.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(dataOf(*records[0]), Bytes({0x01, 0x02, 0x00, 0x00}));
}

// The last stored extension, 0x89, still has its top bit set, so it is the limit of ten that ends
// the chain and not the bytes. Without that limit the next one would be written past the array.
TEST(ParseVariableData, ElevenExtensionsStoreTen) {
    // A chain of eleven: the eleventh DIFE is taken for the VIF, the eleventh VIFE for the data.
    Bytes difes = {0x81};
    for (int i = 0; i < 10; ++i) difes.push_back(static_cast<unsigned char>(0x80 | i));
    ParsedReply difeReply(concat(kamstrupHeader, concat(difes, {0x0A, 0x42})));
    auto records = difeReply.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->difeCount, 10u);
    EXPECT_EQ(records[0]->dife[9], 0x89);
    EXPECT_EQ(records[0]->vif, 0x0A);
    EXPECT_EQ(records[0]->vifeCount, 0u);
    EXPECT_EQ(dataOf(*records[0]), Bytes({0x42}));

    Bytes vifes = {0x01, 0x93};
    for (int i = 0; i < 10; ++i) vifes.push_back(static_cast<unsigned char>(0x80 | i));
    ParsedReply vifeReply(concat(kamstrupHeader, concat(vifes, {0x0A})));
    records = vifeReply.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->vifeCount, 10u);
    EXPECT_EQ(records[0]->vife[9], 0x89);
    EXPECT_EQ(dataOf(*records[0]), Bytes({0x0A}));
}

TEST(ReadDataRecord, LayoutNamesWhereEachPartLies) {
    const struct {
        const char* name;
        Bytes data;
        // Offsets in the order dif, vif, vifeEnd, textEnd, data, end, with end one past the last
        // data byte. A part that is absent has no width: without plain text textEnd equals
        // vifeEnd, and manufacturer data start right at offset 1.
        RecordLayout layout;
    } cases[] = {
        // DIF, DIFE, VIF, VIFE, 4 data bytes
        {"chains", {0x84, 0x10, 0x86, 0x3B, 1, 2, 3, 4}, {0, 2, 4, 4, 4, 8}},
        // DIF, VIF 0x7C, length 2, "hW", LVAR 0x01, 1 data byte
        {"plain text and LVAR", {0x0D, 0x7C, 0x02, 'h', 'W', 0x01, 0x41}, {0, 1, 2, 5, 6, 7}},
        {"manufacturer data", {0x0F, 0xAA, 0xBB}, {0, 1, 1, 1, 1, 3}},
        // cut after the VIF: the data run past the end
        {"truncated", {0x04, 0x13, 0x01}, {0, 1, 2, 2, 2, 6}},
    };
    for (const auto& c : cases) {
        const Telegram telegram = test::telegramWith(c.data);
        DataRecord record{};
        RecordLayout layout;
        // The returned offset equals layout.end and may lie beyond the telegram, 6 for three bytes
        // in the truncated case, so callers must compare it with the data size before reading on.
        const std::size_t end = readDataRecord(telegram, 0, record, PlainTextVifs::Only7C, &layout);
        EXPECT_EQ(end, c.layout.end) << c.name;
        EXPECT_EQ(layout.dif, c.layout.dif) << c.name;
        EXPECT_EQ(layout.vif, c.layout.vif) << c.name;
        EXPECT_EQ(layout.vifeEnd, c.layout.vifeEnd) << c.name;
        EXPECT_EQ(layout.textEnd, c.layout.textEnd) << c.name;
        EXPECT_EQ(layout.data, c.layout.data) << c.name;
        EXPECT_EQ(layout.end, c.layout.end) << c.name;
    }
}

// The text's length byte comes after the VIFE chain, so the chain has to be read first: 3 bytes of
// head, 1 of length, 3 of text and 2 of data make 9.
TEST(ReadDataRecord, PlainTextAfterVifFcOnlyWhenAsked) {
    // DIF 02, VIF FC, VIFE 74 (a factor), length 3, "hWk" reversed, 2 data bytes.
    const Bytes data = {0x02, 0xFC, 0x74, 0x03, 'h', 'W', 'k', 0x39, 0x30};
    const Telegram telegram = test::telegramWith(data);
    DataRecord record{};
    EXPECT_EQ(readDataRecord(telegram, 0, record, PlainTextVifs::Both), data.size());
    EXPECT_STREQ(record.plainUnit, "kWh");
    ASSERT_EQ(record.vifeCount, 1u);
    EXPECT_EQ(record.vife[0], 0x74);
    EXPECT_EQ(dataOf(record), (Bytes{0x39, 0x30}));

    // As the reply's list reads it, the length byte and the first text byte are the data.
    EXPECT_EQ(readDataRecord(telegram, 0, record), 5u);
    EXPECT_STREQ(record.plainUnit, "");
    EXPECT_EQ(dataOf(record), (Bytes{0x03, 'h'}));
}

// The first record fills a DIFE and a unit that the second does not have, so anything left over
// would show. Offsets count from the start of the data: 6 after the first record, 9 after the
// second.
TEST(ReadDataRecord, StartsAfreshOnAReusedRecord) {
    const Telegram telegram = test::telegramWith({0x81, 0x10, 0x7C, 0x01, 'V', 0x00,  //
                                                  0x01, 0x13, 0x05});
    DataRecord record{};
    const std::size_t next = readDataRecord(telegram, 0, record);
    EXPECT_STREQ(record.plainUnit, "V");
    EXPECT_EQ(readDataRecord(telegram, next, record), 9u);
    EXPECT_EQ(record.difeCount, 0u);
    EXPECT_EQ(record.vif, 0x13);
    EXPECT_STREQ(record.plainUnit, "");
    EXPECT_EQ(dataOf(record), (Bytes{0x05}));
}

// Unlike a short variable header, short fixed data succeed, with zeros up to the last counter
// byte. A result of 0 therefore does not prove that a counter was sent.
TEST(ParseFixedData, ReadsMissingBytesAsZero) {
    ParsedReply parsed({0x78, 0x56}, 0x73);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.reply.kind, FIXED);
    EXPECT_EQ(parsed.reply.fixed.id[1], 0x56);
    EXPECT_EQ(parsed.reply.fixed.id[2], 0x00);
    EXPECT_EQ(parsed.reply.fixed.counter2[3], 0x00);
    EXPECT_EQ(parseFixedData(nullptr, &parsed.reply.fixed), -1);
}

// Nibble D yields 0 because its length stands in the data, and F yields 8 although manufacturer
// data are handled apart. The loop counter is an int since a uint8_t would wrap before reaching
// 256.
TEST(DataFieldLength, FollowsLowNibble) {
    const std::uint32_t expected[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 0, 6, 8};
    for (int dif = 0; dif < 256; ++dif) {
        EXPECT_EQ(dataFieldLength(static_cast<std::uint8_t>(dif)), expected[dif & 0x0F]) << dif;
    }
}

// Either argument may be null, and the list then stays unchanged. Only the head is handed over for
// freeing, as second hangs behind it; freeing second separately as well would release it twice.
TEST(DataRecordList, AppendsAtTailAndIgnoresNull) {
    ReplyData reply{};
    DataRecord* first = newDataRecord();
    DataRecord* second = newDataRecord();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    appendDataRecord(&reply, first);
    appendDataRecord(&reply, second);
    appendDataRecord(&reply, nullptr);
    appendDataRecord(nullptr, second);
    EXPECT_EQ(reply.variable.records, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    freeDataRecords(reply.variable.records);
    freeDataRecords(nullptr);
}

}  // namespace
}  // namespace mbus
