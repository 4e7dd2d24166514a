/*
 * Checks how decoded meter replies become an identification and a list of data points. Some tests
 * build a raw frame with longFrame, let the real decoder write its document in decodedDocument and
 * hand that text to readMeterDocument, so a changed element name in the decoder shows up here too.
 * Others pass hand-written documents with misspelled names, missing ids or records in an odd
 * place. The identification and the list belong to the caller: a field the document does not give
 * keeps its old text, and new points go behind those already there. The last test joins several
 * UTF-8 documents through readTelegramDocuments.
 */
#include "app/core/meter_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbus/decode_reply.h"

namespace app {
namespace {

using Bytes = std::vector<unsigned char>;

// A long RSP_UD frame from primary address 1 around the given CI field and data.
Bytes longFrame(unsigned char ci, const Bytes& data) {
    // Start byte, two length bytes that are filled in below, the start byte again, then control
    // field 0x08, address 1 and the CI field. The last three are the first bytes that the length
    // and the checksum cover.
    Bytes frame = {0x68, 0, 0, 0x68, 0x08, 0x01, ci};
    // Reserved first: GCC 12 at -O3 reports a false -Warray-bounds on the insert otherwise.
    frame.reserve(frame.size() + data.size() + 2);
    frame.insert(frame.end(), data.begin(), data.end());
    // The length counts the control, address and CI fields plus the data, and it stands in the
    // frame twice. The twelve-byte heat meter header alone gives 3 + 12 = 15, that is 0x0F. As one
    // byte holds it, data can have at most 252 bytes.
    frame[1] = frame[2] = static_cast<unsigned char>(3 + data.size());
    unsigned sum = 0;
    // Summed from the control field at index 4, before the checksum and the stop byte are
    // appended, as neither belongs in the sum. Only the low byte of the sum goes into the frame.
    for (std::size_t i = 4; i < frame.size(); ++i) sum += frame[i];
    frame.push_back(static_cast<unsigned char>(sum));
    frame.push_back(0x16);
    return frame;
}

// The document the decoder writes for a frame; its texts here are plain ASCII.
std::u16string decodedDocument(const Bytes& frame) {
    std::string xml;
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml));
    std::u16string wide;
    for (char c : xml) {
        EXPECT_GE(c, 0) << "non-ASCII byte in decoded document";
        // One byte becomes one UTF-16 unit, which is right for ASCII only. A byte of a longer
        // UTF-8 sequence would turn into a wrong character, hence the check above.
        wide.push_back(static_cast<char16_t>(c));
    }
    return wide;
}

// The fixed part of a variable data reply, low bytes first: identification 12345678 in BCD,
// manufacturer 0x2C2D, version 8, medium 4, then access number, status and signature. The
// manufacturer packs three letters of five bits, A being 1: 0x2C2D splits into 11, 1 and 13, which
// reads KAM.
const Bytes kHeatMeterHeader = {0x78, 0x56, 0x34, 0x12, 0x2D, 0x2C,
                                0x08, 0x04, 0x2A, 0x00, 0x00, 0x00};

// The result is the data part for CI field 0x72. Working on a copy leaves the shared header as it
// was for the next test.
Bytes variableData(const Bytes& records) {
    Bytes data = kHeatMeterHeader;
    data.insert(data.end(), records.begin(), records.end());
    return data;
}

// The expected texts of one point, in the order id, name, unit, value, function. The braced rows
// in the tests rely on this order.
struct Row {
    std::u16string id, name, unit, value, function;
};

void expectRows(const PointList& points, const std::vector<Row>& rows) {
    // A wrong count ends this helper before the loop could index past the end of points. It ends
    // the helper only, so the calling test goes on.
    ASSERT_EQ(points.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(points[i]->id, rows[i].id) << "row " << i;
        EXPECT_EQ(points[i]->name, rows[i].name) << "row " << i;
        EXPECT_EQ(points[i]->unit, rows[i].unit) << "row " << i;
        EXPECT_EQ(points[i]->value, rows[i].value) << "row " << i;
        EXPECT_EQ(points[i]->function, rows[i].function) << "row " << i;
    }
}

// Texts that differ from those the replies carry, so a field that was kept can be told from one
// that was read. A new frame or document should not repeat them, or its check would prove nothing.
MeterIdentification previousIdentification() { return {u"99999999", u"OLD", u"1", u"Water"}; }

void expectIdentification(const MeterIdentification& actual, const MeterIdentification& expected) {
    EXPECT_EQ(actual.address, expected.address);
    EXPECT_EQ(actual.manufacturer, expected.manufacturer);
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_EQ(actual.medium, expected.medium);
}

// The date word 0x2367 holds the day in its low five bits (7) and the month in the low four bits
// of the high byte (3). The year is spread over the top bits of both bytes, 3 + 16 = 19, which
// gives 2019-03-07. In the date and time record the bytes 0x1E and 0x0E ahead of the same date are
// minute 30 and hour 14.
TEST(ReadMeterDocument, VariableReplyGivesIdentificationAndOnePointPerRecord) {
    // Energy 12345 kWh, a date, a date and time (its "&" comes escaped), and a
    // manufacturer-specific tail, which has no "Unit" element.
    const Bytes records = {0x04, 0x06, 0x39, 0x30, 0x00, 0x00,  //
                           0x42, 0x6C, 0x67, 0x23,              //
                           0x04, 0x6D, 0x1E, 0x0E, 0x67, 0x23,  //
                           0x0F, 0x01, 0xAB};
    MeterIdentification identification = previousIdentification();
    PointList points;
    readMeterDocument(decodedDocument(longFrame(0x72, variableData(records))), identification,
                      points);

    expectIdentification(identification, {u"12345678", u"KAM", u"8", u"Heat: Outlet"});
    // The decoder writes one Unit text such as "Energy (kWh)", and the reader splits it into name
    // and unit. The tail after 0x0F has no such text, so both stay empty and its raw bytes become
    // the value.
    expectRows(points, {
                           {u"0", u"Energy", u"kWh", u"12345", u"Instantaneous value"},
                           {u"1", u"Time Point", u"date", u"2019-03-07", u"Instantaneous value"},
                           {u"2", u"Time Point", u"time & date", u"2019-03-07T14:30:00",
                            u"Instantaneous value"},
                           {u"3", u"", u"", u"01 AB", u"Manufacturer specific"},
                       });
}

// The header alone is a complete reply: the identification is filled in though no record follows.
TEST(ReadMeterDocument, VariableReplyWithoutRecordsGivesNoPoints) {
    MeterIdentification identification;
    PointList points;
    readMeterDocument(decodedDocument(longFrame(0x72, kHeatMeterHeader)), identification, points);
    EXPECT_EQ(identification.address, u"12345678");
    EXPECT_TRUE(points.empty());
}

// In a fixed reply the BCD bytes 21 43 65 07 give 07654321, shown without the leading zero. The
// medium is spread over the top two bits of 0x86 and 0x13: 10 from the first and 00 from the
// second make 2, Electricity. The counters read 00012345 and 00006789. Manufacturer and version
// have no place in this layout, so the old ones must remain.
TEST(ReadMeterDocument, FixedReplyKeepsTheFieldsItDoesNotCarry) {
    // Identification 7654321, access 5, status 0 (actual BCD values), medium 2, two counters.
    const Bytes data = {0x21, 0x43, 0x65, 0x07, 0x05, 0x00, 0x86, 0x13,
                        0x45, 0x23, 0x01, 0x00, 0x89, 0x67, 0x00, 0x00};
    MeterIdentification identification = previousIdentification();
    PointList points;
    readMeterDocument(decodedDocument(longFrame(0x73, data)), identification, points);

    EXPECT_EQ(identification.address, u"7654321");
    EXPECT_EQ(identification.manufacturer, u"OLD");
    EXPECT_EQ(identification.version, u"1");
    EXPECT_EQ(identification.medium, u"Electricity");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0]->id, u"0");
    EXPECT_EQ(points[0]->value, u"12345");
    EXPECT_EQ(points[0]->function, u"Actual value");
    EXPECT_EQ(points[1]->id, u"1");
    EXPECT_EQ(points[1]->value, u"6789");
}

// CI field 0x70 reports an error instead of data. The decoder still accepts the frame and writes a
// document, so it is the reader that must leave both outputs alone.
TEST(ReadMeterDocument, ApplicationErrorChangesNothing) {
    MeterIdentification identification = previousIdentification();
    PointList points;
    readMeterDocument(decodedDocument(longFrame(0x70, {0x08})), identification, points);
    expectIdentification(identification, previousIdentification());
    EXPECT_TRUE(points.empty());
}

// The root decides: a document whose root is not exactly MBusData is ignored, even when the
// elements below it are spelled right. An empty MBusData root is accepted but gives nothing to
// store.
TEST(ReadMeterDocument, TextWithoutMBusDataChangesNothing) {
    const std::u16string texts[] = {
        u"",
        u"not a document",
        u"<Other><SlaveInformation><Id>1</Id></SlaveInformation>"
        u"<DataRecord id=\"0\"/></Other>",
        u"<mbusdata><DataRecord id=\"0\"/></mbusdata>",
        u"<MBusData/>",
    };
    for (const std::u16string& text : texts) {
        // Set up anew for each text, so that a change made by one case cannot hide or cause a
        // failure in the next.
        MeterIdentification identification = previousIdentification();
        PointList points;
        readMeterDocument(text, identification, points);
        expectIdentification(identification, previousIdentification());
        EXPECT_TRUE(points.empty()) << std::string(text.begin(), text.end());
    }
}

TEST(ReadMeterDocument, PointsAreAppendedToTheList) {
    PointList points;
    points.push_back(std::make_unique<DataPoint>());
    // The list owns its points through unique_ptr, so a point keeps its address when the vector
    // grows. The same address afterwards shows that the old point was neither replaced nor
    // rebuilt.
    const DataPoint* kept = points[0].get();
    MeterIdentification identification;
    readMeterDocument(u"<MBusData><DataRecord id=\"4\"/><DataRecord id=\"5\"/></MBusData>",
                      identification, points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].get(), kept);
    EXPECT_EQ(points[1]->id, u"4");
    EXPECT_EQ(points[2]->id, u"5");
}

TEST(ReadMeterDocument, DocumentWithoutSlaveInformationKeepsIdentification) {
    MeterIdentification identification = previousIdentification();
    PointList points;
    readMeterDocument(
        u"<MBusData>\n"
        u"    <DataRecord id=\"0\">\n"
        u"        <Function>Instantaneous value</Function>\n"
        u"        <Unit>Volume (m m^3)</Unit>\n"
        u"        <Value>42</Value>\n"
        u"    </DataRecord>\n"
        u"</MBusData>\n",
        identification, points);
    expectIdentification(identification, previousIdentification());
    expectRows(points, {{u"0", u"Volume", u"m m^3", u"42", u"Instantaneous value"}});
}

// Of the identification only Version is spelled as the reader expects, so only it changes, from 1
// to 3. In record 0 the texts of unit and VALUE are passed over and Value gives 2. The elements
// dataRecord and DataRecords yield no point at all.
TEST(ReadMeterDocument, NamesAreComparedExactly) {
    MeterIdentification identification = previousIdentification();
    PointList points;
    readMeterDocument(
        u"<MBusData>"
        u"<SlaveInformation><id>1</id><MEDIUM>Gas</MEDIUM><Version>3</Version>"
        u"<ProductName>X</ProductName></SlaveInformation>"
        u"<DataRecord id=\"0\"><unit>Energy (kWh)</unit><VALUE>1</VALUE>"
        u"<Function>Stored value</Function><Value>2</Value></DataRecord>"
        u"<dataRecord id=\"1\"><Value>3</Value></dataRecord>"
        u"<DataRecords id=\"2\"><Value>4</Value></DataRecords>"
        u"</MBusData>",
        identification, points);
    expectIdentification(identification, {u"99999999", u"OLD", u"3", u"Water"});
    expectRows(points, {{u"0", u"", u"", u"2", u"Stored value"}});
}

TEST(ReadMeterDocument, RecordWithoutChildrenShowsOnlyItsId) {
    MeterIdentification identification;
    PointList points;
    readMeterDocument(
        u"<MBusData><DataRecord id=\"3\"/><DataRecord id=\"4\"></DataRecord>"
        u"<DataRecord><Value>5</Value></DataRecord></MBusData>",
        identification, points);
    // A record without an id still becomes a point, with an empty id, and a self-closed record
    // counts like one with an empty body.
    expectRows(
        points,
        {{u"3", u"", u"", u"", u""}, {u"4", u"", u"", u"", u""}, {u"", u"", u"", u"5", u""}});
}

TEST(ReadMeterDocument, RecordsBeforeSlaveInformationAreNotRead) {
    // Records are sought after the identification, never back before it.
    MeterIdentification identification;
    PointList points;
    readMeterDocument(
        u"<MBusData><DataRecord id=\"0\"/><SlaveInformation><Id>5</Id></SlaveInformation>"
        u"<DataRecord id=\"1\"/></MBusData>",
        identification, points);
    // The identification is found although it is not the first child. Record 0 stands ahead of it
    // and is passed over, so the single row is record 1.
    EXPECT_EQ(identification.address, u"5");
    expectRows(points, {{u"1", u"", u"", u"", u""}});
}

TEST(ReadMeterDocument, UnitTextsWithSeveralBrackets) {
    MeterIdentification identification;
    PointList points;
    readMeterDocument(
        u"<MBusData>"
        u"<DataRecord id=\"0\"><Unit>Vol (l (x))</Unit></DataRecord>"
        u"<DataRecord id=\"1\"><Unit>(counts)</Unit></DataRecord>"
        u"<DataRecord id=\"2\"><Unit>Fabrication number</Unit></DataRecord>"
        u"</MBusData>",
        identification, points);
    // The name ends before the first bracket and the unit is the innermost text: "Vol (l (x))"
    // gives Vol and x. A bracket at the very start leaves no name in front of it, so "(counts)"
    // stays whole as the name.
    expectRows(points, {{u"0", u"Vol", u"x", u"", u""},
                        {u"1", u"(counts)", u"", u"", u""},
                        {u"2", u"Fabrication number", u"", u"", u""}});
}

// A readout of several telegrams: the marker of each telegram that more did follow is no
// record (one with data keeps it as manufacturer data); the last telegram's marker stays.
TEST(ReadTelegramDocuments, DropsTheMarkersOfTheTelegramsThatMoreFollowed) {
    auto utf8 = [](const Bytes& frame) {
        std::string xml;
        EXPECT_TRUE(mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml));
        return xml;
    };
    const Bytes energy = {0x04, 0x06, 0x39, 0x30, 0x00, 0x00};
    // VIF 0x13 counts volume in thousandths of a cubic metre, and the bytes 10 27 are 0x2710, so
    // the value is 10000.
    const Bytes volume = {0x04, 0x13, 0x10, 0x27, 0x00, 0x00};
    auto telegram = [&](const Bytes& record, const Bytes& tail) {
        Bytes records = record;
        records.insert(records.end(), tail.begin(), tail.end());
        return utf8(longFrame(0x72, variableData(records)));
    };
    const std::vector<std::string> documents = {
        telegram(energy, {0x1F}),              // a bare marker
        telegram(volume, {0x1F, 0x01, 0xAB}),  // a marker with manufacturer data
        telegram(energy, {0x1F}),              // cut by a limit: more would follow
    };
    struct Case {
        const char* what;
        // How many documents are taken from the front of the list. Which telegram is the last, and
        // so keeps its marker, depends on this number.
        std::size_t telegrams;
        std::vector<Row> rows;
    } cases[] = {
        {"one telegram, as the dialog reads it",
         1,
         {{u"0", u"Energy", u"kWh", u"12345", u"Instantaneous value"},
          {u"1", u"", u"", u"", u"More records follow"}}},
        {"three",
         3,
         {{u"0", u"Energy", u"kWh", u"12345", u"Instantaneous value"},
          {u"1", u"Volume", u"m m^3", u"10000", u"Instantaneous value"},
          {u"2", u"", u"", u"01 AB", u"Manufacturer specific"},
          {u"3", u"Energy", u"kWh", u"12345", u"Instantaneous value"},
          {u"4", u"", u"", u"", u"More records follow"}}},
    };
    // The three documents hold two records each, six in all. Dropping the bare marker of the first
    // leaves five, numbered 0 to 4 without a gap, so the volume gets id 1 and not 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeterIdentification identification;
        PointList points;
        readTelegramDocuments(
            {documents.begin(), documents.begin() + static_cast<long>(c.telegrams)}, identification,
            points);
        expectIdentification(identification, {u"12345678", u"KAM", u"8", u"Heat: Outlet"});
        expectRows(points, c.rows);
    }
}

}  // namespace
}  // namespace app
