#include "mbus/record_text.h"

#include <charconv>
#include <cstdio>

#include "mbus/bounded_text.h"
#include "mbus/value_codec.h"

namespace mbus {
namespace {

thread_local char valueText[768];
thread_local char unitText[128];
thread_local char functionText[128];
thread_local char fixedFunction[128];
thread_local char fixedUnit[256];
thread_local char primaryVifText[256];
thread_local char extensionText[256];
thread_local char prefixText[256];

constexpr std::uint8_t kVifTimePointDate = 0x6C;
constexpr std::uint8_t kVifTimePointDateTime = 0x6D;
constexpr std::uint8_t kVifPlainText = 0x7C;
constexpr std::uint8_t kVifExtensionFD = 0xFD;
constexpr std::uint8_t kVifExtensionFB = 0xFB;

const char* durationUnit(std::uint8_t vif) {
    static constexpr const char* kUnits[4] = {"(seconds)", "(minutes)", "(hours)", "(days)"};
    return kUnits[vif & 3];
}

// A type F date and time after VIF 0xFD, by the first VIFE.
bool isExtendedDateTime(const DataRecord& record) {
    if (record.vif != kVifExtensionFD || record.vifeCount == 0) return false;
    const std::uint8_t code = record.vife[0] & 0x7F;
    return code == 0x30 || code == 0x70;
}

const char* formatDate(const std::uint8_t* bytes) {
    MeterTime time{};
    decodeMeterTime(&time, bytes, 2);
    BoundedText(valueText, sizeof valueText)
        .putPadded(time.year + 2000, 4)
        .putLiteral("-")
        .putPadded(time.month + 1, 2)
        .putLiteral("-")
        .putPadded(time.day, 2);
    return valueText;
}

const char* formatDateTime(const std::uint8_t* bytes) {
    MeterTime time{};
    decodeMeterTime(&time, bytes, 4);
    BoundedText(valueText, sizeof valueText)
        .putPadded(time.year + 2000, 4)
        .putLiteral("-")
        .putPadded(time.month + 1, 2)
        .putLiteral("-")
        .putPadded(time.day, 2)
        .putLiteral("T")
        .putPadded(time.hour, 2)
        .putLiteral(":")
        .putPadded(time.minute, 2)
        .putLiteral(":")
        .putPadded(time.second, 2);
    return valueText;
}

const char* formatInteger(std::int64_t value) {
    BoundedText(valueText, sizeof valueText).putNumber(value);
    return valueText;
}

// BCD fields of up to 8 digits print the low 32 bits as a signed number.
const char* formatBcd32(const std::uint8_t* bytes, std::size_t count) {
    return formatInteger(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(decodeBcd(bytes, count))));
}

// As "%f" prints it: six decimals; infinities and NaN as "inf", "-inf" and "nan".
const char* formatReal(float value) {
    const auto result = std::to_chars(valueText, valueText + sizeof valueText - 1,
                                      static_cast<double>(value), std::chars_format::fixed, 6);
    *result.ptr = '\0';
    return valueText;
}

const char* formatUnknownDif(std::uint8_t dif) {
    std::snprintf(valueText, sizeof valueText, "Unknown DIF (0x%.2x)", dif);
    return valueText;
}

// Variable-length data arrive last character first; the text ends at the first zero byte.
const char* formatReversedText(const DataRecord& record) {
    std::size_t length = 0;
    for (std::uint32_t i = record.dataSize; i-- > 0;) {
        const std::uint8_t byte = record.data[i];
        if (byte == 0) break;
        valueText[length++] = static_cast<char>(byte);
    }
    valueText[length] = '\0';
    return valueText;
}

const char* formatHexDump(const DataRecord& record) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint32_t size =
        record.dataSize < sizeof record.data ? record.dataSize : sizeof record.data;
    std::size_t length = 0;
    for (std::uint32_t i = 0; i < size && length + 3 < sizeof valueText; ++i) {
        if (i > 0) valueText[length++] = ' ';
        valueText[length++] = kDigits[record.data[i] >> 4];
        valueText[length++] = kDigits[record.data[i] & 0x0F];
    }
    valueText[length] = '\0';
    return valueText;
}

// The quantity with the decimal prefix of 10 to the power `exponent` between `before` and `after`.
const char* formatWithPrefix(const char* before, int exponent, const char* after) {
    BoundedText(primaryVifText, sizeof primaryVifText)
        .put(before)
        .put(unitPrefixText(exponent))
        .put(after);
    return primaryVifText;
}

const char* formatDuration(const char* quantity, std::uint8_t vif) {
    BoundedText(primaryVifText, sizeof primaryVifText).put(quantity).put(durationUnit(vif));
    return primaryVifText;
}

const char* copyVifText(const char* text) {
    return copyText(primaryVifText, sizeof primaryVifText, text);
}

}  // namespace

const char* recordValueText(const DataRecord* record) {
    if (record == nullptr) return nullptr;
    const std::uint8_t* data = record->data;
    const std::uint8_t vifCode = record->vif & 0x7F;
    switch (record->dif & 0x0F) {
        case 0x0:
            valueText[0] = '\0';
            return valueText;
        case 0x1:
            return formatInteger(decodeInteger(data, 1));
        case 0x2:
            if (vifCode == kVifTimePointDate) return formatDate(data);
            return formatInteger(decodeInteger(data, 2));
        case 0x3:
            return formatInteger(decodeInteger(data, 3));
        case 0x4:
            if (vifCode == kVifTimePointDateTime || isExtendedDateTime(*record)) {
                return formatDateTime(data);
            }
            return formatInteger(decodeInteger(data, 4));
        case 0x5:
            return formatReal(decodeReal(data));
        case 0x6:
            return formatInteger(decodeInteger64(data, 6));
        case 0x7:
            return formatInteger(decodeInteger64(data, 8));
        case 0x8:
            return formatUnknownDif(record->dif);
        case 0x9:
            return formatBcd32(data, 1);
        case 0xA:
            return formatBcd32(data, 2);
        case 0xB:
            return formatBcd32(data, 3);
        case 0xC:
            return formatBcd32(data, 4);
        case 0xD:
            if (record->dataSize <= 191) return formatReversedText(*record);
            return formatUnknownDif(record->dif);
        case 0xE:
            return formatInteger(static_cast<std::int64_t>(decodeBcd(data, 6)));
        default:
            return formatHexDump(*record);
    }
}

const char* recordUnitText(const DataRecord* record) {
    if (record == nullptr) return nullptr;
    const char* text;
    if (record->vif == kVifExtensionFD || record->vif == kVifExtensionFB) {
        text = record->vifeCount > 0 ? vifExtensionText(record->vife[0]) : "Missing VIF extension";
    } else if (record->vif == kVifPlainText) {
        // Bounded read: a record filled by hand need not be terminated.
        std::size_t length = strnlen(record->plainUnit, sizeof record->plainUnit);
        if (length >= sizeof unitText) length = sizeof unitText - 1;
        std::memcpy(unitText, record->plainUnit, length);
        unitText[length] = '\0';
        return unitText;
    } else {
        text = vifText(record->vif);
    }
    return copyText(unitText, sizeof unitText, text);
}

const char* recordFunctionText(const DataRecord* record) {
    if (record == nullptr) return nullptr;
    static constexpr const char* kFunctions[4] = {"Instantaneous value", "Maximum value",
                                                  "Minimum value", "Value during error state"};
    return copyText(functionText, sizeof functionText, kFunctions[(record->dif >> 4) & 3]);
}

const char* fixedFunctionText(std::uint8_t status) {
    return copyText(fixedFunction, sizeof fixedFunction,
                    (status & 0x40) != 0 ? "Stored value" : "Actual value");
}

const char* fixedUnitText(std::uint8_t code) {
    // clang-format off
    static constexpr const char* kUnits[64] = {
        "h,m,s", "D,M,Y",
        // energy
        "Wh", "10 Wh", "100 Wh", "kWh", "10 kWh", "100 kWh", "MWh", "10 MWh", "100 MWh",
        "kJ", "10 kJ", "100 kJ", "MJ", "10 MJ", "100 MJ", "GJ", "10 GJ", "100 GJ",
        // power
        "W", "10 W", "100 W", "kW", "10 kW", "100 kW", "MW", "10 MW", "100 MW",
        "kJ/h", "10 kJ/h", "100 kJ/h", "MJ/h", "10 MJ/h", "100 MJ/h", "GJ/h", "10 GJ/h", "100 GJ/h",
        // volume; code 46 continues the decade of 44 and 45
        "ml", "10 ml", "100 ml", "l", "10 l", "100 l", "m^3", "10 m^3", "100 m^3",
        // volume flow
        "ml/h", "10 ml/h", "100 ml/h", "l/h", "10 l/h", "100 l/h", "m^3/h", "10 m^3/h", "100 m^3/h",
        "1e-3 \302\260C",  // the degree sign as UTF-8
        "units for HCA", "reserved", "reserved", "reserved", "reserved", "reserved but historic",
        "without units"};
    // clang-format on
    return copyText(fixedUnit, sizeof fixedUnit, kUnits[code & 0x3F]);
}

const char* vifText(std::uint8_t vif) {
    const std::uint8_t code = vif & 0x7F;
    const int n = vif & 7;
    const int m = vif & 3;
    switch (code >> 3) {
        case 0x00 >> 3:
            return formatWithPrefix("Energy (", n - 3, "Wh)");
        case 0x08 >> 3:
            return formatWithPrefix("Energy (", n, "J)");
        case 0x10 >> 3:
            return formatWithPrefix("Volume (", n - 6, " m^3)");
        case 0x18 >> 3:
            return formatWithPrefix("Mass (", n - 3, "kg)");
        case 0x20 >> 3:
            return formatDuration(code < 0x24 ? "On time " : "Operating time ", vif);
        case 0x28 >> 3:
            return formatWithPrefix("Power (", n - 3, "W)");
        case 0x30 >> 3:
            return formatWithPrefix("Power (", n, "J/h)");
        case 0x38 >> 3:
            return formatWithPrefix("Volume flow (", n - 6, " m^3/h)");
        case 0x40 >> 3:
            return formatWithPrefix("Volume flow (", n - 7, " m^3/min)");
        case 0x48 >> 3:
            return formatWithPrefix("Volume flow (", n - 9, " m^3/s)");
        case 0x50 >> 3:
            return formatWithPrefix("Mass flow (", n - 3, " kg/h)");
        case 0x58 >> 3:
            return formatWithPrefix(code < 0x5C ? "Flow temperature (" : "Return temperature (",
                                    m - 3, "deg C)");
        case 0x60 >> 3:
            return formatWithPrefix(
                code < 0x64 ? "Temperature Difference (" : "External temperature (", m - 3,
                " deg C)");
        case 0x68 >> 3:
            if (code < 0x6C) return formatWithPrefix("Pressure (", m - 3, " bar)");
            if (code == 0x6C) return copyVifText("Time Point (date)");
            if (code == 0x6D) return copyVifText("Time Point (time & date)");
            if (code == 0x6E) return copyVifText("Units for H.C.A.");
            return copyVifText("Reserved");
        case 0x70 >> 3:
            return formatDuration(code < 0x74 ? "Averaging Duration " : "Actuality Duration ", vif);
        default:
            break;
    }
    if (code == 0x78) return copyVifText("Fabrication number");
    if (code == 0x7A) return copyVifText("Bus Address");
    if (code == 0x7C) return copyVifText("Custom VIF");
    if (code == 0x7F) return copyVifText("Manufacturer specific");
    std::snprintf(primaryVifText, sizeof primaryVifText, "Unknown (VIF=0x%.2X)", vif);
    return primaryVifText;
}

const char* vifExtensionText(std::uint8_t vife) {
    const char* text = nullptr;
    switch (vife & 0x7F) {
        case 0x08:
            text = "Access Number (transmission count)";
            break;
        case 0x09:
            text = "Medium (as in fixed header)";
            break;
        case 0x0A:
            text = "Manufacturer (as in fixed header)";
            break;
        case 0x0B:
            text = "Parameter set identification";
            break;
        case 0x0C:
            text = "Model / Version";
            break;
        case 0x0D:
            text = "Hardware version";
            break;
        case 0x0E:
            text = "Firmware version";
            break;
        case 0x0F:
            text = "Software version";
            break;
        case 0x17:
            text = "Error flags";
            break;
        default:
            break;
    }
    // Customer location and customer have no variant with the extension bit set.
    if (vife == 0x10) text = "Customer location";
    if (vife == 0x11) text = "Customer";
    if (text != nullptr) return copyText(extensionText, sizeof extensionText, text);
    if ((vife & 0x70) == 0x40) {
        std::snprintf(extensionText, sizeof extensionText, "%s V",
                      unitPrefixText((vife & 0x0F) - 9));
    } else if ((vife & 0x70) == 0x50) {
        std::snprintf(extensionText, sizeof extensionText, "%s A",
                      unitPrefixText((vife & 0x0F) - 12));
    } else if ((vife & 0xF0) == 0x70) {
        copyText(extensionText, sizeof extensionText, "Reserved VIF extension");
    } else {
        std::snprintf(extensionText, sizeof extensionText, "Unrecongized VIF extension: 0x%.2x",
                      vife);
    }
    return extensionText;
}

const char* unitPrefixText(int exponent) {
    switch (exponent) {
        case -6:
            return copyText(prefixText, sizeof prefixText, "my");
        case -3:
            return copyText(prefixText, sizeof prefixText, "m");
        case 0:
            return copyText(prefixText, sizeof prefixText, "");
        case 1:
            return copyText(prefixText, sizeof prefixText, "10 ");
        case 2:
            return copyText(prefixText, sizeof prefixText, "100 ");
        case 3:
            return copyText(prefixText, sizeof prefixText, "k");
        case 4:
            return copyText(prefixText, sizeof prefixText, "10 k");
        case 5:
            return copyText(prefixText, sizeof prefixText, "100 k");
        case 6:
            return copyText(prefixText, sizeof prefixText, "M");
        default:
            std::snprintf(prefixText, sizeof prefixText, "1e%d ", exponent);
            return prefixText;
    }
}

}  // namespace mbus
