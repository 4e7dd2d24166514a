#include "publish/payloads.h"

#include <map>

#include "meaning/reply_json.h"

namespace publish {
// Prefix "meters" and address "064795872D2C0804" give "meters/064795872D2C0804/state".
std::string stateTopic(std::string_view prefix, std::string_view secondaryAddress) {
    std::string topic(prefix);
    topic += '/';
    topic += secondaryAddress;
    topic += "/state";
    return topic;
}

std::string availabilityTopic(std::string_view prefix) {
    return std::string(prefix) + "/availability";
}

std::string meaningKey(const meaning::RecordMeaning& record) {
    std::string key(record.quantity);
    if (record.hasPlacement) {
        const meaning::Placement& placement = record.placement;
        if (placement.storage != 0) key += "_storage_" + std::to_string(placement.storage);
        if (placement.tariff != 0) key += "_tariff_" + std::to_string(placement.tariff);
        if (placement.subunit != 0) key += "_subunit_" + std::to_string(placement.subunit);
        if (record.function != "instantaneous") key += "_" + std::string(record.function);
    }
    return key;
}

std::vector<std::string> meaningKeys(const app::RecordMeanings& meanings) {
    std::vector<std::string> keys;
    std::map<std::string, int> uses;
    for (const std::optional<meaning::RecordMeaning>& record : meanings) {
        if (!record) {
            keys.emplace_back();
            continue;
        }
        std::string key = meaningKey(*record);
        const int use = ++uses[key];
        if (use > 1) key += "_" + std::to_string(use);
        keys.push_back(std::move(key));
    }
    return keys;
}

void writeMeterMembers(text::JsonWriter& json, const app::MeterIdentity& meter) {
    json.key("secondary")
        .string(meter.secondaryAddress)
        .key("id")
        .string(meter.id)
        .key("manufacturer")
        .string(meter.manufacturer)
        .key("version")
        .integer(meter.version)
        .key("medium")
        .string(meter.medium)
        .key("primary")
        .integerOrNull(meter.primaryAddress);
}

void writeRecordsMember(text::JsonWriter& json, const std::vector<app::RecordValue>& records,
                        const app::RecordMeanings& meanings) {
    json.key("records").beginArray();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const app::RecordValue& record = records[i];
        json.beginObject()
            .key("id")
            .integer(record.recordId)
            .key("name")
            .string(record.name)
            .key("value")
            .string(record.value)
            .key("number")
            .number(app::numericValue(record.value))
            .key("unit")
            .string(record.unit)
            .key("function")
            .string(record.function)
            .key("meaning");
        meaning::writeMeaningObject(json, i < meanings.size() ? meanings[i] : std::nullopt);
        json.endObject();
    }
    json.endArray();
}

std::string statePayload(const app::Reading& reading) {
    const app::RecordMeanings meanings = app::recordMeanings(reading);
    text::JsonWriter json;
    json.beginObject();
    writeMeterMembers(json, reading.meter);
    json.key("time")
        .string(app::utcTimeText(reading.time))
        .key("outcome")
        .string(mbus::outcomeName(reading.outcome))
        .key("telegrams")
        .integer(reading.telegramCount);
    writeRecordsMember(json, reading.records, meanings);
    json.key("by_meaning").beginObject();
    const std::vector<std::string> keys = meaningKeys(meanings);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].empty()) continue;
        json.key(keys[i]);
        meaning::writeValue(json, meanings[i]->value);
    }
    json.endObject();
    json.endObject();
    return json.text();
}

}  // namespace publish
