/*
 * Turns the results of a bus scan into text for the command line, as an aligned table, a JSON
 * array or CSV. Found meters are first reduced to six texts each, so the three formats print the
 * same wording and share one rule: an empty text means "not known". Primary entries are formatted
 * straight from the entry. Both paths use the same small helpers for padding, CSV quoting and JSON
 * escaping, and the caller gets one finished string to print.
 */
#include "cli/bus_report.h"

#include <algorithm>
#include <cstdio>

#include "bus/secondary_address.h"
#include "mbus/identification.h"

namespace cli {
namespace {

// The parts of a found meter as texts; empty for a part the meter did not tell.
struct MeterColumns {
    std::string secondary, id, manufacturer, version, medium, primary;
};

// A part that still holds its kAny value stays an empty text, because printing that value would
// look like a real version or medium. Zero is a real primary address and gives "0"; only a
// negative number leaves that column empty.
MeterColumns columnsOf(const bus::FoundMeter& meter) {
    const bus::SecondaryAddress& address = meter.secondary;
    MeterColumns columns;
    columns.secondary = bus::formatSecondaryAddress(address);
    columns.id = bus::identificationText(address);
    if (address.manufacturer != bus::kAnyManufacturer)
        columns.manufacturer = bus::manufacturerLetters(address.manufacturer);
    if (address.version != bus::kAnyVersion) columns.version = std::to_string(address.version);
    if (address.medium != bus::kAnyMedium) columns.medium = mbus::mediumText(address.medium);
    if (meter.primary >= 0) columns.primary = std::to_string(meter.primary);
    return columns;
}

// With `number` set, the text goes out without quotes and must already be a valid JSON number, as
// std::to_string gives it.
std::string jsonOrNull(const std::string& text, bool number) {
    if (text.empty()) return "null";
    return number ? text : jsonString(text);
}

}  // namespace

std::string formatTable(const std::vector<std::vector<std::string>>& rows) {
    // The widest text of a column may stand in the last row, so all widths are known before the
    // first line is built. Rows may differ in length; the list grows to the longest.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // With a column width of 8, "ID" is followed by 8 - 2 + 2 = 8 blanks and "06479587" by
            // 2. The last cell gets none.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        const std::string& field = fields[i];
        if (field.find_first_of(",\"") == std::string::npos) {
            line += field;
            continue;
        }
        // A quote inside the field is doubled: the text a"b,c is written as "a""b,c".
        line += '"';
        for (char c : field) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line + "\n";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string formatFoundMeters(const std::vector<bus::FoundMeter>& meters,
                              app::ReportFormat format) {
    std::vector<MeterColumns> all;
    for (const bus::FoundMeter& meter : meters) all.push_back(columnsOf(meter));
    if (format == app::ReportFormat::Json) {
        std::string text = "[";
        for (std::size_t i = 0; i < all.size(); ++i) {
            const MeterColumns& m = all[i];
            text += i == 0 ? "\n  " : ",\n  ";
            // The id is quoted although it looks like a number, as a JSON number cannot carry the
            // leading zero of "06479587".
            text += "{\"secondary\": " + jsonString(m.secondary) + ", \"id\": " + jsonString(m.id) +
                    ", \"manufacturer\": " + jsonOrNull(m.manufacturer, false) +
                    ", \"version\": " + jsonOrNull(m.version, true) +
                    ", \"medium\": " + jsonOrNull(m.medium, false) +
                    ", \"primary\": " + jsonOrNull(m.primary, true) + "}";
        }
        return text + (all.empty() ? "]\n" : "\n]\n");
    }
    if (format == app::ReportFormat::Csv) {
        std::string text =
            csvLine({"secondary", "id", "manufacturer", "version", "medium", "primary"});
        for (const MeterColumns& m : all)
            text += csvLine({m.secondary, m.id, m.manufacturer, m.version, m.medium, m.primary});
        return text;
    }
    std::vector<std::vector<std::string>> rows = {
        {"Secondary", "ID", "Manufacturer", "Version", "Medium", "Primary"}};
    for (const MeterColumns& m : all)
        rows.push_back({m.secondary, m.id, m.manufacturer, m.version, m.medium, m.primary});
    return formatTable(rows);
}

std::string formatPrimaryEntries(const std::vector<bus::PrimaryEntry>& entries,
                                 app::ReportFormat format) {
    // An entry without a secondary address gives an empty text: null in JSON, an empty field in
    // CSV, a blank cell in the table.
    auto secondaryOf = [](const bus::PrimaryEntry& entry) {
        return entry.hasSecondary ? bus::formatSecondaryAddress(entry.secondary) : std::string();
    };
    if (format == app::ReportFormat::Json) {
        std::string text = "[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            text += i == 0 ? "\n  " : ",\n  ";
            text += "{\"primary\": " + std::to_string(entries[i].primary) +
                    ", \"secondary\": " + jsonOrNull(secondaryOf(entries[i]), false) +
                    ", \"collision\": " + (entries[i].collision ? "true" : "false") + "}";
        }
        return text + (entries.empty() ? "]\n" : "\n]\n");
    }
    if (format == app::ReportFormat::Csv) {
        std::string text = csvLine({"primary", "secondary", "collision"});
        for (const bus::PrimaryEntry& entry : entries)
            text += csvLine({std::to_string(entry.primary), secondaryOf(entry),
                             entry.collision ? "true" : "false"});
        return text;
    }
    std::vector<std::vector<std::string>> rows = {{"Primary", "Secondary", "Collision"}};
    for (const bus::PrimaryEntry& entry : entries)
        rows.push_back(
            {std::to_string(entry.primary), secondaryOf(entry), entry.collision ? "yes" : "no"});
    return formatTable(rows);
}

}  // namespace cli
