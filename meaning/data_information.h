#pragma once

#include <cstdint>
#include <string_view>

#include "mbus/reply_data.h"

namespace meaning {

/// How the data field of a record is coded, by the low four bits of its DIF (EN 13757-3).
enum class DataCoding {
    None,       ///< 0x0: no data
    Integer,    ///< 0x1-0x4, 0x6, 0x7: type B, signed, least significant byte first
    Real,       ///< 0x5: type H, IEEE 754 single precision
    Selection,  ///< 0x8: selection for readout, no data
    Bcd,        ///< 0x9-0xC, 0xE: type A
    Variable,   ///< 0xD: length and kind set by the LVAR byte
    Special,    ///< 0xF: special functions (manufacturer data, more records follow, fillers)
};

DataCoding dataCoding(std::uint8_t dif);

/// The data coding's own words for the frame explanation: "32-bit integer", "8-digit BCD",
/// "variable length".
std::string_view dataCodingText(std::uint8_t dif);

/// The DIF of manufacturer-specific data (EN 13757-3): its data run to the end of the records;
/// 0x1F says that more records follow in the next telegram.
constexpr std::uint8_t kDifManufacturerData = 0x0F;
constexpr std::uint8_t kDifMoreRecordsFollow = 0x1F;
/// An idle filler: no record, the next byte is a DIF.
constexpr std::uint8_t kDifIdleFiller = 0x2F;

/// "instantaneous", "maximum", "minimum" or "error" (value during error state), from bits 4 and 5
/// of the DIF.
std::string_view functionName(std::uint8_t dif);

/// Where a record's value belongs, chained from the DIF and its DIFEs as EN 13757-3 has it: the
/// storage number takes DIF bit 6, then four bits from each DIFE; the tariff two bits and the
/// subunit one bit from each DIFE, least significant first. Ten DIFEs give a storage number of 41
/// bits.
struct Placement {
    std::uint64_t storage = 0;
    std::uint32_t tariff = 0;
    std::uint32_t subunit = 0;
};

Placement placementOf(const mbus::DataRecord& record);

}  // namespace meaning
