#pragma once

#include <vector>

#include "mbus/value_codec.h"

namespace sim {

/// Writes the number (four BCD bytes), maker (two bytes) and primary address into a long frame
/// and mends its checksum: the primary address in its A field, the number into a CI 0x72 or
/// 0x73 header, the maker into a 0x72 one; a null `id` or `manufacturer` keeps the frame's.
/// Anything but a long frame is left as it is.
void stampTelegram(std::vector<unsigned char>& frame, const unsigned char* id,
                   const unsigned char* manufacturer, int primary);

/// Writes `time` (type F) into the frame's first date and time record (DIF 04 VIF 6D) and
/// mends its checksum; false, leaving the frame, when it has none.
bool stampClock(std::vector<unsigned char>& frame, const mbus::MeterTime& time);

/// The time of the frame's first date and time record; false when it has none.
bool telegramClock(const std::vector<unsigned char>& frame, mbus::MeterTime& time);

}  // namespace sim
