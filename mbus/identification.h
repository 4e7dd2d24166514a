#pragma once

#include <cstdint>

#include "mbus/reply_data.h"

namespace mbus {

// Each lookup writes into a static buffer of its own, one per thread, valid until its next call.

/// The three letters of a manufacturer code from its two bytes, low byte first ("KAM" for 2D 2C).
/// Each letter is a character 0x40 to 0x5F, so a zero code gives "@@@".
const char* manufacturerText(std::uint8_t low, std::uint8_t high);

/// The meter model for a known manufacturer, version (and in one case medium), or the empty text
/// for any other combination or a null header.
const char* productName(const VariableDataHeader* header);

/// The medium of a variable data structure ("Heat: Outlet"), or "Unknown medium (0x..)".
const char* mediumText(std::uint8_t medium);

/// The medium of a fixed data structure, from the top two bits of both medium/unit bytes; null
/// for a null block.
const char* fixedMediumText(const FixedDataBlock* fixed);

/// The text of an application error code reported with CI 0x70, or "Unknown error (0x..)".
const char* applicationErrorText(std::int32_t code);

}  // namespace mbus
