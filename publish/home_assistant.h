#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/reading/reading.h"
#include "publish/payloads.h"

namespace publish {

inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

/// How a record's unit shows in Home Assistant: the device class, the unit it knows, the state
/// class and the factor that turns the meter's number into that unit ("1e-1 deg C" gives
/// temperature, "°C", 0.1).
struct HomeAssistantUnit {
    std::string deviceClass;
    std::string unit;
    std::string stateClass;
    double factor = 1;
};

/// The mapping of one decoder unit text, or none for units Home Assistant has no class for
/// (those sensors get neither a device class nor a unit).
std::optional<HomeAssistantUnit> mapUnit(std::string_view unit);

/// The discovery configs of one meter: one retained sensor config per numeric record of the
/// reading, at `homeassistant/sensor/duvaro_<secondary>/record_<id>/config`, all in one device
/// (identifiers ["duvaro_<secondary>"]) and with `PREFIX/availability` as availability. Each
/// sensor's state comes from the meter's state topic; a failed reading makes it unknown.
/// Nothing for a reading without numeric records.
std::vector<Message> discoveryMessages(std::string_view prefix, const app::Reading& reading);

}  // namespace publish
