#include "app/core/reading_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "meaning/reply_json.h"
#include "meaning/reply_table.h"
#include "text/ansi_text.h"
#include "text/utf8_text.h"

namespace app {
namespace {

using Row = std::array<std::u16string, 5>;

Row rowOf(const DataPoint& point) {
    return {point.id, point.name, point.value, point.unit, point.function};
}

bool isWide(char32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// Terminal columns of a text: one per character, two for East Asian wide ones.
std::size_t displayWidth(std::u16string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) width += isWide(text::takeCodePoint(text, i)) ? 2 : 1;
    return width;
}

bool isControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// Meter texts reach the terminal: control characters (an escape sequence, a line break inside
// a value) are shown as U+FFFD so that they can neither drive the terminal nor break a row.
std::string printable(std::u16string_view text) {
    std::u16string shown(text);
    for (char16_t& unit : shown) {
        if (isControl(unit)) unit = 0xFFFD;
    }
    return text::utf16ToAnsi(shown);
}

void appendPadded(std::string& out, std::u16string_view text, std::size_t width) {
    out += printable(text);
    out.append(width - displayWidth(text), ' ');
}

std::string formatTable(const MeterIdentification& identification, const PointList& points) {
    std::string out;
    out += "Address       " + printable(identification.address) + "\n";
    out += "Manufacturer  " + printable(identification.manufacturer) + "\n";
    out += "Version       " + printable(identification.version) + "\n";
    out += "Medium        " + printable(identification.medium) + "\n\n";

    std::vector<Row> rows = {{u"ID", u"Name", u"Value", u"Unit", u"Function"}};
    for (const auto& point : points) rows.push_back(rowOf(*point));
    std::array<std::size_t, 5> widths{};
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < 5; ++column) {
            widths[column] = std::max(widths[column], displayWidth(row[column]));
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < 4; ++column) {
            appendPadded(line, row[column], widths[column] + 2);
        }
        line += printable(row[4]);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string utf8(std::u16string_view text) { return text::utf16ToAnsi(text); }

std::string formatJson(const MeterIdentification& identification, const PointList& points,
                       const RecordMeanings& meanings) {
    text::JsonWriter json;
    json.beginObject();
    writeReadingMembers(json, identification, points, meanings);
    json.endObject();
    return json.text() + "\n";
}

}  // namespace

void writeReadingMembers(text::JsonWriter& json, const MeterIdentification& identification,
                         const PointList& points, const RecordMeanings& meanings) {
    json.key("address").string(utf8(identification.address));
    json.key("manufacturer").string(utf8(identification.manufacturer));
    json.key("version").string(utf8(identification.version));
    json.key("medium").string(utf8(identification.medium));
    json.key("records").beginArray();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const DataPoint& point = *points[i];
        json.beginObject()
            .key("id")
            .string(utf8(point.id))
            .key("name")
            .string(utf8(point.name))
            .key("value")
            .string(utf8(point.value))
            .key("unit")
            .string(utf8(point.unit))
            .key("function")
            .string(utf8(point.function))
            .key("meaning");
        meaning::writeMeaningObject(json, i < meanings.size() ? meanings[i] : std::nullopt);
        json.endObject();
    }
    json.endArray();
}

std::string csvField(std::string_view text) {
    std::string field = text::printableUtf8(text);
    if (field.find_first_of(",\"") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string readingCsvHeader() {
    return std::string("address,manufacturer,version,medium,id,name,value,unit,function,") +
           meaning::kMeaningCsvColumns;
}

std::string readingCsvRows(const MeterIdentification& identification, const PointList& points,
                           const RecordMeanings& meanings, const std::string& prefix) {
    // One table, so that a spreadsheet or a CSV reader takes it whole: the identification is
    // repeated on every record's row.
    const std::string meter = prefix + csvField(utf8(identification.address)) + "," +
                              csvField(utf8(identification.manufacturer)) + "," +
                              csvField(utf8(identification.version)) + "," +
                              csvField(utf8(identification.medium));
    std::string out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        out += meter;
        for (const std::u16string* field : {&points[i]->id, &points[i]->name, &points[i]->value,
                                            &points[i]->unit, &points[i]->function})
            out += "," + csvField(utf8(*field));
        const meaning::MeaningTexts texts = i < meanings.size() && meanings[i]
                                                ? meaning::meaningTexts(*meanings[i])
                                                : meaning::MeaningTexts{};
        for (const std::string& text : texts) out += "," + csvField(text);
        out += "\n";
    }
    return out;
}

bool parseReportFormat(std::string_view text, ReportFormat& format) {
    if (text == "table") {
        format = ReportFormat::Table;
    } else if (text == "json") {
        format = ReportFormat::Json;
    } else if (text == "csv") {
        format = ReportFormat::Csv;
    } else {
        return false;
    }
    return true;
}

std::string formatReading(const MeterIdentification& identification, const PointList& points,
                          const RecordMeanings& meanings, ReportFormat format) {
    switch (format) {
        case ReportFormat::Json:
            return formatJson(identification, points, meanings);
        case ReportFormat::Csv:
            return readingCsvHeader() + "\n" + readingCsvRows(identification, points, meanings);
        case ReportFormat::Table:
            break;
    }
    return formatTable(identification, points);
}

}  // namespace app
