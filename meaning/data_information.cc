/*
 * Splits the DIF and DIFE bytes of a record into data coding, function and placement. The coding
 * uses the DIF's low nibble, the function bits 4 and 5, and the placement bit 6 plus the DIFE
 * chain.
 */
#include "meaning/data_information.h"

namespace meaning {

DataCoding dataCoding(std::uint8_t dif) {
    switch (dif & 0x0F) {
        case 0x0:
            return DataCoding::None;
        case 0x5:
            return DataCoding::Real;
        case 0x8:
            return DataCoding::Selection;
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xE:
            return DataCoding::Bcd;
        case 0xD:
            return DataCoding::Variable;
        case 0xF:
            return DataCoding::Special;
        // Left over are 0x1 to 0x4, 0x6 and 0x7, the integer widths.
        default:
            return DataCoding::Integer;
    }
}

std::string_view dataCodingText(std::uint8_t dif) {
    static constexpr std::string_view kTexts[16] = {
        "no data",          "8-bit integer",   "16-bit integer",
        "24-bit integer",   "32-bit integer",  "32-bit real",
        "48-bit integer",   "64-bit integer",  "selection for readout",
        "2-digit BCD",      "4-digit BCD",     "6-digit BCD",
        "8-digit BCD",      "variable length", "12-digit BCD",
        "special function",
    };
    // The mask keeps the index within the sixteen texts, whose order must follow the nibble's
    // values.
    return kTexts[dif & 0x0F];
}

std::string_view functionName(std::uint8_t dif) {
    static constexpr std::string_view kNames[4] = {"instantaneous", "maximum", "minimum", "error"};
    return kNames[(dif >> 4) & 3];
}

Placement placementOf(const mbus::DataRecord& record) {
    Placement placement;
    placement.storage = (record.dif >> 6) & 1;
    // Ten DIFEs at most: the last storage shift is then 37, which needs the 64-bit cast below.
    const std::uint32_t count = record.difeCount < 10 ? record.difeCount : 10;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t dife = record.dife[i];
        // DIF bit 6 set and a DIFE of 0x52 give storage 1 | 2 << 1 = 5, tariff 1 and subunit 1.
        placement.storage |= static_cast<std::uint64_t>(dife & 0x0F) << (1 + 4 * i);
        placement.tariff |= static_cast<std::uint32_t>((dife >> 4) & 3) << (2 * i);
        placement.subunit |= static_cast<std::uint32_t>((dife >> 6) & 1) << i;
    }
    return placement;
}

}  // namespace meaning
