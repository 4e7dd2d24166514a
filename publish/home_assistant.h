#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/reading/reading.h"
#include "meaning/record_meaning.h"
#include "publish/payloads.h"

namespace publish {

inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

/// How a record shows in Home Assistant, read from its meaning: the device class and the unit
/// Home Assistant knows, the factor that turns the meaning's value into that unit (energy in Wh
/// gives energy, "kWh", 0.001), and the state class. Empty texts are left out of the config.
struct SensorClass {
    std::string deviceClass;
    std::string unit;
    std::string stateClass;
    double factor = 1;
};

/// The device class and unit follow the meaning's unit: Wh as kWh, J as MJ, J/h as W, volume
/// flows as m³/h (or gal/min), °C and °F as temperatures, bar, V, A, s to d as durations; other
/// units pass as they stand without a class. A temperature difference has no class: Home
/// Assistant would take its kelvins for a temperature. The state class is total_increasing for
/// the instantaneous energy, volume and mass, measurement for power, flows, temperatures,
/// pressure, voltage, current and durations, and none for a stored value (storage above 0).
SensorClass sensorClass(const meaning::RecordMeaning& record);

/// The name of a record's sensor from its meaning: "Energy", "Energy, storage 1",
/// "Energy, tariff 2", "Volume flow, maximum"; "(2)" after the name of a second one alike.
std::string sensorName(const meaning::RecordMeaning& record, const std::string& key);

/// The discovery configs of one meter: one retained sensor config per record whose meaning is a
/// number, at `homeassistant/sensor/duvaro_<secondary>/<key>/config` with unique_id
/// `duvaro_<secondary>_<key>` (the `meaningKeys` key, so the sensor follows its record when a
/// meter reorders its records), all in one device (identifiers ["duvaro_<secondary>"]) and with
/// `PREFIX/availability` as availability. Each sensor's state is `by_meaning.<key>` of the
/// meter's state topic in its unit; a failed reading makes it unknown. Nothing for a reading
/// without such records.
std::vector<Message> discoveryMessages(std::string_view prefix, const app::Reading& reading);

}  // namespace publish
