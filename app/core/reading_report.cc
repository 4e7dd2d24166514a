/*
 * Renders a meter's identification and records as an aligned text table, JSON or CSV.
 * formatReading picks the form; the JSON members, the CSV header and the CSV rows can also be had
 * separately, for callers that build a larger document. Record meanings are matched to points by
 * index, and a list shorter than the points leaves the rest without a meaning. Table and CSV texts
 * pass through the printable conversion, while JSON gets the plain UTF-8 text.
 */
#include "app/core/reading_report.h"

#include <algorithm>
#include <array>
#include <vector>

#include "meaning/reply_json.h"
#include "meaning/reply_table.h"
#include "text/ansi_text.h"
#include "text/utf8_text.h"

namespace app {
namespace {

std::string utf8(std::u16string_view text) { return text::utf16ToAnsi(text); }

// Meter texts reach the terminal: control characters (an escape sequence, a line break inside
// a value) are shown as U+FFFD so that they can neither drive the terminal nor break a row.
std::string printable(std::u16string_view text) { return text::printableUtf8(utf8(text)); }

using Row = std::array<std::string, 5>;

Row rowOf(const DataPoint& point) {
    return {printable(point.id), printable(point.name), printable(point.value),
            printable(point.unit), printable(point.function)};
}

std::string formatTable(const MeterIdentification& identification, const PointList& points) {
    std::string out;
    out += "Address       " + printable(identification.address) + "\n";
    out += "Manufacturer  " + printable(identification.manufacturer) + "\n";
    out += "Version       " + printable(identification.version) + "\n";
    out += "Medium        " + printable(identification.medium) + "\n\n";

    // The titles are a row like the others, so a column is never narrower than its title.
    std::vector<Row> rows = {{"ID", "Name", "Value", "Unit", "Function"}};
    for (const auto& point : points) rows.push_back(rowOf(*point));
    std::array<std::size_t, 5> widths{};
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < 5; ++column) {
            // Widths come from the printable width, not the byte count, because a UTF-8 character
            // may take several bytes and would push the columns out of line.
            widths[column] = std::max(widths[column], text::printableWidth(row[column]));
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < 4; ++column) {
            line += row[column];
            // Pads to the widest cell plus two blanks: with a widest ID of 4, "ID" is followed by
            // 4 + 2 - 2 = 4 blanks.
            line.append(widths[column] + 2 - text::printableWidth(row[column]), ' ');
        }
        line += row[4];
        // The last column is not padded, but an empty one would leave the padding of the column
        // before it at the end. For a line of blanks only, npos + 1 is 0 and the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string formatJson(const MeterIdentification& identification, const PointList& points,
                       const RecordMeanings& meanings) {
    text::JsonWriter json;
    json.beginObject();
    writeReadingMembers(json, identification, points, meanings);
    json.endObject();
    return json.text() + "\n";
}

}  // namespace

// Writes into an object that the caller has begun and must end, so the caller can add members of
// its own before or after these.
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
        // The key "meaning" is already written, so a value has to follow even for a point without
        // a meaning; nullopt stands for that case.
        meaning::writeMeaningObject(json, i < meanings.size() ? meanings[i] : std::nullopt);
        json.endObject();
    }
    json.endArray();
}

std::string csvField(std::string_view text) {
    std::string field = text::printableUtf8(text);
    // Line breaks are control characters and have been replaced by now, so only a comma or a quote
    // calls for quoting.
    if (field.find_first_of(",\"") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        // A quote inside a quoted field is doubled: a"b,c becomes "a""b,c".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string readingCsvHeader() {
    // The order of these names must match the order in which readingCsvRows writes its fields; a
    // column added to one needs its place in the other.
    return std::string("address,manufacturer,version,medium,id,name,value,unit,function,") +
           meaning::kMeaningCsvColumns;
}

// `prefix` goes in front of every row as it is, neither escaped nor separated. A caller that adds
// leading columns passes them as finished CSV ending in a comma, and puts their names before
// readingCsvHeader itself. Without points the result is empty.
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
        // The index is tested before the element is read, since `meanings` may be shorter than
        // `points`; a point without a meaning gets default texts.
        const meaning::MeaningTexts texts = i < meanings.size() && meanings[i]
                                                ? meaning::meaningTexts(*meanings[i])
                                                : meaning::MeaningTexts{};
        for (const std::string& text : texts) out += "," + csvField(text);
        out += "\n";
    }
    return out;
}

// The names match exactly, in lower case; on any other text `format` keeps the value the caller
// gave it.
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
            // The header carries no line end of its own, while each row does, so the break is
            // added here. With no points the header line remains.
            return readingCsvHeader() + "\n" + readingCsvRows(identification, points, meanings);
        case ReportFormat::Table:
            break;
    }
    // The table has no column for meanings, so they are dropped in this form.
    return formatTable(identification, points);
}

}  // namespace app
