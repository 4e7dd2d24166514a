/*
 * Renders a decoded reading as an aligned table, a JSON object or CSV rows, all built in memory
 * and returned as one string. Table and CSV take each point through the same five-column row and
 * replace control characters, while JSON reads the point's fields directly and escapes them
 * instead. The table needs two passes over its rows, since no row can be padded before the widest
 * text of each column is known.
 */
#include "app/core/reading_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "text/ansi_text.h"

namespace app {
namespace {

using Row = std::array<std::u16string, 5>;

// The order here must match the headings in formatTable and formatCsv, which are written out
// separately.
Row rowOf(const DataPoint& point) {
    return {point.id, point.name, point.value, point.unit, point.function};
}

// Needs a whole code point: the last range lies beyond 0xFFFF, and half of a surrogate pair falls
// in none of the ranges.
bool isWide(char32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// Terminal columns of a text: one per character, two for East Asian wide ones.
std::size_t displayWidth(std::u16string_view text) {
    std::size_t width = 0;
    // The loop has no step of its own because takeCodePoint moves `i` past what it took; a
    // surrogate pair is therefore measured once, not twice.
    for (std::size_t i = 0; i < text.size();) width += isWide(text::takeCodePoint(text, i)) ? 2 : 1;
    return width;
}

bool isControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// Meter texts reach the terminal: control characters (an escape sequence, a line break inside
// a value) are shown as U+FFFD so that they can neither drive the terminal nor break a row.
std::string printable(std::u16string_view text) {
    std::u16string shown(text);
    for (char16_t& unit : shown) {
        // One unit replaces one unit, and both count as one column, so a width measured on the
        // original text also holds for the shown one.
        if (isControl(unit)) unit = 0xFFFD;
    }
    return text::utf16ToAnsi(shown);
}

void appendPadded(std::string& out, std::u16string_view text, std::size_t width) {
    out += printable(text);
    // `width` must be at least the text's own width, or the unsigned subtraction wraps round. The
    // padding counts columns, not bytes: "温度" takes 6 bytes in UTF-8 but 4 columns, so a width of
    // 7 adds 3 blanks.
    out.append(width - displayWidth(text), ' ');
}

std::string formatTable(const MeterIdentification& identification, const PointList& points) {
    std::string out;
    out += "Address       " + printable(identification.address) + "\n";
    out += "Manufacturer  " + printable(identification.manufacturer) + "\n";
    out += "Version       " + printable(identification.version) + "\n";
    out += "Medium        " + printable(identification.medium) + "\n\n";

    // The headings go in as the first row so that they count towards the widths: a column holding
    // only "°C" is still 4 wide because of "Unit".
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
        // An empty last column would leave the padding of the others at the line's end. If the
        // line were all blanks, find_last_not_of would give npos, and adding 1 wraps to 0, which
        // erases everything.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string jsonString(std::u16string_view text) {
    std::string out = "\"";
    // Runs are converted whole because the two halves of a surrogate pair must reach utf16ToAnsi
    // together. The units that end a run are never surrogates, so a pair is not split.
    std::u16string plain;  // a run of characters that need no escape
    for (char16_t unit : text) {
        if (unit != u'"' && unit != u'\\' && !isControl(unit)) {
            plain.push_back(unit);
            continue;
        }
        out += text::utf16ToAnsi(plain);
        plain.clear();
        char escaped[8];
        if (isControl(unit)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
        } else {
            std::snprintf(escaped, sizeof escaped, "\\%c", static_cast<char>(unit));
        }
        out += escaped;
    }
    out += text::utf16ToAnsi(plain);
    return out + "\"";
}

std::string formatJson(const MeterIdentification& identification, const PointList& points) {
    std::string out = "{\n";
    out += "  \"address\": " + jsonString(identification.address) + ",\n";
    out += "  \"manufacturer\": " + jsonString(identification.manufacturer) + ",\n";
    out += "  \"version\": " + jsonString(identification.version) + ",\n";
    out += "  \"medium\": " + jsonString(identification.medium) + ",\n";
    out += "  \"records\": [";
    // Written before each record, so the comma comes only between records and none follows the
    // last.
    const char* separator = "\n";
    for (const auto& point : points) {
        out += separator;
        out += "    {\"id\": " + jsonString(point->id) + ", \"name\": " + jsonString(point->name) +
               ", \"value\": " + jsonString(point->value) +
               ", \"unit\": " + jsonString(point->unit) +
               ", \"function\": " + jsonString(point->function) + "}";
        separator = ",\n";
    }
    out += points.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::string csvField(std::u16string_view text) {
    std::string field = printable(text);
    // Line breaks are already replaced by printable, so only a comma or a quote calls for quoting.
    // Quotes inside are doubled: 5" pipe becomes "5"" pipe".
    if (field.find_first_of(",\"") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string formatCsv(const MeterIdentification& identification, const PointList& points) {
    // One table, so that a spreadsheet or a CSV reader takes it whole: the identification is
    // repeated on every record's row.
    const std::string meter =
        csvField(identification.address) + "," + csvField(identification.manufacturer) + "," +
        csvField(identification.version) + "," + csvField(identification.medium);
    std::string out = "address,manufacturer,version,medium,id,name,value,unit,function\n";
    for (const auto& point : points) {
        const Row row = rowOf(*point);
        out += meter + "," + csvField(row[0]) + "," + csvField(row[1]) + "," + csvField(row[2]) +
               "," + csvField(row[3]) + "," + csvField(row[4]) + "\n";
    }
    return out;
}

}  // namespace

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
                          ReportFormat format) {
    switch (format) {
        case ReportFormat::Json:
            return formatJson(identification, points);
        case ReportFormat::Csv:
            return formatCsv(identification, points);
        case ReportFormat::Table:
            break;
    }
    // Placed after the switch so that a value outside the enum also gives a table.
    return formatTable(identification, points);
}

}  // namespace app
