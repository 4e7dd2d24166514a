#include "meaning/record_meaning.h"

#include <algorithm>

#include "mbus/identification.h"
#include "meaning/value_information.h"

namespace meaning {
namespace {

constexpr std::uint8_t kExtensionBit = 0x80;
constexpr std::uint8_t kVifExtensionFD = 0xFD;
constexpr std::uint8_t kVifExtensionFB = 0xFB;
constexpr std::uint8_t kVifPlainText = 0x7C;
constexpr std::uint32_t kMaximumExtensions = 10;

// A chain that filled all ten places and still said "more follows" was cut by the parse.
bool chainOverran(const std::uint8_t* chain, std::uint32_t count) {
    return count == kMaximumExtensions && (chain[count - 1] & kExtensionBit) != 0;
}

// The VIF part of a record: its quantity and the first VIFE that is combinable.
struct ValueInformation {
    Quantity quantity;
    std::uint32_t firstCombinable = 0;
    bool plainText = false;
};

ValueInformation valueInformation(const mbus::DataRecord& record) {
    const std::uint8_t vif = record.vif;
    if (vif == kVifExtensionFD || vif == kVifExtensionFB) {
        if (record.vifeCount == 0) return {primaryQuantity(vif & 0x7F)};
        const Quantity quantity = vif == kVifExtensionFD ? extensionFdQuantity(record.vife[0])
                                                         : extensionFbQuantity(record.vife[0]);
        return {quantity, 1};
    }
    if ((vif & 0x7F) == kVifPlainText) return {primaryQuantity(kVifPlainText), 0, true};
    return {primaryQuantity(vif)};
}

// How the value is to be read once the combinable VIFEs have had their say.
struct ValueRule {
    Reading reading = Reading::Number;
    std::string_view unit;
    bool scaled = true;  ///< false once the value is a date, a count or a duration
    int exponent = 0;
    int offsets[kMaximumExtensions] = {};
    std::size_t offsetCount = 0;
    bool recordError = false;
};

// Applies the combinable VIFEs after the quantity's own, naming in `names` those that only say
// something about the value.
ValueRule applyCombinable(const mbus::DataRecord& record, const ValueInformation& information,
                          std::vector<std::string_view>& names) {
    const Quantity& quantity = information.quantity;
    ValueRule rule{quantity.reading, quantity.unit};
    rule.exponent = quantity.exponent;
    for (std::uint32_t i = information.firstCombinable;
         i < record.vifeCount && rule.reading != Reading::Hex; ++i) {
        const Modifier modifier = combinableModifier(record.vife[i]);
        if (!modifier.name.empty()) names.push_back(modifier.name);
        switch (modifier.effect) {
            case Effect::Named:
                break;
            case Effect::RecordError:
                rule.recordError = true;
                break;
            case Effect::Factor:
                rule.exponent += modifier.parameter;
                break;
            case Effect::Offset:
                // The constant is in the VIF's unit, its own power of ten included.
                rule.offsets[rule.offsetCount++] = modifier.parameter + quantity.exponent;
                break;
            case Effect::Date:
                rule.reading = Reading::Date;
                rule.unit = {};
                rule.scaled = false;
                break;
            case Effect::Count:
                rule.reading = Reading::Number;
                rule.unit = {};
                rule.scaled = false;
                break;
            case Effect::Duration:
                rule.reading = Reading::Number;
                rule.unit = durationUnit(modifier.parameter);
                rule.scaled = false;
                break;
            case Effect::Manufacturer:
                rule.reading = Reading::Hex;
                break;
        }
    }
    return rule;
}

// The number a data field holds by its coding, unscaled; none for no data.
Value numberOf(DataCoding coding, DataField field, std::uint8_t lvar, bool flags) {
    switch (coding) {
        case DataCoding::Integer:
            return flags ? unsignedValue(field) : integerValue(field);
        case DataCoding::Real:
            return realValue(field);
        case DataCoding::Bcd:
            return bcdValue(field);
        case DataCoding::Variable:
            if (lvar <= 0xBF) return textValue(field);
            if (lvar <= 0xCF) return bcdValue(field);
            if (lvar <= 0xDF) return bcdValue(field, true);
            if (lvar <= 0xEF) return flags ? unsignedValue(field) : integerValue(field);
            if (lvar <= 0xFA) return realValue(field);
            return {};
        default:
            return {};
    }
}

// The value of a record's data field (in mode 1 order) by the rule; `lvar` for variable length.
Value valueOf(const ValueRule& rule, DataCoding coding, DataField field, std::uint8_t lvar) {
    if (rule.reading == Reading::Date) {
        return coding == DataCoding::Integer ? dateValue(field) : Value{};
    }
    if (rule.reading == Reading::Manufacturer && coding == DataCoding::Integer && field.size == 2) {
        return Value::ofText(mbus::manufacturerText(field.bytes[0], field.bytes[1]));
    }
    Value value = numberOf(coding, field, lvar, rule.reading == Reading::Flags);
    if (value.kind != Value::Kind::Number || !rule.scaled || rule.reading == Reading::Flags) {
        return value;
    }
    value.number.exponent += rule.exponent;
    for (std::size_t i = 0; i < rule.offsetCount; ++i) {
        const std::optional<Decimal> sum = addPowerOfTen(value.number, rule.offsets[i]);
        if (!sum) return {};
        value.number = *sum;
    }
    return value;
}

}  // namespace

std::string joinedNames(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

RecordMeaning describeRecord(const mbus::DataRecord& record, const mbus::RecordLayout& layout,
                             const std::uint8_t* data, std::size_t dataSize, ByteOrder order) {
    RecordMeaning meaning;
    meaning.layout = layout;
    const DataCoding coding = dataCoding(record.dif);
    const bool truncated = layout.end > dataSize;
    // The bytes as sent, up to the end of the data: the hexadecimal forms show no made-up zeros.
    const DataField sent{data + std::min(layout.data, dataSize),
                         std::min(layout.end, dataSize) - std::min(layout.data, dataSize)};

    if (coding == DataCoding::Special) {
        meaning.hasPlacement = false;
        const bool manufacturer =
            record.dif == kDifManufacturerData || record.dif == kDifMoreRecordsFollow;
        meaning.quantity = manufacturer ? "manufacturer_specific" : "unknown";
        meaning.value = Value::ofText(hexText(sent));
        if (record.dif == kDifMoreRecordsFollow) meaning.modifiers.push_back("more_records_follow");
        return meaning;
    }

    meaning.function = functionName(record.dif);
    meaning.placement = placementOf(record);
    if (chainOverran(record.dife, record.difeCount)) meaning.modifiers.push_back("too_many_difes");

    const ValueInformation information = valueInformation(record);
    meaning.quantity = information.quantity.name;
    const ValueRule rule = applyCombinable(record, information, meaning.modifiers);
    if (chainOverran(record.vife, record.vifeCount)) meaning.modifiers.push_back("too_many_vifes");

    std::string plainUnit;
    std::string_view unit = rule.unit;
    if (information.plainText) {
        plainUnit = record.plainUnit;
        // In mode 2 the text comes in reading order, which the parse turned round.
        if (order == ByteOrder::MostSignificantFirst) {
            std::reverse(plainUnit.begin(), plainUnit.end());
        }
        unit = plainUnit;
    }
    if (!unit.empty() && rule.reading != Reading::Hex) meaning.unit.emplace(unit);

    if (truncated) {
        meaning.modifiers.push_back("premature_end_of_record");
        return meaning;
    }
    if (rule.recordError) return meaning;
    if (rule.reading == Reading::Hex) {
        meaning.value = Value::ofText(hexText(sent));
        return meaning;
    }
    // A reserved LVAR is not taken: the record has no data field at all.
    if (coding == DataCoding::Variable && layout.data == layout.textEnd) return meaning;

    std::uint8_t bytes[sizeof record.data];
    const std::size_t size = std::min<std::size_t>(record.dataSize, sizeof bytes);
    std::copy(record.data, record.data + size, bytes);
    if (order == ByteOrder::MostSignificantFirst) std::reverse(bytes, bytes + size);
    const std::uint8_t lvar = coding == DataCoding::Variable ? data[layout.textEnd] : 0;
    meaning.value = valueOf(rule, coding, {bytes, size}, lvar);
    return meaning;
}

}  // namespace meaning
