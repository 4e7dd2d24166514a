/*
 * Builds the values the command-line tests compare the program's output with, by running the
 * decoder and the application core inside the test process. Reply bytes become an XML document,
 * the document becomes identification and points, and a single reply also yields meanings. The
 * workbook's expected text is spelled out here from the points. A failed decode marks the running
 * test as failed, yet a reading is still returned.
 */
#include "expected_reading.h"

#include <gtest/gtest.h>

#include "mbus/decode_reply.h"
#include "text/ansi_text.h"

namespace cli_test {

ExpectedReading expectedReading(const std::vector<unsigned char>& reply) {
    ExpectedReading reading;
    EXPECT_TRUE(mbus::decodeReplyXml(reply.data(), static_cast<int>(reply.size()), reading.xml));
    app::readMeterDocument(text::ansiToUtf16(reading.xml), reading.identification, reading.points);
    reading.meanings = app::telegramMeanings({reply}, reading.points.size());
    return reading;
}

ExpectedReading expectedReadout(const std::vector<std::vector<unsigned char>>& telegrams) {
    ExpectedReading reading;
    std::vector<std::string> documents;
    for (const std::vector<unsigned char>& telegram : telegrams) {
        std::string xml;
        EXPECT_TRUE(mbus::decodeReplyXml(telegram.data(), static_cast<int>(telegram.size()), xml));
        documents.push_back(xml);
    }
    // With no telegrams the XML stays empty, since front() needs at least one element. The
    // meanings are left empty on this path.
    if (!documents.empty()) reading.xml = documents.front();
    app::readTelegramDocuments(documents, reading.identification, reading.points);
    return reading;
}

std::string expectedWorkbook(const app::PointList& points) {
    // The header counts as a row, so two points give 3 rows and 6 columns.
    std::string lines = "sheets\t1\tSheet1\t" + std::to_string(points.size() + 1) +
                        "\t6\n"
                        "0\t0\t1\tid\n0\t1\t1\tName\n0\t2\t1\tRegType\n0\t3\t1\tRegAddress\n"
                        "0\t4\t1\tDataType\n0\t5\t1\tDescription\n";
    // xlrd's cell types: 0 empty, 1 text, 2 number.
    auto textCell = [](int row, int column, const std::u16string& text) {
        return std::to_string(row) + "\t" + std::to_string(column) + "\t" +
               (text.empty() ? "0" : "1") + "\t" + text::utf16ToAnsi(text) + "\n";
    };
    int row = 0;
    for (const auto& point : points) {
        // Incremented first because row 0 is the header; the same number is the id in column 0.
        ++row;
        const std::string number = std::to_string(row);
        lines += number + "\t0\t2\t" + number + "\n";
        lines += textCell(row, 1, point->name);
        lines += textCell(row, 2, u"计量数据");
        lines += textCell(row, 3, point->id);
        lines += textCell(row, 4, u"Float");
        lines += textCell(row, 5, u"");
    }
    return lines;
}

}  // namespace cli_test
