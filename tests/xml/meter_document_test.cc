// The calling sequence the application uses on the documents the decoder writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbus/decode_reply.h"
#include "xml/markup_doc.h"

namespace xml {
namespace {

// The defaulted comparison checks all four strings, so whole record lists can be compared in one
// expectation.
struct Record {
    std::u16string id, function, unit, value;
    bool operator==(const Record&) const = default;
};

// A field whose element is absent from the document stays empty, and the tests rely on that for
// replies without a manufacturer or version.
struct Reading {
    std::u16string id, manufacturer, version, medium;
    std::vector<Record> records;
};

// Walks a meter document in the order the result list is filled: the identification
// children of SlaveInformation, then every DataRecord after it.
Reading readMeterDocument(const std::u16string& text) {
    Reading reading;
    MarkupDoc doc;
    // Empties the document before the real load, as the application's sequence does; the second
    // load replaces everything again.
    doc.loadText(nullptr);
    doc.loadText(text.c_str());
    // A seek only selects an element, and descend then makes its children the level to search.
    // With another root, or no element at all, the reading is returned empty.
    if (!doc.seekElement(u"MBusData") || !doc.descend()) return reading;
    // A failed seek leaves the position unchanged, so without this element the record search below
    // still begins before the first child.
    if (doc.seekElement(u"SlaveInformation")) {
        doc.descend();
        // A null name matches any element, so this visits the children in document order. Names
        // not listed here are passed over, and a repeated name keeps its last text.
        while (doc.seekElement(nullptr)) {
            const std::u16string name = doc.tagName();
            if (name == u"Id") reading.id = doc.elementText();
            if (name == u"Manufacturer") reading.manufacturer = doc.elementText();
            if (name == u"Version") reading.version = doc.elementText();
            if (name == u"Medium") reading.medium = doc.elementText();
        }
        // Returns to SlaveInformation itself. Without this step the search for DataRecord would
        // run among its children and find nothing.
        doc.ascend();
    }
    // Seeking goes forward from the current element, so each turn finds the next record. A
    // DataRecord placed before SlaveInformation would be missed.
    while (doc.seekElement(u"DataRecord")) {
        // A new Record for each element keeps the unit of one record from carrying over to a later
        // one that has none.
        Record record;
        // The attribute has to be read before descending, because afterwards the position is
        // before the first child and no longer on the DataRecord.
        record.id = doc.attributeValue(u"id");
        if (doc.descend()) {
            while (doc.seekElement(nullptr)) {
                const std::u16string name = doc.tagName();
                if (name == u"Function") record.function = doc.elementText();
                if (name == u"Unit") record.unit = doc.elementText();
                if (name == u"Value") record.value = doc.elementText();
            }
            // Goes back up to the DataRecord so that the outer seek continues with its siblings.
            doc.ascend();
        }
        // Runs for a record without children too, which is then kept with its id and empty texts.
        reading.records.push_back(record);
    }
    doc.ascend();
    return reading;
}

std::u16string fromUtf8(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Testing for a following byte keeps a lead byte at the very end from reading past the
        // string; it is copied as it stands.
        if (byte < 0x80 || i + 1 >= bytes.size()) {
            out += static_cast<char16_t>(byte);
        } else {  // the decoder's tables hold only two-byte sequences
            // The lead byte gives the upper five bits and the next byte the lower six: 0xC3 0xA9
            // becomes (3 << 6) | 0x29 = 0xE9. The increment consumes the second byte, so the loop
            // does not see it again.
            out += static_cast<char16_t>(((byte & 0x1F) << 6) | (bytes[++i] & 0x3F));
        }
    }
    return out;
}

// Serves both as input for the reader and as the exact text expected from the decoder, so a change
// to its indentation or line breaks also changes what the decoder has to write.
const char16_t* const VariableDocument =
    u"<MBusData>\n"
    u"    <SlaveInformation>\n"
    u"        <Id>12345678</Id>\n"
    u"        <Manufacturer>KAM</Manufacturer>\n"
    u"        <Version>8</Version>\n"
    u"        <ProductName>Kamstrup Multical 601</ProductName>\n"
    u"        <Medium>Heat: Outlet</Medium>\n"
    u"        <AccessNumber>42</AccessNumber>\n"
    u"        <Status>00</Status>\n"
    u"        <Signature>0000</Signature>\n"
    u"    </SlaveInformation>\n"
    u"    <DataRecord id=\"0\">\n"
    u"        <Function>Instantaneous value</Function>\n"
    u"        <Unit>Energy (kWh)</Unit>\n"
    u"        <Value>12345</Value>\n"
    u"    </DataRecord>\n"
    u"    <DataRecord id=\"1\">\n"
    u"        <Function>Instantaneous value</Function>\n"
    u"        <Unit>Time Point (date)</Unit>\n"
    u"        <Value>2019-03-07</Value>\n"
    u"    </DataRecord>\n"
    u"</MBusData>\n";

TEST(MeterDocument, VariableReplyGivesIdentificationAndRecords) {
    // readMeterDocument keeps its document to itself, so a separate one is loaded here to check
    // the result and the log.
    MarkupDoc doc;
    EXPECT_TRUE(doc.loadText(VariableDocument));
    EXPECT_EQ(doc.problemLog(), u"");
    const Reading reading = readMeterDocument(VariableDocument);
    EXPECT_EQ(reading.id, u"12345678");
    EXPECT_EQ(reading.manufacturer, u"KAM");
    EXPECT_EQ(reading.version, u"8");
    EXPECT_EQ(reading.medium, u"Heat: Outlet");
    EXPECT_EQ(
        reading.records,
        (std::vector<Record>{{u"0", u"Instantaneous value", u"Energy (kWh)", u"12345"},
                             {u"1", u"Instantaneous value", u"Time Point (date)", u"2019-03-07"}}));
}

TEST(MeterDocument, EscapedTextsAndRecordsWithoutUnit) {
    const Reading reading = readMeterDocument(
        u"<MBusData>\n"
        u"    <SlaveInformation>\n"
        u"        <Id>7654321</Id>\n"
        u"        <Manufacturer>LUG</Manufacturer>\n"
        u"        <Version>153</Version>\n"
        u"        <ProductName>Landis &amp; Gyr Ultraheat UH50</ProductName>\n"
        u"        <Medium>Heat: Outlet</Medium>\n"
        u"        <AccessNumber>0</AccessNumber>\n"
        u"        <Status>80</Status>\n"
        u"        <Signature>1234</Signature>\n"
        u"    </SlaveInformation>\n"
        u"    <DataRecord id=\"0\">\n"
        u"        <Function>Instantaneous value</Function>\n"
        u"        <Unit>Time Point (time &amp; date)</Unit>\n"
        u"        <Value>2019-03-07 12:30</Value>\n"
        u"    </DataRecord>\n"
        u"    <DataRecord id=\"1\">\n"
        u"        <Function>Manufacturer specific</Function>\n"
        u"        <Value>01 AB</Value>\n"
        u"    </DataRecord>\n"
        u"</MBusData>\n");
    EXPECT_EQ(reading.id, u"7654321");
    EXPECT_EQ(reading.version, u"153");
    // The reference in the unit comes back as a plain "&", and the second record has an empty unit
    // because its element is missing.
    EXPECT_EQ(reading.records,
              (std::vector<Record>{
                  {u"0", u"Instantaneous value", u"Time Point (time & date)", u"2019-03-07 12:30"},
                  {u"1", u"Manufacturer specific", u"", u"01 AB"}}));
}

TEST(MeterDocument, FixedReplyGivesBothCounters) {
    const Reading reading = readMeterDocument(
        u"<MBusData>\n"
        u"    <SlaveInformation>\n"
        u"        <Id>12345678</Id>\n"
        u"        <Medium>Water</Medium>\n"
        u"        <AccessNumber>1</AccessNumber>\n"
        u"        <Status>00</Status>\n"
        u"    </SlaveInformation>\n"
        u"    <DataRecord id=\"0\">\n"
        u"        <Function>Actual value</Function>\n"
        u"        <Unit>Volume (m^3)</Unit>\n"
        u"        <Value>1234</Value>\n"
        u"    </DataRecord>\n"
        u"    <DataRecord id=\"1\">\n"
        u"        <Function>Actual value</Function>\n"
        u"        <Unit>Volume (m^3)</Unit>\n"
        u"        <Value>5678</Value>\n"
        u"    </DataRecord>\n"
        u"</MBusData>\n");
    EXPECT_EQ(reading.id, u"12345678");
    // No Manufacturer element was present, so the field keeps its initial empty string.
    EXPECT_EQ(reading.manufacturer, u"");
    EXPECT_EQ(reading.medium, u"Water");
    ASSERT_EQ(reading.records.size(), 2u);
    EXPECT_EQ(reading.records[1], (Record{u"1", u"Actual value", u"Volume (m^3)", u"5678"}));
}

TEST(MeterDocument, ErrorReplyAndRecordSearchWithoutSlaveInformation) {
    const Reading error = readMeterDocument(
        u"<MBusData>\n"
        u"    <SlaveInformation>\n"
        u"        <Error>Application busy</Error>\n"
        u"    </SlaveInformation>\n"
        u"</MBusData>\n");
    // Error is a child like any other to the reader: its name matches no field, so its text is
    // dropped.
    EXPECT_EQ(error.id, u"");
    EXPECT_TRUE(error.records.empty());

    // Without SlaveInformation the record search starts at the first child of MBusData.
    const Reading bare = readMeterDocument(
        u"<MBusData><DataRecord id=\"0\"/><DataRecord id=\"1\"><Value>7</Value></DataRecord>"
        u"</MBusData>");
    EXPECT_EQ(bare.records, (std::vector<Record>{{u"0", u"", u"", u""}, {u"1", u"", u"", u"7"}}));

    // The root name is checked first, so the DataRecord under Other is not reached.
    EXPECT_TRUE(readMeterDocument(u"<Other><DataRecord id=\"0\"/></Other>").records.empty());
    EXPECT_TRUE(readMeterDocument(u"").records.empty());
}

TEST(MeterDocument, DecoderOutputReadsBack) {
    // The worked example of a variable reply: long frame, RSP_UD, CI 0x72.
    std::vector<unsigned char> frame = {0x68, 0x19, 0x19, 0x68, 0x08, 0x01, 0x72, 0x78, 0x56, 0x34,
                                        0x12, 0x2D, 0x2C, 0x08, 0x04, 0x2A, 0x00, 0x00, 0x00, 0x04,
                                        0x06, 0x39, 0x30, 0x00, 0x00, 0x42, 0x6C, 0x67, 0x23};
    unsigned char sum = 0;
    // The sum starts at index 4, behind the four leading bytes, and covers the other 29 - 4 = 25.
    // The cast keeps it modulo 256, and it is appended after the loop so that it does not include
    // itself.
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<unsigned char>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(0x16);
    std::string xml;
    ASSERT_TRUE(mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml));
    const std::u16string text = fromUtf8(xml);
    // Comparing the whole text pins the element order and white space of the decoder output, which
    // reading the fields back would not notice.
    EXPECT_EQ(text, VariableDocument);
    const Reading reading = readMeterDocument(text);
    EXPECT_EQ(reading.id, u"12345678");
    EXPECT_EQ(reading.records.size(), 2u);
}

}  // namespace
}  // namespace xml
