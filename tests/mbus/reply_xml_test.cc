/*
 * Checks the XML produced from a reply, from whole documents down to single escaped characters.
 * Most tests parse bytes with ParsedReply and render the result; those needing extreme sizes link
 * records by hand and free them. Two forms of renderReplyXml exist: one returns a heap text that
 * is null on failure, the other fills a caller's string and reports success as a bool. Both must
 * give the same document. Comparisons are exact, so indentation, element order and omitted
 * elements are part of what is fixed here.
 */
#include "mbus/reply_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/mbus/frames.h"

namespace mbus {
namespace {

using test::Bytes;
using test::concat;
using test::kamstrupHeader;
using test::ParsedReply;

// A failed render becomes a visible marker, because building a std::string from a null pointer is
// undefined.
std::string render(const ParsedReply& parsed) {
    const XmlText text = renderReplyXml(&parsed.reply);
    return text ? std::string(text.get()) : std::string("<null>");
}

// The identification part that goes with kamstrupHeader. It stops before the closing tag so that
// each test can append its own records and then close the document.
const char* const kSlaveLines =
    "<MBusData>\n"
    "    <SlaveInformation>\n"
    "        <Id>12345678</Id>\n"
    "        <Manufacturer>KAM</Manufacturer>\n"
    "        <Version>8</Version>\n"
    "        <ProductName>Kamstrup Multical 601</ProductName>\n"
    "        <Medium>Heat: Outlet</Medium>\n"
    "        <AccessNumber>42</AccessNumber>\n"
    "        <Status>00</Status>\n"
    "        <Signature>0000</Signature>\n"
    "    </SlaveInformation>\n";

// Follows two records from bytes to text. 39 30 00 00 is 0x3039, printed as 12345. In 0x42 the low
// nibble asks for two bytes, and 67 23 under VIF 0x6C becomes the date. Record ids count from 0 in
// list order.
TEST(RenderReplyXml, WorkedExample) {
    ParsedReply parsed(concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00,  //
                                               0x42, 0x6C, 0x67, 0x23}));
    EXPECT_EQ(render(parsed), std::string(kSlaveLines) +
                                  "    <DataRecord id=\"0\">\n"
                                  "        <Function>Instantaneous value</Function>\n"
                                  "        <Unit>Energy (kWh)</Unit>\n"
                                  "        <Value>12345</Value>\n"
                                  "    </DataRecord>\n"
                                  "    <DataRecord id=\"1\">\n"
                                  "        <Function>Instantaneous value</Function>\n"
                                  "        <Unit>Time Point (date)</Unit>\n"
                                  "        <Value>2019-03-07</Value>\n"
                                  "    </DataRecord>\n"
                                  "</MBusData>\n");
}

TEST(RenderReplyXml, NoRecordsGivesIdentificationOnly) {
    ParsedReply parsed(kamstrupHeader);
    EXPECT_EQ(render(parsed), std::string(kSlaveLines) + "</MBusData>\n");
}

// The identification bytes are decimal digits, low byte first, and print without the leading zero
// of 07654321. Status and signature print in hex, the signature with its high byte first: 34 12
// becomes 1234. The ampersands come from the name tables, so escaping has to cover table texts as
// well as meter data.
TEST(RenderReplyXml, EscapesNamesAndUnits) {
    // LUG version 4, then a date-and-time record.
    ParsedReply parsed({0x21, 0x43, 0x65, 0x07, 0xA7, 0x32, 0x04, 0x04, 0x00, 0x80, 0x34, 0x12,  //
                        0x04, 0x6D, 0x1E, 0x0E, 0x67, 0x23});
    const std::string xml = render(parsed);
    EXPECT_NE(xml.find("        <Id>7654321</Id>\n"), std::string::npos);
    EXPECT_NE(xml.find("        <ProductName>Landis &amp; Gyr Ultraheat UH50</ProductName>\n"),
              std::string::npos);
    EXPECT_NE(xml.find("        <Status>80</Status>\n"), std::string::npos);
    EXPECT_NE(xml.find("        <Signature>1234</Signature>\n"), std::string::npos);
    EXPECT_NE(xml.find("        <Unit>Time Point (time &amp; date)</Unit>\n"), std::string::npos);
    EXPECT_NE(xml.find("        <Value>2019-03-07T14:30:00</Value>\n"), std::string::npos);
}

// Manufacturer data have no VIF, so the Unit element is left out altogether. The DIF also replaces
// the usual function text.
TEST(RenderReplyXml, ManufacturerRecordHasNoUnit) {
    const struct {
        std::uint8_t dif;
        const char* function;
    } cases[] = {{0x0F, "Manufacturer specific"}, {0x1F, "More records follow"}};
    for (const auto& c : cases) {
        ParsedReply parsed(concat(kamstrupHeader, {c.dif, 0x01, 0xAB}));
        EXPECT_EQ(render(parsed), std::string(kSlaveLines) + "    <DataRecord id=\"0\">\n" +
                                      "        <Function>" + c.function + "</Function>\n" +
                                      "        <Value>01 AB</Value>\n"
                                      "    </DataRecord>\n"
                                      "</MBusData>\n");
    }
}

// Three bytes are too few for a header, yet the failed parse leaves the kind at VARIABLE.
// Rendering looks at the kind alone, so it shows the zero header; "@@@" is how a zero manufacturer
// reads.
TEST(RenderReplyXml, ShortVariableStructureShowsZeroHeader) {
    ParsedReply parsed({0x78, 0x56, 0x34});
    EXPECT_EQ(render(parsed),
              "<MBusData>\n"
              "    <SlaveInformation>\n"
              "        <Id>0</Id>\n"
              "        <Manufacturer>@@@</Manufacturer>\n"
              "        <Version>0</Version>\n"
              "        <ProductName></ProductName>\n"
              "        <Medium>Other</Medium>\n"
              "        <AccessNumber>0</AccessNumber>\n"
              "        <Status>00</Status>\n"
              "        <Signature>0000</Signature>\n"
              "    </SlaveInformation>\n"
              "</MBusData>\n");
}

// 0x99 must print as 153; through a signed char it would come out as -103.
TEST(RenderReplyXml, VersionIsUnsigned) {
    ParsedReply parsed({0x00, 0x00, 0x00, 0x00, 0x65, 0x32, 0x99, 0x07, 0xFF, 0x00, 0x00, 0x00});
    const std::string xml = render(parsed);
    EXPECT_NE(xml.find("<Version>153</Version>"), std::string::npos);
    EXPECT_NE(xml.find("<ProductName>Siemens WFH21</ProductName>"), std::string::npos);
    EXPECT_NE(xml.find("<AccessNumber>255</AccessNumber>"), std::string::npos);
}

TEST(RenderReplyXml, ErrorDocument) {
    ParsedReply parsed({0x08}, 0x70);
    EXPECT_EQ(render(parsed),
              "<MBusData>\n"
              "    <SlaveInformation>\n"
              "        <Error>Application busy</Error>\n"
              "    </SlaveInformation>\n"
              "</MBusData>\n");
}

// Status bit 0x80 selects binary counters and its absence BCD, so the same bytes 78 56 34 12 read
// as 0x12345678 = 305419896 or as 12345678. Bit 0x40 selects the function text for both counters.
// Each unit byte gives its own unit through the low six bits, 0xC5 being 5 and 0xB8 being 56,
// while the top bits of the two together name the medium.
TEST(RenderReplyXml, FixedDocumentDecodesCountersByStatus) {
    const struct {
        std::uint8_t status;
        const char* function;
        const char* status_text;
        const char* counter1;
        const char* counter2;
    } cases[] = {{0xC0, "Stored value", "C0", "305419896", "-1"},
                 {0x00, "Actual value", "00", "12345678", "166666665"}};
    for (const auto& c : cases) {
        ParsedReply parsed({0x21, 0x43, 0x65, 0x07, 0x05, c.status, 0xC5, 0xB8,  //
                            0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF},
                           0x73);
        EXPECT_EQ(render(parsed), std::string("<MBusData>\n"
                                              "    <SlaveInformation>\n"
                                              "        <Id>7654321</Id>\n"
                                              "        <Medium>Heat Mode 2</Medium>\n"
                                              "        <AccessNumber>5</AccessNumber>\n"
                                              "        <Status>") +
                                      c.status_text +
                                      "</Status>\n"
                                      "    </SlaveInformation>\n"
                                      "    <DataRecord id=\"0\">\n"
                                      "        <Function>" +
                                      c.function +
                                      "</Function>\n"
                                      "        <Unit>kWh</Unit>\n"
                                      "        <Value>" +
                                      c.counter1 +
                                      "</Value>\n"
                                      "    </DataRecord>\n"
                                      "    <DataRecord id=\"1\">\n"
                                      "        <Function>" +
                                      c.function +
                                      "</Function>\n"
                                      "        <Unit>1e-3 \302\260C</Unit>\n"
                                      "        <Value>" +
                                      c.counter2 +
                                      "</Value>\n"
                                      "    </DataRecord>\n"
                                      "</MBusData>\n");
    }
}

// A value-initialised reply has kind 0, which matches no document type, so there is nothing to
// render.
TEST(RenderReplyXml, NothingForUndecodedReply) {
    ReplyData reply{};
    EXPECT_EQ(renderReplyXml(&reply), nullptr);
    EXPECT_EQ(renderReplyXml(nullptr), nullptr);
}

// Elements far larger than the reserve before each record must still come out whole.
TEST(RenderReplyXml, GrowsForElementsLargerThanReserve) {
    ReplyData reply{};
    reply.kind = VARIABLE;
    constexpr int kRecords = 40;
    for (int i = 0; i < kRecords; ++i) {
        DataRecord* record = newDataRecord();
        ASSERT_NE(record, nullptr);
        record->dif = 0x0D;
        record->vif = 0x7C;
        // Fills the unit up to its last character; the record started zeroed, so the terminator
        // stays in place. Every character is one that escaping lengthens.
        std::memset(record->plainUnit, '&', 127);
        std::memset(record->data, '"', 191);
        record->dataSize = 191;
        appendDataRecord(&reply, record);
    }
    const XmlText text = renderReplyXml(&reply);
    // Released before the assertions because the text does not refer to the records, and a failing
    // ASSERT would leave the test early.
    freeDataRecords(reply.variable.records);
    ASSERT_NE(text, nullptr);
    const std::string xml = text.get();

    std::string unit;
    for (int i = 0; i < 127; ++i) unit += "&amp;";
    std::string value;  // cut by the 768-byte scratch text to 127 entities
    // Each entity takes six characters, so 127 of them fill 762 bytes. The six bytes left cannot
    // hold another one plus the terminator.
    for (int i = 0; i < 127; ++i) value += "&quot;";
    std::string expected;
    for (int i = 0; i < kRecords; ++i) {
        expected += "    <DataRecord id=\"" + std::to_string(i) + "\">\n" +
                    "        <Function>Instantaneous value</Function>\n" + "        <Unit>" + unit +
                    "</Unit>\n" + "        <Value>" + value + "</Value>\n" + "    </DataRecord>\n";
    }
    // The identification comes first, so the document has to be longer than its records. The
    // comparison then starts at the first record and runs to the end.
    ASSERT_GT(xml.size(), expected.size());
    EXPECT_EQ(xml.substr(xml.find("    <DataRecord")), expected + "</MBusData>\n");
}

// A character is copied only while the longest entity, six characters, and a terminator still fit.
// With size 9, "abc" is written and then only six bytes remain, so copying stops. Size 6 is too
// small from the start, even for a plain letter. The result is always terminated and no entity is
// cut in half.
TEST(EscapeXml, ReplacesAndCuts) {
    const struct {
        const char* source;
        std::size_t size;
        const char* expected;
    } cases[] = {
        {"a&b<c>d\"e'f", 64, "a&amp;b&lt;c&gt;d&quot;e'f"},
        {"&&", 7, "&amp;"},
        {"abc", 6, ""},
        {"abcdefgh", 9, "abc"},
        {"", 64, ""},
        {nullptr, 64, ""},
    };
    for (const auto& c : cases) {
        char destination[80];
        // The filler makes a write beyond the given size visible. The array is larger than the
        // biggest size in the table, so the byte at that index exists.
        std::memset(destination, 'x', sizeof destination);
        escapeXml(destination, c.source, c.size);
        EXPECT_STREQ(destination, c.expected) << (c.source ? c.source : "null") << " " << c.size;
        EXPECT_EQ(destination[c.size], 'x') << "wrote past the destination";
    }
    escapeXml(nullptr, "a", 8);
}

// The string kept per thread trades places with the caller's, so one string carries documents of
// every size in turn: each must come out exactly as the heap text, with nothing of the one before.
TEST(RenderReplyXmlIntoString, GivesTheHeapDocumentsOneAfterAnotherInOneString) {
    ReplyData large{};
    large.kind = VARIABLE;  // and no record count, so its string must grow as it goes
    for (int i = 0; i < 40; ++i) {
        DataRecord* record = newDataRecord();
        ASSERT_NE(record, nullptr);
        record->dif = 0x0D;
        record->vif = 0x7C;
        std::memset(record->plainUnit, '<', 127);
        // The letter changes from record to record, so text left over from another place would
        // show up in the comparison.
        std::memset(record->data, 'a' + i % 26, 191);
        record->dataSize = 191;
        appendDataRecord(&large, record);
    }
    const ParsedReply example(concat(kamstrupHeader, {0x04, 0x06, 0x39, 0x30, 0x00, 0x00}));
    const ParsedReply empty(kamstrupHeader);
    // The counters are missing from these bytes and read as zero.
    const ParsedReply fixed({0x21, 0x43, 0x65, 0x07, 0x05, 0x00, 0xC5, 0xB8}, 0x73);
    const ParsedReply error({0x05}, 0x70);
    // The large document is followed by small ones and then returns, so the string both shrinks
    // and grows. A leftover tail or a lost reallocation would break a comparison.
    const ReplyData* const sequence[] = {&large,       &example.reply, &large,
                                         &empty.reply, &fixed.reply,   &large,
                                         &error.reply, &example.reply, &empty.reply};
    std::string xml;
    for (const ReplyData* reply : sequence) {
        // The heap form serves as the reference for the string form in every step.
        const XmlText expected = renderReplyXml(reply);
        ASSERT_NE(expected, nullptr);
        ASSERT_TRUE(renderReplyXml(reply, xml));
        EXPECT_EQ(xml, expected.get());
    }
    // Freed only after the loop, since the sequence refers to this hand-built reply three times.
    freeDataRecords(large.variable.records);
}

// The caller's string is changed only on success, so after a false result it still holds the
// earlier document.
TEST(RenderReplyXmlIntoString, LeavesTheStringAloneWhenNothingIsRendered) {
    std::string xml = "old";
    const ReplyData undecoded{};
    EXPECT_FALSE(renderReplyXml(&undecoded, xml));
    EXPECT_FALSE(renderReplyXml(nullptr, xml));
    EXPECT_EQ(xml, "old");
}

// The two partial renderers return an empty string for null, so their result can be used without a
// null check, unlike that of renderReplyXml.
TEST(DataRecordXml, EmptyForNullInput) {
    EXPECT_STREQ(dataRecordXml(nullptr, 0), "");
    EXPECT_STREQ(slaveInformationXml(nullptr), "");
}

}  // namespace
}  // namespace mbus
