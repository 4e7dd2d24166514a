/*
 * Checks the three report formats, table, JSON and CSV, against exact texts built from one shared
 * reading. twoPoints gives one plain and one awkward record, and twoMeanings gives the decoded
 * meaning for the first only. Meanings are matched to points by position, so the two lists have to
 * stay in step. The formats treat difficult characters differently: JSON escapes them, while CSV
 * and the table put U+FFFD in place of control characters.
 */
#include "app/core/reading_report.h"

#include <gtest/gtest.h>

namespace app {
namespace {

PointList twoPoints() {
    PointList points;
    auto energy = std::make_unique<DataPoint>();
    energy->id = u"0";
    energy->name = u"Energy";
    energy->value = u"12345";
    energy->unit = u"kWh";
    energy->function = u"Instantaneous value";
    points.push_back(std::move(energy));
    // Carries what the formats must cope with: wide characters, a comma, quotes, a line break and
    // the control character U+009B.
    auto odd = std::make_unique<DataPoint>();
    odd->id = u"12";
    odd->name = u"温度";
    odd->value = u"a,\"b\"";
    odd->unit = u"°C";
    odd->function = u"Line\nbreak\x9b";
    points.push_back(std::move(odd));
    return points;
}

const MeterIdentification kIdentification = {u"12345678", u"KAM", u"8", u"Heat: Outlet"};

TEST(ReadingReport, TableAlignsColumnsByDisplayWidth) {
    PointList points = twoPoints();
    // The control characters are taken out here, so that this test is about alignment alone.
    points[1]->function = u"Stored value";
    // Widths are counted in terminal columns. The two Chinese characters take four, so four spaces
    // follow them where Energy, six wide, has two. Counting bytes or characters would shift the
    // columns behind them.
    EXPECT_EQ(formatReading(kIdentification, points, {}, ReportFormat::Table),
              "Address       12345678\n"
              "Manufacturer  KAM\n"
              "Version       8\n"
              "Medium        Heat: Outlet\n"
              "\n"
              "ID  Name    Value  Unit  Function\n"
              "0   Energy  12345  kWh   Instantaneous value\n"
              "12  温度    a,\"b\"  °C    Stored value\n");
}

// The meanings of `twoPoints`: the energy record as a meter sends it (12345 kWh), none for the
// other.
RecordMeanings twoMeanings() {
    // The length 0x15 is 21: three bytes of control, address and CI field, twelve of header and
    // six of record. Whoever changes a byte from 0x08 on must also adjust the checksum 0x68 near
    // the end.
    const std::vector<unsigned char> frame = {0x68, 0x15, 0x15, 0x68, 0x08, 0x01, 0x72, 0x78, 0x56,
                                              0x34, 0x12, 0x2D, 0x2C, 0x08, 0x04, 0x01, 0x00, 0x00,
                                              0x00, 0x04, 0x06, 0x39, 0x30, 0x00, 0x00, 0x68, 0x16};
    RecordMeanings meanings = telegramMeanings({frame}, 1);
    // Adds an empty entry for the second point. It becomes null in JSON and eight empty columns in
    // CSV.
    meanings.resize(2);
    return meanings;
}

// The meaning is in the base unit, so 12345 kWh appears as the number 12345000 with unit Wh, next
// to the unchanged texts of the dialog. The control characters survive as escapes, so the original
// text can be read back.
TEST(ReadingReport, JsonKeepsTheDialogsTextsAndAddsTheMeaning) {
    EXPECT_EQ(formatReading(kIdentification, twoPoints(), twoMeanings(), ReportFormat::Json),
              R"({"address":"12345678","manufacturer":"KAM","version":"8","medium":"Heat: Outlet",)"
              R"("records":[{"id":"0","name":"Energy","value":"12345","unit":"kWh",)"
              R"("function":"Instantaneous value","meaning":{"function":"instantaneous",)"
              R"("storage":0,"tariff":0,"subunit":0,"quantity":"energy","value":12345000,)"
              R"("unit":"Wh","modifiers":[]}},)"
              R"({"id":"12","name":"温度","value":"a,\"b\"","unit":"°C",)"
              R"("function":"Line\nbreak\u009b","meaning":null}]})"
              "\n");
    // With nothing to report the object is still complete, with empty texts and an empty list.
    EXPECT_EQ(formatReading({}, {}, {}, ReportFormat::Json),
              R"({"address":"","manufacturer":"","version":"","medium":"","records":[]})"
              "\n");
}

TEST(ReadingReport, CsvQuotesOnlyWhereNeeded) {
    const std::string header =
        "address,manufacturer,version,medium,id,name,value,unit,function,meaning_function,"
        "meaning_storage,meaning_tariff,meaning_subunit,meaning_quantity,meaning_value,"
        "meaning_unit,meaning_modifiers\n";
    // The line break is replaced, not quoted, so each record stays on one line. Each quote inside
    // a field is doubled.
    EXPECT_EQ(
        formatReading(kIdentification, twoPoints(), twoMeanings(), ReportFormat::Csv),
        header +
            "12345678,KAM,8,Heat: Outlet,0,Energy,12345,kWh,Instantaneous value,"
            "instantaneous,0,0,0,energy,12345000,Wh,\n"
            "12345678,KAM,8,Heat: Outlet,12,温度,\"a,\"\"b\"\"\",°C,Line\uFFFDbreak\uFFFD,,,,,,,,"
            "\n");
    const MeterIdentification quoted = {u"1", u"A,B", u"", u"\"x\""};
    // The 25 characters reach exactly to the end of Energy. The medium, itself in quotes, ends up
    // with three on each side: one encloses the field and two stand for its own.
    EXPECT_EQ(formatReading(quoted, twoPoints(), {}, ReportFormat::Csv).substr(header.size(), 25),
              "1,\"A,B\",,\"\"\"x\"\"\",0,Energy");
    // The identification is repeated in each record's line, so without records only the header is
    // left.
    EXPECT_EQ(formatReading(kIdentification, {}, {}, ReportFormat::Csv), header);
}

// ESC, CR and U+009B could steer a terminal that prints the table. Each is replaced singly and the
// printable rest "[2J" stays as plain text.
TEST(ReadingReport, TableShowsControlCharactersAsReplacement) {
    PointList points;
    points.push_back(std::make_unique<DataPoint>());
    points[0]->value = u"\x1b[2J\x9b";
    const MeterIdentification identification = {u"1\r", u"", u"", u""};
    const std::string table = formatReading(identification, points, {}, ReportFormat::Table);
    EXPECT_EQ(table.find('\x1b'), std::string::npos);
    EXPECT_EQ(table.find('\r'), std::string::npos);
    EXPECT_NE(table.find("Address       1\uFFFD\n"), std::string::npos);
    EXPECT_NE(table.find("\uFFFD[2J\uFFFD"), std::string::npos);
}

TEST(ReadingReport, ParsesFormatNames) {
    ReportFormat format = ReportFormat::Json;
    EXPECT_TRUE(parseReportFormat("table", format));
    EXPECT_EQ(format, ReportFormat::Table);
    EXPECT_TRUE(parseReportFormat("csv", format));
    EXPECT_EQ(format, ReportFormat::Csv);
    // Names are matched with their case. A name that is refused leaves the format as it was, here
    // still Csv.
    EXPECT_FALSE(parseReportFormat("CSV", format));
    EXPECT_FALSE(parseReportFormat("", format));
    EXPECT_EQ(format, ReportFormat::Csv);
}

}  // namespace
}  // namespace app
