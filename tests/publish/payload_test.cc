#include <gtest/gtest.h>

#include "publish/broker_url.h"
#include "publish/home_assistant.h"
#include "publish/payloads.h"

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

app::Reading smallReading() {
    app::Reading reading;
    app::identityFromSecondaryAddress("064795872D2C0804", reading.meter);
    reading.time = std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + 7h + 45min;
    reading.outcome = mbus::ReadOutcome::Ok;
    reading.telegramCount = 1;
    reading.records = {{0, "Energy", "12345", "kWh", "Instantaneous value"},
                       {1, "Flow temperature", "725", "1e-1 deg C", "Instantaneous value"},
                       {2, "Time Point", "2026-12-01", "date", "Instantaneous value"},
                       {3, "Energy", "11000", "kWh", "Instantaneous value"}};
    return reading;
}

TEST(PayloadTest, StatePayloadIsTheDocumentedJson) {
    app::Reading reading = smallReading();
    reading.records.resize(3);
    EXPECT_EQ(publish::stateTopic("duvaro", reading.meter.secondaryAddress),
              "duvaro/064795872D2C0804/state");
    EXPECT_EQ(publish::statePayload(reading),
              R"({"secondary":"064795872D2C0804","id":"06479587","manufacturer":"KAM","version":8,)"
              R"("medium":"Heat: Outlet","primary":null,"time":"2026-12-22T07:45:00.000Z",)"
              R"("outcome":"ok","telegrams":1,"records":[)"
              R"({"id":0,"name":"Energy","value":"12345","number":12345,"unit":"kWh",)"
              R"("function":"Instantaneous value"},)"
              R"({"id":1,"name":"Flow temperature","value":"725","number":725,"unit":"1e-1 deg C",)"
              R"("function":"Instantaneous value"},)"
              R"({"id":2,"name":"Time Point","value":"2026-12-01","number":null,"unit":"date",)"
              R"("function":"Instantaneous value"}]})");

    app::Reading failed;
    app::identityFromSecondaryAddress("00000001FFFFFFFF", failed.meter);
    failed.meter.primaryAddress = 250;
    failed.outcome = mbus::ReadOutcome::NoAnswer;
    const std::string payload = publish::statePayload(failed);
    EXPECT_NE(payload.find(R"("id":"00000001")"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("primary":250)"), std::string::npos) << payload;
    EXPECT_NE(payload.find(R"("outcome":"no-answer","telegrams":0,"records":[]})"),
              std::string::npos)
        << payload;
}

TEST(HomeAssistantTest, UnitsMapWithTheirScale) {
    const struct {
        const char* unit;
        const char* deviceClass;  // empty: no mapping
        const char* haUnit;
        double factor;
    } cases[] = {
        {"kWh", "energy", "kWh", 1},
        {"Wh", "energy", "kWh", 0.001},
        {"10 MWh", "energy", "kWh", 10000},
        {"MJ", "energy", "MJ", 1},
        {"100 GJ", "energy", "MJ", 100000},
        {"10 l", "volume", "m³", 0.01},
        {"100 ml/h", "volume_flow_rate", "m³/h", 0.0001},
        {"1e-3 \xC2\xB0"
         "C",
         "temperature", "°C", 0.001},
        {"m m^3", "volume", "m³", 0.001},
        {" m^3", "volume", "m³", 1},
        {"1e-2 m^3", "volume", "m³", 0.01},
        {"m m^3/h", "volume_flow_rate", "m³/h", 0.001},
        {"m m^3/min", "volume_flow_rate", "m³/h", 0.06},
        {"1e-1 deg C", "temperature", "°C", 0.1},
        {"1e-2  deg C", "temperature", "°C", 0.01},
        {"m bar", "pressure", "bar", 0.001},
        {"kW", "power", "W", 1000},
        {"W", "power", "W", 1},
        {"hours", "duration", "h", 1},
        {"kJ/h", "", "", 0},
        {"date", "", "", 0},
        {"", "", "", 0},
        {"pulse", "", "", 0},
        {"xWh", "", "", 0},
    };
    for (const auto& c : cases) {
        const auto mapped = publish::mapUnit(c.unit);
        if (*c.deviceClass == '\0') {
            EXPECT_FALSE(mapped) << c.unit;
            continue;
        }
        ASSERT_TRUE(mapped) << c.unit;
        EXPECT_EQ(mapped->deviceClass, c.deviceClass) << c.unit;
        EXPECT_EQ(mapped->unit, c.haUnit) << c.unit;
        EXPECT_DOUBLE_EQ(mapped->factor, c.factor) << c.unit;
    }
}

TEST(HomeAssistantTest, OneSensorPerNumericRecordInOneDevice) {
    const std::vector<publish::Message> messages =
        publish::discoveryMessages("site", smallReading());
    ASSERT_EQ(messages.size(), 3u);  // the date is not numeric
    EXPECT_EQ(messages[0].topic, "homeassistant/sensor/duvaro_064795872D2C0804/record_0/config");
    EXPECT_EQ(
        messages[0].payload,
        R"({"name":"Energy 0","unique_id":"duvaro_064795872D2C0804_0",)"
        R"("state_topic":"site/064795872D2C0804/state",)"
        R"("value_template":"{{ value_json.records[0].number if value_json.outcome == 'ok' else none }}",)"
        R"("availability_topic":"site/availability","device_class":"energy",)"
        R"("unit_of_measurement":"kWh","state_class":"total_increasing",)"
        R"("device":{"identifiers":["duvaro_064795872D2C0804"],"name":"KAM 06479587",)"
        R"("manufacturer":"KAM","model":"Heat: Outlet"}})");
    EXPECT_NE(messages[1].payload.find(
                  R"("value_template":"{{ (value_json.records[1].number * 0.1) if )"),
              std::string::npos)
        << messages[1].payload;
    EXPECT_NE(messages[1].payload.find(R"("name":"Flow temperature",)"), std::string::npos);
    EXPECT_EQ(messages[2].topic, "homeassistant/sensor/duvaro_064795872D2C0804/record_3/config");
}

}  // namespace
