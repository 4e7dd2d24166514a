/*
 * Checks the lookups that turn one code byte of a meter's record into a meaning. Four of them
 * return a quantity, which a small helper flattens to a single string so that name, unit and power
 * of ten are compared in one step against a list of cases. How the raw data is to be read is not
 * part of that string and gets its own checks. The fifth lookup returns a modifier, whose three
 * fields are compared directly. The cases favour the ends of ranges, the gaps between them and
 * codes with the extension bit set.
 */
#include "meaning/value_information.h"

#include <gtest/gtest.h>

#include <string>

namespace meaning {
namespace {

// Leaves out an empty unit and a zero exponent, so "energy Wh" asserts that the exponent is 0 and
// "date" asserts that there is no unit. Code 0x06 gives "energy Wh e3", meaning the raw number
// times 10^3 in Wh.
std::string describe(const Quantity& quantity) {
    std::string text(quantity.name);
    if (!quantity.unit.empty()) text += " " + std::string(quantity.unit);
    if (quantity.exponent != 0) text += " e" + std::to_string(quantity.exponent);
    return text;
}

// The code is an unsigned rather than a byte so that a failing case prints it as a number;
// streaming a std::uint8_t would print a character. The lookups therefore need the cast in each
// loop.
struct QuantityCase {
    unsigned code;
    const char* quantity;
};

// The low bits of a code select the power of ten or the time unit, and the higher bits the
// quantity.
TEST(PrimaryQuantity, EveryRangeOfTheTable) {
    // For energy in Wh the exponent is the low three bits minus 3: 0x03 gives 0 and 0x06 gives 3.
    // Volume subtracts 6, so 0x13 gives -3. For durations the low two bits choose second, minute,
    // hour or day, as 0x70 for s and 0x75 for min show. The degree strings are split before the C
    // because a hex escape takes in every hex digit that follows, and C is one.
    const QuantityCase cases[] = {
        {0x03, "energy Wh"},
        {0x06, "energy Wh e3"},
        {0x0E, "energy J e6"},
        {0x13, "volume m\xC2\xB3 e-3"},
        {0x1B, "mass kg"},
        {0x22, "on_time h"},
        {0x27, "operating_time d"},
        {0x2D, "power W e2"},
        {0x33, "power J/h e3"},
        {0x3B, "volume_flow m\xC2\xB3/h e-3"},
        {0x44, "volume_flow m\xC2\xB3/min e-3"},
        {0x4F, "volume_flow m\xC2\xB3/s e-2"},
        {0x52, "mass_flow kg/h e-1"},
        {0x59,
         "flow_temperature \xC2\xB0"
         "C e-2"},
        {0x5F,
         "return_temperature \xC2\xB0"
         "C"},
        {0x61, "temperature_difference K e-2"},
        {0x66,
         "external_temperature \xC2\xB0"
         "C e-1"},
        {0x6B, "pressure bar"},
        {0x6C, "date"},
        {0x6D, "datetime"},
        {0x6E, "hca_units"},
        {0x6F, "unknown"},
        {0x70, "averaging_duration s"},
        {0x75, "actuality_duration min"},
        {0x78, "fabrication_number"},
        {0x79, "enhanced_identification"},
        {0x7A, "bus_address"},
        {0x7B, "unknown"},
        {0x7E, "unknown"},
        {0x7F, "manufacturer_specific"},
        {0x86, "energy Wh e3"},  // the extension bit does not count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(primaryQuantity(static_cast<std::uint8_t>(c.code))), c.quantity)
            << c.code;
    }
    // The description says "datetime" for 0x6D but cannot show that the data is decoded as a date,
    // so that is checked here.
    EXPECT_EQ(primaryQuantity(0x6D).reading, Reading::Date);
    // 0xFF is 0x7F with the extension bit set. Manufacturer data has no agreed form and is read as
    // hex.
    EXPECT_EQ(primaryQuantity(0xFF).reading, Reading::Hex);
}

// The same code means different things in the two tables: 0x09 is the medium in the first and
// energy in J with e9 in the second. Calling the wrong lookup gives a plausible but false
// quantity.
TEST(ExtensionQuantity, TablesFdAndFb) {
    // Voltage takes the low four bits minus 9, so 0x48 gives -1 and 0x4F gives 6; current
    // subtracts 12, so 0x59 gives -3. Codes 0x19 and 0x71 lie in gaps and must come out as
    // "unknown" instead of borrowing a neighbour's meaning. 0x8E is 0x0E with the extension bit.
    const QuantityCase fd[] = {
        {0x02, "credit currency e-1"},
        {0x08, "access_number"},
        {0x09, "medium"},
        {0x0A, "manufacturer"},
        {0x0B, "parameter_set"},
        {0x0C, "model_version"},
        {0x0D, "hardware_version"},
        {0x0E, "firmware_version"},
        {0x0F, "software_version"},
        {0x10, "customer_location"},
        {0x11, "customer"},
        {0x17, "error_flags"},
        {0x18, "error_mask"},
        {0x19, "unknown"},
        {0x1A, "digital_output"},
        {0x1B, "digital_input"},
        {0x1C, "baud_rate Bd"},
        {0x1D, "response_delay bit times"},
        {0x1E, "retry"},
        {0x26, "storage_interval h"},
        {0x29, "storage_interval year"},
        {0x2C, "duration_since_readout s"},
        {0x30, "tariff_start"},
        {0x31, "tariff_duration min"},
        {0x3A, "dimensionless"},
        {0x48, "voltage V e-1"},
        {0x4F, "voltage V e6"},
        {0x59, "current A e-3"},
        {0x60, "reset_counter"},
        {0x61, "cumulation_counter"},
        {0x6A, "duration_since_cumulation month"},
        {0x6D, "battery_operating_time d"},
        {0x70, "battery_change"},
        {0x71, "unknown"},
        {0x8E, "firmware_version"},
    };
    for (const auto& c : fd) {
        EXPECT_EQ(describe(extensionFdQuantity(static_cast<std::uint8_t>(c.code))), c.quantity)
            << c.code;
    }
    // These codes need more than a plain number: a set of flags, a manufacturer code and a date.
    EXPECT_EQ(extensionFdQuantity(0x17).reading, Reading::Flags);
    EXPECT_EQ(extensionFdQuantity(0x0A).reading, Reading::Manufacturer);
    EXPECT_EQ(extensionFdQuantity(0x30).reading, Reading::Date);

    // This table holds larger steps and non-metric units. Energy starts at 10^5 Wh with 0x00, and
    // 0x02, just past that pair, is already unknown. The strings ending in F are split for the
    // same reason as those with C: F is a hex digit too.
    const QuantityCase fb[] = {
        {0x00, "energy Wh e5"},
        {0x01, "energy Wh e6"},
        {0x02, "unknown"},
        {0x09, "energy J e9"},
        {0x11, "volume m\xC2\xB3 e3"},
        {0x19, "mass kg e6"},
        {0x21, "volume ft\xC2\xB3 e-1"},
        {0x23, "volume US gal"},
        {0x24, "volume_flow US gal/min e-3"},
        {0x28, "power W e5"},
        {0x31, "power J/h e9"},
        {0x5A,
         "flow_temperature \xC2\xB0"
         "F e-1"},
        {0x5F,
         "return_temperature \xC2\xB0"
         "F"},
        {0x61,
         "temperature_difference \xC2\xB0"
         "F e-2"},
        {0x66,
         "external_temperature \xC2\xB0"
         "F e-1"},
        {0x75,
         "temperature_limit \xC2\xB0"
         "C e-2"},
        {0x7B, "cumulated_maximum_power W"},
    };
    for (const auto& c : fb) {
        EXPECT_EQ(describe(extensionFbQuantity(static_cast<std::uint8_t>(c.code))), c.quantity)
            << c.code;
    }
}

// These codes have no bit fields; each unit covers a run of consecutive numbers, one power of ten
// apart.
TEST(FixedUnitQuantity, RunsOfPowersOfTen) {
    // The exponent is the distance from the code that stands for 10^0. For Wh that is 2, so 5
    // gives e3; for J it is 8, so 11 gives e3 and 19 gives e11; for volume it is 44, so 38 gives
    // e-6 and 46 gives e2.
    const QuantityCase cases[] = {
        {2, "energy Wh"},
        {5, "energy Wh e3"},
        {11, "energy J e3"},
        {19, "energy J e11"},
        {23, "power W e3"},
        {29, "power J/h e3"},
        {38, "volume m\xC2\xB3 e-6"},
        {44, "volume m\xC2\xB3"},
        {46, "volume m\xC2\xB3 e2"},
        {53, "volume_flow m\xC2\xB3/h"},
        {56,
         "temperature \xC2\xB0"
         "C e-3"},
        {57, "hca_units"},
        {63, "dimensionless"},
        {0, "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(fixedUnitQuantity(static_cast<std::uint8_t>(c.code))), c.quantity)
            << c.code;
    }
}

// The effect decides what the parameter means: a power of ten for Factor and Offset, a time unit
// for Duration. For the other effects listed here it is 0.
TEST(CombinableModifier, NamesEffectsAndParameters) {
    // 0x74 is a factor of 10^(4-6), hence -2, and 0x79 an offset of 10^(1-3), also -2. The
    // duration codes keep their low two bits: 0x5E gives 2 and 0x61 gives 1. Factors and offsets
    // have an empty name.
    const struct {
        unsigned code;
        const char* name;
        Effect effect;
        int parameter;
    } cases[] = {
        {0x00, "no_error", Effect::Named, 0},
        {0x15, "no_data_available", Effect::RecordError, 0},
        {0x1C, "premature_end_of_record", Effect::RecordError, 0},
        {0x08, "unknown", Effect::Named, 0},
        {0x22, "per_hour", Effect::Named, 0},
        {0x2D, "per_cubic_metre", Effect::Named, 0},
        {0x39, "start_date", Effect::Date, 0},
        {0x3B, "accumulation_of_positive_contributions", Effect::Named, 0},
        {0x3C, "accumulation_of_negative_contributions", Effect::Named, 0},
        {0x40, "lower_limit", Effect::Named, 0},
        {0x48, "upper_limit", Effect::Named, 0},
        {0x49, "upper_limit_exceed_count", Effect::Count, 0},
        {0x42, "first_lower_limit_exceed_begin", Effect::Date, 0},
        {0x4F, "last_upper_limit_exceed_end", Effect::Date, 0},
        {0x44, "unknown", Effect::Named, 0},
        {0x5E, "last_upper_limit_exceed_duration", Effect::Duration, 2},
        {0x61, "first_duration", Effect::Duration, 1},
        {0x6E, "last_begin_date", Effect::Date, 0},
        {0x68, "unknown", Effect::Named, 0},
        {0x74, "", Effect::Factor, -2},
        {0x7D, "", Effect::Factor, 3},
        {0x79, "", Effect::Offset, -2},
        {0x7E, "future_value", Effect::Named, 0},
        {0x7F, "manufacturer_specific", Effect::Manufacturer, 0},
        {0xA2, "per_hour", Effect::Named, 0},
    };
    for (const auto& c : cases) {
        const Modifier modifier = combinableModifier(static_cast<std::uint8_t>(c.code));
        EXPECT_EQ(modifier.name, c.name) << c.code;
        EXPECT_EQ(modifier.effect, c.effect) << c.code;
        EXPECT_EQ(modifier.parameter, c.parameter) << c.code;
    }
}

}  // namespace
}  // namespace meaning
