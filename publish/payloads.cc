#include "publish/payloads.h"

namespace publish {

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

void writeRecordsMember(text::JsonWriter& json, const std::vector<app::RecordValue>& records) {
    json.key("records").beginArray();
    for (const app::RecordValue& record : records) {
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
            .endObject();
    }
    json.endArray();
}

std::string statePayload(const app::Reading& reading) {
    text::JsonWriter json;
    json.beginObject();
    writeMeterMembers(json, reading.meter);
    json.key("time")
        .string(app::utcTimeText(reading.time))
        .key("outcome")
        .string(mbus::outcomeName(reading.outcome))
        .key("telegrams")
        .integer(reading.telegramCount);
    writeRecordsMember(json, reading.records);
    json.endObject();
    return json.text();
}

}  // namespace publish
