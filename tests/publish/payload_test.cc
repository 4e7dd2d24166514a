#include <gtest/gtest.h>

#include "publish/broker_url.h"
#include "publish/home_assistant.h"
#include "publish/payloads.h"
#include "tests/support/variable_data_frame.h"

namespace {

using namespace std::chrono_literals;

TEST(BrokerUrlTest, ReadsSchemeUserHostPortAndPrefix) {
    const struct {
        const char* text;
        bool tls;
        const char* user;
        const char* host;
        int port;
        const char* prefix;
    } cases[] = {
        {"mqtt://broker", false, "", "broker", 1883, "duvaro"},
        {"mqtts://broker", true, "", "broker", 8883, "duvaro"},
        {"mqtt://alice@10.0.0.2:1884/site/north/", false, "alice", "10.0.0.2", 1884, "site/north"},
        {"mqtt://[::1]:2000/x", false, "", "::1", 2000, "x"},
        {"mqtt://host/", false, "", "host", 1883, "duvaro"},
    };
    for (const auto& c : cases) {
        publish::BrokerUrl url;
        std::string error;
        ASSERT_TRUE(publish::parseBrokerUrl(c.text, url, error)) << c.text << ": " << error;
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.user, c.user) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.prefix, c.prefix) << c.text;
    }
}

TEST(BrokerUrlTest, RefusesBadUrlsAndPasswordsWithoutEchoingThem) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"http://host", "must begin with mqtt:// or mqtts://"},
        {"mqtt://", "names no host"},
        {"mqtt://alice@", "names no host"},
        {"mqtt://host:0", "port must be a number"},
        {"mqtt://host:65536", "port must be a number"},
        {"mqtt://host:", "port must be a number"},
        {"mqtt://host:x1", "port must be a number"},
        {"mqtt://host/a/+/b", "may not hold"},
        {"mqtt://host/a//b", "may not hold"},
        {"mqtt://host/#", "may not hold"},
        {"mqtt://[::1", "unclosed"},
        {"mqtt://alice:s3cret@host", "holds a password"},
    };
    for (const auto& c : cases) {
        publish::BrokerUrl url;
        std::string error;
        ASSERT_FALSE(publish::parseBrokerUrl(c.text, url, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
    }
}

// 12345 kWh, 72.5 °C, the date of storage 1 and 11000 kWh of storage 1, with the texts the
// dialog gives them.
const std::vector<unsigned char> kEnergy = {0x04, 0x06, 0x39, 0x30, 0x00, 0x00};
const std::vector<unsigned char> kFlowTemperature = {0x02, 0x5A, 0xD5, 0x02};
const std::vector<unsigned char> kStoredDate = {0x42, 0x6C, 0x41, 0x3C};
const std::vector<unsigned char> kStoredEnergy = {0x44, 0x06, 0xF8, 0x2A, 0x00, 0x00};
const app::RecordValue kEnergyText = {0, "Energy", "12345", "kWh", "Instantaneous value"};
const app::RecordValue kFlowTemperatureText = {0, "Flow temperature", "725", "1e-1 deg C",
                                               "Instantaneous value"};
const app::RecordValue kStoredDateText = {0, "Time Point", "2026-12-01", "date", "Stored value"};
const app::RecordValue kStoredEnergyText = {0, "Energy", "11000", "kWh", "Stored value"};

// A reading of a telegram of `parts`: each record's bytes and texts.
app::Reading readingOf(
    const std::vector<std::pair<std::vector<unsigned char>, app::RecordValue>>& parts) {
    app::Reading reading;
    app::identityFromSecondaryAddress("064795872D2C0804", reading.meter);
    reading.time = std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + 7h + 45min;
    reading.outcome = mbus::ReadOutcome::Ok;
    reading.telegramCount = 1;
    std::vector<unsigned char> records;
    for (const auto& [bytes, text] : parts) {
        records.insert(records.end(), bytes.begin(), bytes.end());
        app::RecordValue record = text;
        record.recordId = static_cast<int>(reading.records.size());
        reading.records.push_back(record);
    }
    reading.telegrams = {test_support::variableDataFrame(records)};
    return reading;
}

app::Reading heatReading() {
    return readingOf({{kEnergy, kEnergyText},
                      {kFlowTemperature, kFlowTemperatureText},
                      {kStoredDate, kStoredDateText},
                      {kStoredEnergy, kStoredEnergyText}});
}

TEST(PayloadTest, StatePayloadKeepsItsFieldsAndAddsTheMeaning) {
    const app::Reading reading = heatReading();
    EXPECT_EQ(publish::stateTopic("duvaro", reading.meter.secondaryAddress),
              "duvaro/064795872D2C0804/state");
    EXPECT_EQ(
        publish::statePayload(reading),
        R"({"secondary":"064795872D2C0804","id":"06479587","manufacturer":"KAM","version":8,)"
        R"("medium":"Heat: Outlet","primary":null,"time":"2026-12-22T07:45:00.000Z",)"
        R"("outcome":"ok","telegrams":1,"records":[)"
        R"({"id":0,"name":"Energy","value":"12345","number":12345,"unit":"kWh",)"
        R"("function":"Instantaneous value","meaning":{"function":"instantaneous","storage":0,)"
        R"("tariff":0,"subunit":0,"quantity":"energy","value":12345000,"unit":"Wh",)"
        R"("modifiers":[]}},)"
        R"({"id":1,"name":"Flow temperature","value":"725","number":725,"unit":"1e-1 deg C",)"
        R"("function":"Instantaneous value","meaning":{"function":"instantaneous","storage":0,)"
        R"("tariff":0,"subunit":0,"quantity":"flow_temperature","value":72.5,"unit":"°C",)"
        R"("modifiers":[]}},)"
        R"({"id":2,"name":"Time Point","value":"2026-12-01","number":null,"unit":"date",)"
        R"("function":"Stored value","meaning":{"function":"instantaneous","storage":1,)"
        R"("tariff":0,"subunit":0,"quantity":"date","value":"2026-12-01","unit":null,)"
        R"("modifiers":[]}},)"
        R"({"id":3,"name":"Energy","value":"11000","number":11000,"unit":"kWh",)"
        R"("function":"Stored value","meaning":{"function":"instantaneous","storage":1,)"
        R"("tariff":0,"subunit":0,"quantity":"energy","value":11000000,"unit":"Wh",)"
        R"("modifiers":[]}}],)"
        R"("by_meaning":{"energy":12345000,"flow_temperature":72.5,)"
        R"("date_storage_1":"2026-12-01","energy_storage_1":11000000}})");

    // A reading kept without its telegrams (stored by an older program) has no meanings.
    app::Reading old = heatReading();
    old.telegrams.clear();
    const std::string payload = publish::statePayload(old);
    EXPECT_NE(payload.find(R"("function":"Instantaneous value","meaning":null})"),
              std::string::npos)
        << payload;
    EXPECT_NE(payload.find(R"("by_meaning":{}})"), std::string::npos) << payload;

    app::Reading failed;
    app::identityFromSecondaryAddress("00000001FFFFFFFF", failed.meter);
    failed.meter.primaryAddress = 250;
    failed.outcome = mbus::ReadOutcome::NoAnswer;
    const std::string none = publish::statePayload(failed);
    EXPECT_NE(none.find(R"("id":"00000001")"), std::string::npos) << none;
    EXPECT_NE(none.find(R"("primary":250)"), std::string::npos) << none;
    EXPECT_NE(none.find(R"("outcome":"no-answer","telegrams":0,"records":[],"by_meaning":{}})"),
              std::string::npos)
        << none;
}

TEST(PayloadTest, MeaningKeysTellEqualQuantitiesApartByWhereTheyBelong) {
    meaning::RecordMeaning energy;
    energy.quantity = "energy";
    energy.function = "instantaneous";
    meaning::RecordMeaning stored = energy;
    stored.placement.storage = 1;
    meaning::RecordMeaning tariff = energy;
    tariff.placement = {0, 2, 1};
    meaning::RecordMeaning maximum = energy;
    maximum.function = "maximum";
    meaning::RecordMeaning special;
    special.quantity = "manufacturer_specific";
    special.hasPlacement = false;
    EXPECT_EQ(publish::meaningKeys({energy, stored, std::nullopt, tariff, maximum, energy, special,
                                    energy, special}),
              (std::vector<std::string>{
                  "energy", "energy_storage_1", "", "energy_tariff_2_subunit_1", "energy_maximum",
                  "energy_2", "manufacturer_specific", "energy_3", "manufacturer_specific_2"}));
}

// A record's meaning as the sensor sees it.
meaning::RecordMeaning meaningOf(std::string_view quantity, std::optional<std::string> unit,
                                 std::uint64_t storage = 0,
                                 std::string_view function = "instantaneous") {
    meaning::RecordMeaning record;
    record.quantity = quantity;
    record.unit = std::move(unit);
    record.placement.storage = storage;
    record.function = function;
    return record;
}

TEST(HomeAssistantTest, TheSensorClassComesFromTheMeaning) {
    const struct {
        meaning::RecordMeaning record;
        const char* deviceClass;
        const char* unit;
        const char* stateClass;
        double factor;
    } cases[] = {
        {meaningOf("energy", "Wh"), "energy", "kWh", "total_increasing", 0.001},
        {meaningOf("energy", "J"), "energy", "MJ", "total_increasing", 1e-6},
        {meaningOf("energy", "Wh", 1), "energy", "kWh", "", 0.001},
        {meaningOf("energy", "Wh", 0, "maximum"), "energy", "kWh", "", 0.001},
        {meaningOf("volume", "m³"), "volume", "m³", "total_increasing", 1},
        {meaningOf("volume", "US gal"), "volume", "gal", "total_increasing", 1},
        {meaningOf("mass", "kg"), "weight", "kg", "total_increasing", 1},
        {meaningOf("power", "J/h"), "power", "W", "measurement", 1.0 / 3600},
        {meaningOf("power", "W", 0, "maximum"), "power", "W", "measurement", 1},
        {meaningOf("volume_flow", "m³/min"), "volume_flow_rate", "m³/h", "measurement", 60},
        {meaningOf("volume_flow", "m³/s"), "volume_flow_rate", "m³/h", "measurement", 3600},
        {meaningOf("mass_flow", "kg/h"), "", "kg/h", "measurement", 1},
        {meaningOf("flow_temperature", "°C"), "temperature", "°C", "measurement", 1},
        {meaningOf("external_temperature", "°F"), "temperature", "°F", "measurement", 1},
        // Kelvins of a difference are no temperature Home Assistant may convert.
        {meaningOf("temperature_difference", "K"), "", "K", "measurement", 1},
        {meaningOf("temperature_difference", "°F"), "", "°F", "measurement", 1},
        {meaningOf("pressure", "bar"), "pressure", "bar", "measurement", 1},
        {meaningOf("voltage", "V"), "voltage", "V", "measurement", 1},
        {meaningOf("current", "A"), "current", "A", "measurement", 1},
        {meaningOf("operating_time", "d"), "duration", "d", "measurement", 1},
        {meaningOf("flow_temperature", "°C", 3), "temperature", "°C", "", 1},
        {meaningOf("fabrication_number", std::nullopt), "", "", "", 1},
        {meaningOf("custom", "pulse"), "", "pulse", "", 1},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.record.quantity) + " " + c.record.unit.value_or("(no unit)");
        const publish::SensorClass sensor = publish::sensorClass(c.record);
        EXPECT_EQ(sensor.deviceClass, c.deviceClass) << what;
        EXPECT_EQ(sensor.unit, c.unit) << what;
        EXPECT_EQ(sensor.stateClass, c.stateClass) << what;
        EXPECT_DOUBLE_EQ(sensor.factor, c.factor) << what;
    }
}

TEST(HomeAssistantTest, OneSensorPerNumericRecordNamedAndKeyedByItsMeaning) {
    const std::vector<publish::Message> messages =
        publish::discoveryMessages("site", heatReading());
    ASSERT_EQ(messages.size(), 3u);  // the date is no number
    EXPECT_EQ(messages[0].topic, "homeassistant/sensor/duvaro_064795872D2C0804/energy/config");
    EXPECT_EQ(messages[0].payload,
              R"({"name":"Energy","unique_id":"duvaro_064795872D2C0804_energy",)"
              R"("state_topic":"site/064795872D2C0804/state",)"
              R"("value_template":"{% set v = (value_json.by_meaning or {}).get('energy') %})"
              R"({{ (v * 0.001) if value_json.outcome == 'ok' and v is number else none }}",)"
              R"("availability_topic":"site/availability","device_class":"energy",)"
              R"("unit_of_measurement":"kWh","state_class":"total_increasing",)"
              R"("device":{"identifiers":["duvaro_064795872D2C0804"],"name":"KAM 06479587",)"
              R"("manufacturer":"KAM","model":"Heat: Outlet"}})");
    EXPECT_NE(messages[1].payload.find(R"("name":"Flow temperature",)"), std::string::npos);
    EXPECT_NE(messages[1].payload.find(
                  R"({{ v if value_json.outcome == 'ok' and v is number else none }}")"),
              std::string::npos)
        << messages[1].payload;
    EXPECT_EQ(messages[2].topic,
              "homeassistant/sensor/duvaro_064795872D2C0804/energy_storage_1/config");
    EXPECT_NE(messages[2].payload.find(R"("name":"Energy, storage 1",)"), std::string::npos);
    // A stored value is no running total.
    EXPECT_EQ(messages[2].payload.find("state_class"), std::string::npos) << messages[2].payload;

    const app::Reading twice = readingOf({{kEnergy, kEnergyText}, {kEnergy, kEnergyText}});
    const std::vector<publish::Message> same = publish::discoveryMessages("site", twice);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_NE(same[1].payload.find(
                  R"json("name":"Energy (2)","unique_id":"duvaro_064795872D2C0804_energy_2")json"),
              std::string::npos)
        << same[1].payload;
}

TEST(HomeAssistantTest, SensorsFollowTheirRecordsWhenTheMeterReordersThem) {
    const app::Reading reordered = readingOf({{kStoredEnergy, kStoredEnergyText},
                                              {kStoredDate, kStoredDateText},
                                              {kFlowTemperature, kFlowTemperatureText},
                                              {kEnergy, kEnergyText}});
    auto configs = [](const app::Reading& reading) {
        std::map<std::string, std::string> byTopic;
        for (const publish::Message& message : publish::discoveryMessages("site", reading))
            byTopic[message.topic] = message.payload;
        return byTopic;
    };
    EXPECT_EQ(configs(reordered), configs(heatReading()));
}

}  // namespace
