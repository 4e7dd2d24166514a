/*
 * Checks what formatReading makes of an identification and its points as a table, as JSON and as
 * CSV, and which format names parseReportFormat takes. twoPoints supplies one plain point and one
 * with wide characters, a comma, quotes and control characters, which brings out how the formats
 * differ in quoting. Most comparisons take the whole output, so spacing and line ends count.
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
    auto odd = std::make_unique<DataPoint>();
    odd->id = u"12";
    odd->name = u"温度";
    odd->value = u"a,\"b\"";
    odd->unit = u"°C";
    // A newline and the control character U+009B, which the formats must not pass through raw.
    odd->function = u"Line\nbreak\x9b";
    points.push_back(std::move(odd));
    return points;
}

const MeterIdentification kIdentification = {u"12345678", u"KAM", u"8", u"Heat: Outlet"};

TEST(ReadingReport, TableAlignsColumnsByDisplayWidth) {
    PointList points = twoPoints();
    // Keeps control characters out of this test, which is about column widths.
    points[1]->function = u"Stored value";
    // Each of the two characters of 温度 fills two columns, four in all, so four spaces follow it:
    // two to match the width of Energy and two between columns.
    EXPECT_EQ(formatReading(kIdentification, points, ReportFormat::Table),
              "Address       12345678\n"
              "Manufacturer  KAM\n"
              "Version       8\n"
              "Medium        Heat: Outlet\n"
              "\n"
              "ID  Name    Value  Unit  Function\n"
              "0   Energy  12345  kWh   Instantaneous value\n"
              "12  温度    a,\"b\"  °C    Stored value\n");
}

TEST(ReadingReport, JsonEscapesQuotesAndControlCharacters) {
    EXPECT_EQ(formatReading(kIdentification, twoPoints(), ReportFormat::Json),
              "{\n"
              "  \"address\": \"12345678\",\n"
              "  \"manufacturer\": \"KAM\",\n"
              "  \"version\": \"8\",\n"
              "  \"medium\": \"Heat: Outlet\",\n"
              "  \"records\": [\n"
              "    {\"id\": \"0\", \"name\": \"Energy\", \"value\": \"12345\", \"unit\": \"kWh\", "
              "\"function\": \"Instantaneous value\"},\n"
              "    {\"id\": \"12\", \"name\": \"温度\", \"value\": \"a,\\\"b\\\"\", \"unit\": "
              "\"°C\", \"function\": \"Line\\u000abreak\\u009b\"}\n"
              "  ]\n"
              "}\n");
    // Without data the fields are still there, and the list closes on the same line.
    EXPECT_EQ(formatReading({}, {}, ReportFormat::Json),
              "{\n  \"address\": \"\",\n  \"manufacturer\": \"\",\n  \"version\": \"\",\n"
              "  \"medium\": \"\",\n  \"records\": []\n}\n");
}

TEST(ReadingReport, CsvQuotesOnlyWhereNeeded) {
    // The identification is repeated on each row. Control characters become U+FFFD, so a point
    // never spreads over two lines, and quotes inside a quoted field are doubled.
    EXPECT_EQ(formatReading(kIdentification, twoPoints(), ReportFormat::Csv),
              "address,manufacturer,version,medium,id,name,value,unit,function\n"
              "12345678,KAM,8,Heat: Outlet,0,Energy,12345,kWh,Instantaneous value\n"
              "12345678,KAM,8,Heat: Outlet,12,温度,\"a,\"\"b\"\"\",°C,Line\uFFFDbreak\uFFFD\n");
    const MeterIdentification quoted = {u"1", u"A,B", u"", u"\"x\""};
    // The header line has 64 characters with its newline, so the cut starts at the first row.
    EXPECT_EQ(formatReading(quoted, twoPoints(), ReportFormat::Csv).substr(64, 25),
              "1,\"A,B\",,\"\"\"x\"\"\",0,Energy");
    EXPECT_EQ(formatReading(kIdentification, {}, ReportFormat::Csv),
              "address,manufacturer,version,medium,id,name,value,unit,function\n");
}

TEST(ReadingReport, TableShowsControlCharactersAsReplacement) {
    PointList points;
    points.push_back(std::make_unique<DataPoint>());
    // Printed raw, this would command a terminal. Only the two control characters are replaced;
    // the printable "[2J" between them stays.
    points[0]->value = u"\x1b[2J\x9b";
    const MeterIdentification identification = {u"1\r", u"", u"", u""};
    const std::string table = formatReading(identification, points, ReportFormat::Table);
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
    EXPECT_FALSE(parseReportFormat("CSV", format));
    EXPECT_FALSE(parseReportFormat("", format));
    // The names are case-sensitive, and the two failed calls have left the earlier result in
    // place.
    EXPECT_EQ(format, ReportFormat::Csv);
}

}  // namespace
}  // namespace app
