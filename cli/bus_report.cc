/*
 * Formats the results of the two bus searches as JSON, CSV or a padded table. Found meters first
 * pass through columnsOf, which turns each into texts, with an empty text standing for an unknown
 * part. CSV and table print those texts as they are, while JSON turns the empty ones into null and
 * takes its numbers from the meter itself. Primary entries need no such step and are formatted
 * directly.
 */
#include "cli/bus_report.h"

#include "app/core/reading_report.h"
#include "bus/secondary_address.h"
#include "cli/text_table.h"
#include "mbus/identification.h"
#include "text/json_writer.h"

namespace cli {
namespace {

// The parts of a found meter as texts; empty for a part the meter did not tell.
struct MeterColumns {
    std::string secondary, id, manufacturer, version, medium, primary;
};

// A part that still holds its wildcard value is unknown and stays empty, so the wildcard number
// itself never shows up as a version or medium. The secondary address and the identification are
// filled in every case.
MeterColumns columnsOf(const bus::FoundMeter& meter) {
    const bus::SecondaryAddress& address = meter.secondary;
    MeterColumns columns;
    columns.secondary = bus::formatSecondaryAddress(address);
    columns.id = bus::identificationText(address);
    if (address.manufacturer != bus::kAnyManufacturer)
        columns.manufacturer = bus::manufacturerLetters(address.manufacturer);
    if (address.version != bus::kAnyVersion) columns.version = std::to_string(address.version);
    if (address.medium != bus::kAnyMedium) columns.medium = mbus::mediumText(address.medium);
    // 0 counts as a known primary address; only a negative value means that none was found.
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

std::string formatFoundMeters(const std::vector<bus::FoundMeter>& meters,
                              app::ReportFormat format) {
    std::vector<MeterColumns> all;
    for (const bus::FoundMeter& meter : meters) all.push_back(columnsOf(meter));
    if (format == app::ReportFormat::Json) {
        text::JsonWriter json;
        json.beginArray();
        // all[i] was built from meters[i] in the same order, so one index serves both.
        for (std::size_t i = 0; i < meters.size(); ++i) {
            const bus::SecondaryAddress& address = meters[i].secondary;
            json.beginObject().key("secondary").string(all[i].secondary);
            // The identification is written as a string, which keeps leading zeros such as in
            // "06479587", and it does not go through textOrNull.
            json.key("id").string(all[i].id).key("manufacturer");
            textOrNull(json, all[i].manufacturer);
            json.key("version");
            // The test is on the address and not on the text, because the version goes out as a
            // JSON number; version 0 is a value like any other unless it equals the wildcard.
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
    // The headings are simply the first row, so they count towards the column widths, and a search
    // without results still shows them.
    std::vector<std::vector<std::string>> rows = {
        {"Secondary", "ID", "Manufacturer", "Version", "Medium", "Primary"}};
    for (const MeterColumns& m : all)
        rows.push_back({m.secondary, m.id, m.manufacturer, m.version, m.medium, m.primary});
    return formatTable(rows);
}

std::string formatPrimaryEntries(const std::vector<bus::PrimaryEntry>& entries,
                                 app::ReportFormat format) {
    // hasSecondary decides, so the address of an entry without one is not read; the empty text
    // becomes null in JSON and an empty field elsewhere.
    auto secondaryOf = [](const bus::PrimaryEntry& entry) {
        return entry.hasSecondary ? bus::formatSecondaryAddress(entry.secondary) : std::string();
    };
    if (format == app::ReportFormat::Json) {
        text::JsonWriter json;
        json.beginArray();
        for (const bus::PrimaryEntry& entry : entries) {
            json.beginObject().key("primary").integer(entry.primary).key("secondary");
            textOrNull(json, secondaryOf(entry));
            // The collision flag has a form for each format: a boolean here, "true" or "false" in
            // CSV, "yes" or "no" in the table. Scripts may depend on these words.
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
