#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mbus/value_codec.h"

// A meter's date and time (type F: to the minute, no zone) against the calendar, for clock
// writes and their checks.

namespace mbus {

/// Minutes since 2000-01-01T00:00 of a civil time; false for a date that is not one (a 30th of
/// February, a month or hour out of range). Summer time is left as the meter has it.
bool meterTimeMinutes(const MeterTime& time, std::int64_t& minutes);

/// The civil time `minutes` after 2000-01-01T00:00 (years 2000 to 2127, the range of type F;
/// others are cut to it), seconds and summer time 0.
MeterTime meterTimeOfMinutes(std::int64_t minutes);

/// The civil time of the system clock, as the local time zone shows it, to the minute.
MeterTime localMeterTime(std::chrono::system_clock::time_point when);

/// "YYYY-MM-DDTHH:MM"; false (and `time` unchanged) for anything else, a date that is not one
/// and a year outside 2000 to 2099.
bool parseMeterTime(const std::string& text, MeterTime& time);
/// "YYYY-MM-DDTHH:MM".
std::string meterTimeText(const MeterTime& time);

/// Where the four data bytes of the first date and time record (DIF 04 VIF 6D, the meter's
/// clock) of a variable data reply lie in `frame`, a whole long frame; 0 when it has none or
/// is no such reply.
std::size_t clockRecordAt(const std::uint8_t* frame, std::size_t size);

}  // namespace mbus
