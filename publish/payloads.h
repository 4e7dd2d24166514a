#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/reading/reading.h"
#include "app/reading/reading_meaning.h"
#include "text/json_writer.h"

namespace publish {

/// One message to send: topic and payload.
struct Message {
    std::string topic;
    std::string payload;
};

/// `PREFIX/<secondary address>/state`: the latest reading of one meter (retained).
std::string stateTopic(std::string_view prefix, std::string_view secondaryAddress);

/// `PREFIX/availability`: "online" while the poller is connected, "offline" after it left or
/// was lost (the broker sends the last will then). Retained.
std::string availabilityTopic(std::string_view prefix);
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

/// The state payload, one JSON object:
/// {"secondary":"064795872D2C0804","id":"06479587","manufacturer":"KAM","version":8,
///  "medium":"Heat: Outlet","primary":5 or null,"time":"2026-12-22T07:45:00.123Z",
///  "outcome":"ok","telegrams":1,"records":[{"id":0,"name":"Energy","value":"12345",
///  "number":12345 or null,"unit":"kWh","function":"Instantaneous value","meaning":{...} or
///  null},...],"by_meaning":{"energy":12345000,"energy_storage_1":11000000,...}}
/// `records[i].id` is i, so a consumer may index the array by record number; "meaning" is what
/// the record means (`meaning::writeMeaningObject`), read from the reading's telegrams.
/// "by_meaning" holds each record's meaning value under its `meaningKeys` key, which stays
/// when a meter reorders its records. A failed reading has its outcome and no records.
std::string statePayload(const app::Reading& reading);

/// What a record's meaning is called by: the quantity, then "_storage_N", "_tariff_N",
/// "_subunit_N" where they are not 0 and "_maximum", "_minimum" or "_error" for a function other
/// than instantaneous ("energy_storage_1", "volume_flow_maximum").
std::string meaningKey(const meaning::RecordMeaning& record);

/// The `meaningKey` of each record, made unique within the reading: "_2", "_3" ... after the key
/// of a record that an earlier one has already. Empty for a record without a meaning.
std::vector<std::string> meaningKeys(const app::RecordMeanings& meanings);

/// The members of the payload that other JSON outputs share: the meter's identification
/// ("secondary" to "primary") and the "records" array, written into the open object.
void writeMeterMembers(text::JsonWriter& json, const app::MeterIdentity& meter);
void writeRecordsMember(text::JsonWriter& json, const std::vector<app::RecordValue>& records,
                        const app::RecordMeanings& meanings);

}  // namespace publish
