#include "cli/bus_report.h"

#include <algorithm>
#include <cstdio>

#include "app/core/reading_report.h"
#include "bus/secondary_address.h"
#include "mbus/identification.h"
#include "text/json_writer.h"

namespace cli {
namespace {

// The parts of a found meter as texts; empty for a part the meter did not tell.
struct MeterColumns {
    std::string secondary, id, manufacturer, version, medium, primary;
};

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

// A part the meter did not tell is null.
void textOrNull(text::JsonWriter& json, const std::string& text) {
    if (text.empty()) {
        json.null();
    } else {
        json.string(text);
    }
}

}  // namespace

std::string formatTable(const std::vector<std::vector<std::string>>& rows) {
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
        line += app::csvField(fields[i]);
    }
    return line + "\n";
}

std::string formatFoundMeters(const std::vector<bus::FoundMeter>& meters,
                              app::ReportFormat format) {
    std::vector<MeterColumns> all;
    for (const bus::FoundMeter& meter : meters) all.push_back(columnsOf(meter));
    if (format == app::ReportFormat::Json) {
        text::JsonWriter json;
        json.beginArray();
        for (std::size_t i = 0; i < meters.size(); ++i) {
            const bus::SecondaryAddress& address = meters[i].secondary;
            json.beginObject().key("secondary").string(all[i].secondary);
            json.key("id").string(all[i].id).key("manufacturer");
            textOrNull(json, all[i].manufacturer);
            json.key("version");
            if (address.version != bus::kAnyVersion) {
                json.integer(address.version);
            } else {
                json.null();
            }
            json.key("medium");
            textOrNull(json, all[i].medium);
            json.key("primary");
            if (meters[i].primary >= 0) {
                json.integer(meters[i].primary);
            } else {
                json.null();
            }
            json.endObject();
        }
        json.endArray();
        return json.text() + "\n";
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
    auto secondaryOf = [](const bus::PrimaryEntry& entry) {
        return entry.hasSecondary ? bus::formatSecondaryAddress(entry.secondary) : std::string();
    };
    if (format == app::ReportFormat::Json) {
        text::JsonWriter json;
        json.beginArray();
        for (const bus::PrimaryEntry& entry : entries) {
            json.beginObject().key("primary").integer(entry.primary).key("secondary");
            textOrNull(json, secondaryOf(entry));
            json.key("collision").boolean(entry.collision).endObject();
        }
        json.endArray();
        return json.text() + "\n";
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
