#include "publish/home_assistant.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include "text/json_writer.h"

namespace publish {
namespace {

struct BaseUnit {
    std::string_view text;  ///< as the decoder writes it after the prefix
    std::string_view deviceClass;
    std::string_view unit;
    std::string_view stateClass;
    int exponent;  ///< the power of ten from the base unit to `unit`
    double factor = 1;
};

// Longest texts first, so "Wh" is tried before "W" and "m^3/h" before "m^3".
constexpr std::array<BaseUnit, 13> kBaseUnits = {{
    {"m^3/min", "volume_flow_rate", "m³/h", "measurement", 0, 60},
    {"m^3/h", "volume_flow_rate", "m³/h", "measurement", 0},
    {"m^3/s", "volume_flow_rate", "m³/h", "measurement", 0, 3600},
    {"m^3", "volume", "m³", "total_increasing", 0},
    {"l/h", "volume_flow_rate", "m³/h", "measurement", -3},
    {"deg C", "temperature", "°C", "measurement", 0},
    {"°C", "temperature", "°C", "measurement", 0},
    {"bar", "pressure", "bar", "measurement", 0},
    {"Wh", "energy", "kWh", "total_increasing", -3},
    {"kg", "weight", "kg", "measurement", 0},
    {"J", "energy", "MJ", "total_increasing", -6},
    {"l", "volume", "m³", "total_increasing", -3},
    {"W", "power", "W", "measurement", 0},
}};

struct Duration {
    std::string_view text;
    std::string_view unit;
};
constexpr std::array<Duration, 4> kDurations = {
    {{"seconds", "s"}, {"minutes", "min"}, {"hours", "h"}, {"days", "d"}}};

std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The power of ten a decoder prefix stands for: "1eN", or an optional "10" or "100" before an
// optional SI prefix ("my", "m", "k", "M", "G"): "", "m", "10 k", "100 M".
std::optional<int> prefixExponent(std::string_view prefix) {
    if (prefix.starts_with("1e")) {
        int exponent = 0;
        const char* end = prefix.data() + prefix.size();
        const auto result = std::from_chars(prefix.data() + 2, end, exponent);
        if (result.ec == std::errc() && result.ptr == end) return exponent;
        return std::nullopt;
    }
    int exponent = 0;
    if (prefix.starts_with("100")) {
        exponent = 2;
        prefix = trim(prefix.substr(3));
    } else if (prefix.starts_with("10")) {
        exponent = 1;
        prefix = trim(prefix.substr(2));
    }
    static const std::map<std::string_view, int> kSiPrefixes = {{"", 0},  {"my", -6}, {"m", -3},
                                                                {"k", 3}, {"M", 6},   {"G", 9}};
    const auto found = kSiPrefixes.find(prefix);
    if (found == kSiPrefixes.end()) return std::nullopt;
    return exponent + found->second;
}

std::string numberText(double number) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    return std::string(digits, result.ptr);
}

std::string sensorName(const app::RecordValue& record, const app::Reading& reading) {
    int sameName = 0;
    for (const app::RecordValue& other : reading.records) sameName += other.name == record.name;
    std::string name = record.name.empty() ? "Record" : record.name;
    if (sameName > 1 || record.name.empty()) name += " " + std::to_string(record.recordId);
    return name;
}

}  // namespace

std::optional<HomeAssistantUnit> mapUnit(std::string_view unit) {
    unit = trim(unit);
    for (const Duration& duration : kDurations) {
        if (unit == duration.text)
            return HomeAssistantUnit{"duration", std::string(duration.unit), "measurement", 1};
    }
    for (const BaseUnit& base : kBaseUnits) {
        if (!unit.ends_with(base.text)) continue;
        const std::optional<int> exponent =
            prefixExponent(trim(unit.substr(0, unit.size() - base.text.size())));
        if (!exponent) return std::nullopt;
        return HomeAssistantUnit{std::string(base.deviceClass), std::string(base.unit),
                                 std::string(base.stateClass),
                                 base.factor * std::pow(10.0, *exponent + base.exponent)};
    }
    return std::nullopt;
}

std::vector<Message> discoveryMessages(std::string_view prefix, const app::Reading& reading) {
    std::vector<Message> messages;
    const app::MeterIdentity& meter = reading.meter;
    const std::string node = "duvaro_" + meter.secondaryAddress;
    for (const app::RecordValue& record : reading.records) {
        if (!app::numericValue(record.value)) continue;
        const std::optional<HomeAssistantUnit> mapped = mapUnit(record.unit);
        const std::string number = "value_json.records[" + std::to_string(record.recordId) + "]";
        std::string value = number + ".number";
        if (mapped && mapped->factor != 1)
            value = "(" + value + " * " + numberText(mapped->factor) + ")";
        text::JsonWriter json;
        json.beginObject()
            .key("name")
            .string(sensorName(record, reading))
            .key("unique_id")
            .string(node + "_" + std::to_string(record.recordId))
            .key("state_topic")
            .string(stateTopic(prefix, meter.secondaryAddress))
            .key("value_template")
            .string("{{ " + value + " if value_json.outcome == 'ok' else none }}")
            .key("availability_topic")
            .string(availabilityTopic(prefix));
        if (mapped) {
            json.key("device_class")
                .string(mapped->deviceClass)
                .key("unit_of_measurement")
                .string(mapped->unit)
                .key("state_class")
                .string(mapped->stateClass);
        }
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
        messages.push_back({std::string(kDiscoveryPrefix) + "/sensor/" + node + "/record_" +
                                std::to_string(record.recordId) + "/config",
                            json.text()});
    }
    return messages;
}

}  // namespace publish
