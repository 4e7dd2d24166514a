/*
 * Turns one reading into retained Home Assistant sensor configs. `discoveryMessages` walks the
 * record meanings and their keys side by side, and for each numeric meaning joins what
 * `sensorClass` and `sensorName` return into one JSON document. The record's key goes into the
 * topic, the unique id and the value template, so all three point at the same entry of the state
 * payload. Nothing is kept between calls: the same prefix and reading lead through the same steps
 * again.
 */
#include "publish/home_assistant.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "app/reading/reading_meaning.h"
#include "text/json_writer.h"

namespace publish {
namespace {

// One row of the unit table. A value in `unit` times `factor` is the value in `haUnit`; the factor
// stays 1 where only the spelling differs, as for "US gal" and "gal".
struct UnitClass {
    std::string_view unit;  ///< as the meaning gives it
    std::string_view deviceClass;
    std::string_view haUnit;
    double factor = 1;
};

// The literal is split after the degree sign because a hex escape takes every hex digit that
// follows: in one piece, the "C" would become part of the escape. The same holds for the "F"
// below.
constexpr std::string_view kCelsius =
    "\xC2\xB0"
    "C";
constexpr std::string_view kFahrenheit =
    "\xC2\xB0"
    "F";
constexpr std::string_view kCubicMetre = "m\xC2\xB3";
constexpr std::string_view kCubicMetrePerHour = "m\xC2\xB3/h";

// The units of the meaning that Home Assistant has a class for; the others pass as they stand.
constexpr std::array<UnitClass, 22> kUnits = {{
    {"Wh", "energy", "kWh", 1e-3},
    {"J", "energy", "MJ", 1e-6},
    {kCubicMetre, "volume", kCubicMetre},
    {"ft\xC2\xB3", "volume", "ft\xC2\xB3"},
    {"US gal", "volume", "gal"},
    {"kg", "weight", "kg"},
    {"W", "power", "W"},
    {"J/h", "power", "W", 1.0 / 3600},
    {kCubicMetrePerHour, "volume_flow_rate", kCubicMetrePerHour},
    {"m\xC2\xB3/min", "volume_flow_rate", kCubicMetrePerHour, 60},
    {"m\xC2\xB3/s", "volume_flow_rate", kCubicMetrePerHour, 3600},
    {"US gal/min", "volume_flow_rate", "gal/min"},
    {"US gal/h", "volume_flow_rate", "gal/min", 1.0 / 60},
    {kCelsius, "temperature", kCelsius},
    {kFahrenheit, "temperature", kFahrenheit},
    {"bar", "pressure", "bar"},
    {"V", "voltage", "V"},
    {"A", "current", "A"},
    {"s", "duration", "s"},
    {"min", "duration", "min"},
    {"h", "duration", "h"},
    {"d", "duration", "d"},
}};

// These are matched against the quantity of the meaning, not against the device class, so "mass"
// belongs here although its class in the table is "weight".
constexpr std::array<std::string_view, 3> kTotals = {"energy", "volume", "mass"};
constexpr std::array<std::string_view, 12> kMeasurements = {"power",
                                                            "cumulated_maximum_power",
                                                            "volume_flow",
                                                            "mass_flow",
                                                            "flow_temperature",
                                                            "return_temperature",
                                                            "temperature_difference",
                                                            "external_temperature",
                                                            "temperature",
                                                            "pressure",
                                                            "voltage",
                                                            "current"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Without a precision, `to_chars` writes the shortest text that reads back as the same double, and
// it ignores the locale: 1e-3 becomes "0.001" with a point everywhere. The longest such text has
// 24 characters, so the buffer cannot run out.
std::string numberText(double number) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    return std::string(digits, result.ptr);
}

// "volume_flow" as "Volume flow".
std::string words(std::string_view name) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '_', ' ');
    // Only ASCII letters are raised; 32 is the distance between the two cases there.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

}  // namespace

SensorClass sensorClass(const meaning::RecordMeaning& record) {
    SensorClass sensor;
    // A missing unit becomes an empty text, which matches no row and so ends up without a class or
    // unit.
    const std::string_view unit = record.unit ? std::string_view(*record.unit) : "";
    const auto known = std::find_if(kUnits.begin(), kUnits.end(),
                                    [&](const UnitClass& entry) { return entry.unit == unit; });
    // The quantity is tested as well as the table, so a difference given in °C does not pick up
    // the temperature class from its unit.
    if (record.quantity == "temperature_difference" || known == kUnits.end()) {
        sensor.unit = unit;
    } else {
        sensor.deviceClass = known->deviceClass;
        sensor.unit = known->haUnit;
        sensor.factor = known->factor;
    }
    // The placement counts only when the record has one; a record without it is treated as a
    // current value.
    const bool stored = record.hasPlacement && record.placement.storage != 0;
    if (stored) return sensor;
    if (isOneOf(record.quantity, kTotals)) {
        // An energy, volume or mass with another function, such as a maximum, gets no state class
        // at all: the branch for measurements is not tried for these quantities.
        if (record.function == "instantaneous") sensor.stateClass = "total_increasing";
    } else if (isOneOf(record.quantity, kMeasurements) || sensor.deviceClass == "duration") {
        sensor.stateClass = "measurement";
    }
    return sensor;
}

std::string sensorName(const meaning::RecordMeaning& record, const std::string& key) {
    std::string name = words(record.quantity);
    if (record.hasPlacement) {
        const meaning::Placement& placement = record.placement;
        if (placement.storage != 0) name += ", storage " + std::to_string(placement.storage);
        if (placement.tariff != 0) name += ", tariff " + std::to_string(placement.tariff);
        if (placement.subunit != 0) name += ", subunit " + std::to_string(placement.subunit);
        if (record.function != "instantaneous") name += ", " + std::string(record.function);
    }
    // The counter that `meaningKeys` puts after a key that is taken already.
    const std::string base = meaningKey(record);
    // What follows the plain key is one separator and the counter. With a plain key of 6
    // characters and a key of 8, the text from position 7 is the counter, so a second "Energy"
    // becomes "Energy (2)". Equal lengths mean the first of its kind and add nothing.
    if (key.size() > base.size() + 1) name += " (" + key.substr(base.size() + 1) + ")";
    return name;
}

std::vector<Message> discoveryMessages(std::string_view prefix, const app::Reading& reading) {
    std::vector<Message> messages;
    const app::MeterIdentity& meter = reading.meter;
    const std::string node = "duvaro_" + meter.secondaryAddress;
    const app::RecordMeanings meanings = app::recordMeanings(reading);
    const std::vector<std::string> keys = meaningKeys(meanings);
    for (std::size_t i = 0; i < meanings.size(); ++i) {
        // Skipped records still use up their index, which keeps `keys[i]` in step with
        // `meanings[i]`.
        if (!meanings[i] || meanings[i]->value.kind != meaning::Value::Kind::Number) continue;
        const meaning::RecordMeaning& record = *meanings[i];
        const SensorClass sensor = sensorClass(record);
        std::string value = "v";
        // For Wh this gives "(v * 0.001)", so Home Assistant does the conversion and the state
        // payload keeps the meaning's own unit.
        if (sensor.factor != 1) value = "(v * " + numberText(sensor.factor) + ")";
        // The template falls back to an empty map when `by_meaning` is missing or null, and gives
        // none unless the outcome is ok and the entry is a number. That is checked before the
        // factor is applied, so no arithmetic runs on a missing value.
        text::JsonWriter json;
        json.beginObject()
            .key("name")
            .string(sensorName(record, keys[i]))
            .key("unique_id")
            .string(node + "_" + keys[i])
            .key("state_topic")
            .string(stateTopic(prefix, meter.secondaryAddress))
            .key("value_template")
            .string("{% set v = (value_json.by_meaning or {}).get('" + keys[i] + "') %}{{ " +
                    value + " if value_json.outcome == 'ok' and v is number else none }}")
            .key("availability_topic")
            .string(availabilityTopic(prefix));
        if (!sensor.deviceClass.empty()) json.key("device_class").string(sensor.deviceClass);
        if (!sensor.unit.empty()) json.key("unit_of_measurement").string(sensor.unit);
        if (!sensor.stateClass.empty()) json.key("state_class").string(sensor.stateClass);
        // This block is the same for each sensor of the meter; the shared identifier is what
        // groups them into one device.
        json.key("device")
            .beginObject()
            .key("identifiers")
            .beginArray()
            .string(node)
            .endArray()
            .key("name")
            .string(meter.manufacturer + " " + meter.id)
            .key("manufacturer")
            .string(meter.manufacturer)
            .key("model")
            .string(meter.medium)
            .endObject()
            .endObject();
        messages.push_back(
            {std::string(kDiscoveryPrefix) + "/sensor/" + node + "/" + keys[i] + "/config",
             json.text()});
    }
    return messages;
}

}  // namespace publish
