#pragma once

#include <cstdint>

#include "mbus/reply_data.h"

namespace mbus {

// Every text below lives in a static buffer of its own operation, one per thread, and stays valid
// until the same operation runs again on that thread; callers copy a text before asking for the
// next of its kind. Texts longer than their buffer are cut.

/// The value of a record as text ("12345", "12.500000", "2019-03-07T14:30:00", "01 AB"), chosen by
/// the data field coding in the DIF; 768 bytes. Null for a null record.
const char* recordValueText(const DataRecord* record);

/// The quantity and unit of a record ("Energy (kWh)"), from its VIF, its first VIFE or its
/// plain-text unit; cut to 127 characters. Null for a null record.
const char* recordUnitText(const DataRecord* record);

/// "Instantaneous value", "Maximum value", "Minimum value" or "Value during error state" by bits 4
/// and 5 of the DIF. Null for a null record.
const char* recordFunctionText(const DataRecord* record);

/// "Stored value" when bit 6 of a fixed data structure's status is set, else "Actual value".
const char* fixedFunctionText(std::uint8_t status);

/// The unit of a fixed data structure's unit code (the low six bits of a medium/unit byte).
const char* fixedUnitText(std::uint8_t code);

/// The quantity and unit of a primary VIF (extension bit ignored), e.g. "Volume (m m^3)".
const char* vifText(std::uint8_t vif);

/// The text of a VIF extension (first VIFE after VIF 0xFD or 0xFB), e.g. "Firmware version".
const char* vifExtensionText(std::uint8_t vife);

/// The decimal prefix for 10 to the power `exponent`: "my", "m", "", "10 ", "100 ", "k", "10 k",
/// "100 k", "M", or "1e<n> " for any other exponent.
const char* unitPrefixText(int exponent);

}  // namespace mbus
