/*
 * Turns single code bytes of an M-Bus record into what they mean: a name, a unit, a power of ten
 * and the way to read the data. Four lookups yield a Quantity, one for each code table, and a
 * fifth yields a Modifier that changes or qualifies a record already described. The caller picks
 * the table; each lookup masks its byte, tests runs of codes whose low bits carry an exponent or a
 * duration unit, and answers "unknown" for codes without a meaning. No state is kept, and the
 * returned views point at string literals, so they stay valid.
 */
#include "meaning/value_information.h"

namespace meaning {
namespace {

constexpr std::string_view kUnknown = "unknown";
// The literal is split because a hex escape takes in every hex digit that follows: in one piece,
// the C would be read as part of the \xB0 escape. The F below is split for the same reason.
constexpr std::string_view kCelsius =
    "\xC2\xB0"
    "C";
constexpr std::string_view kFahrenheit =
    "\xC2\xB0"
    "F";
constexpr std::string_view kCubicMetre = "m\xC2\xB3";

// Durations of the extension tables that reach beyond days: hours, days, months, years.
constexpr std::string_view kLongDurations[4] = {"h", "d", "month", "year"};

// Name and unit are kept as views, so they have to be literals or static constants. The exponent
// is a power of ten: unit Wh with exponent 3 means that the raw number counts kilowatt hours.
Quantity number(std::string_view name, std::string_view unit = {}, int exponent = 0) {
    return {name, unit, exponent, Reading::Number};
}

// For data that are not a scaled number: the unit stays empty and the exponent 0, so the reading
// alone tells how to take the bytes.
Quantity read(std::string_view name, Reading reading) { return {name, {}, 0, reading}; }

}  // namespace

// Just the two lowest bits count, so a caller may pass a whole code and the index stays inside the
// table: 0x22 & 3 is 2, which gives "h".
std::string_view durationUnit(int code) {
    static constexpr std::string_view kUnits[4] = {"s", "min", "h", "d"};
    return kUnits[code & 3];
}

// The tests run upwards, so at first an upper bound alone closes a run, the earlier returns having
// taken the lower codes. The low bits give the exponent after a shift that differs by quantity:
// 0x06 is energy with n = 6, so 10^3 Wh, and 0x13 is volume with n = 3, so 10^-3 cubic metres, a
// litre.
Quantity primaryQuantity(std::uint8_t vif) {
    const int code = vif & 0x7F;
    const int n = code & 7;
    const int nn = code & 3;
    if (code < 0x08) return number("energy", "Wh", n - 3);
    if (code < 0x10) return number("energy", "J", n);
    if (code < 0x18) return number("volume", kCubicMetre, n - 6);
    if (code < 0x20) return number("mass", "kg", n - 3);
    if (code < 0x24) return number("on_time", durationUnit(nn));
    if (code < 0x28) return number("operating_time", durationUnit(nn));
    if (code < 0x30) return number("power", "W", n - 3);
    if (code < 0x38) return number("power", "J/h", n);
    if (code < 0x40) return number("volume_flow", "m\xC2\xB3/h", n - 6);
    if (code < 0x48) return number("volume_flow", "m\xC2\xB3/min", n - 7);
    if (code < 0x50) return number("volume_flow", "m\xC2\xB3/s", n - 9);
    if (code < 0x58) return number("mass_flow", "kg/h", n - 3);
    // Temperatures and pressure have four steps instead of eight and so use nn: 0x5A gives 2 - 3 =
    // -1, tenths of a degree.
    if (code < 0x5C) return number("flow_temperature", kCelsius, nn - 3);
    if (code < 0x60) return number("return_temperature", kCelsius, nn - 3);
    if (code < 0x64) return number("temperature_difference", "K", nn - 3);
    if (code < 0x68) return number("external_temperature", kCelsius, nn - 3);
    if (code < 0x6C) return number("pressure", "bar", nn - 3);
    // A lower bound is needed from here on, because 0x6C to 0x6F belong to no run and must reach
    // the switch.
    if (code >= 0x70 && code < 0x74) return number("averaging_duration", durationUnit(nn));
    if (code >= 0x74 && code < 0x78) return number("actuality_duration", durationUnit(nn));
    switch (code) {
        case 0x6C:
            return read("date", Reading::Date);
        case 0x6D:
            return read("datetime", Reading::Date);
        case 0x6E:
            return number("hca_units");
        case 0x78:
            return number("fabrication_number");
        case 0x79:
            return number("enhanced_identification");
        case 0x7A:
            return number("bus_address");
        case 0x7C:
            return number("custom");
        case 0x7F:
            return read("manufacturer_specific", Reading::Hex);
        default:
            return number(kUnknown);
    }
}

// The runs of this table are not all adjacent, so from 0x24 on each test has both bounds and the
// single codes between them are left to the switch.
Quantity extensionFdQuantity(std::uint8_t vife) {
    const int code = vife & 0x7F;
    const int nn = code & 3;
    if (code < 0x04) return number("credit", "currency", nn - 3);
    if (code < 0x08) return number("debit", "currency", nn - 3);
    if (code >= 0x24 && code < 0x28) return number("storage_interval", durationUnit(nn));
    if (code >= 0x2C && code < 0x30) return number("duration_since_readout", durationUnit(nn));
    // Starts at 0x31 because 0x30 is the tariff's start date, answered in the switch. The unit
    // still comes from the low bits, so the run begins with minutes.
    if (code >= 0x31 && code < 0x34) return number("tariff_duration", durationUnit(nn));
    if (code >= 0x34 && code < 0x38) return number("tariff_period", durationUnit(nn));
    // Sixteen steps take four bits: 0x46 gives 6 - 9 = -3, millivolts, and 0x49 plain volts.
    // Current has its zero at 12, so 0x59 gives milliamperes.
    if (code >= 0x40 && code < 0x50) return number("voltage", "V", (code & 0x0F) - 9);
    if (code >= 0x50 && code < 0x60) return number("current", "A", (code & 0x0F) - 12);
    // These two runs count from hours to years, so nn indexes the longer units: 0x6A gives months,
    // where durationUnit would give hours.
    if (code >= 0x68 && code < 0x6C) return number("duration_since_cumulation", kLongDurations[nn]);
    if (code >= 0x6C && code < 0x70) return number("battery_operating_time", kLongDurations[nn]);
    switch (code) {
        case 0x08:
            return number("access_number");
        case 0x09:
            return number("medium");
        case 0x0A:
            return read("manufacturer", Reading::Manufacturer);
        case 0x0B:
            return number("parameter_set");
        case 0x0C:
            return number("model_version");
        case 0x0D:
            return number("hardware_version");
        case 0x0E:
            return number("firmware_version");
        case 0x0F:
            return number("software_version");
        case 0x10:
            return number("customer_location");
        case 0x11:
            return number("customer");
        case 0x12:
            return number("access_code_user");
        case 0x13:
            return number("access_code_operator");
        case 0x14:
            return number("access_code_system_operator");
        case 0x15:
            return number("access_code_developer");
        case 0x16:
            return number("password");
        case 0x17:
            return read("error_flags", Reading::Flags);
        case 0x18:
            return read("error_mask", Reading::Flags);
        case 0x1A:
            return read("digital_output", Reading::Flags);
        case 0x1B:
            return read("digital_input", Reading::Flags);
        case 0x1C:
            return number("baud_rate", "Bd");
        case 0x1D:
            return number("response_delay", "bit times");
        case 0x1E:
            return number("retry");
        case 0x20:
            return number("first_storage_number");
        case 0x21:
            return number("last_storage_number");
        case 0x22:
            return number("storage_block_size");
        case 0x28:
            // Carries on the run 0x24 to 0x27, which ends at days, under the same name; 0x38 and
            // 0x39 do this for the tariff period.
            return number("storage_interval", "month");
        case 0x29:
            return number("storage_interval", "year");
        case 0x30:
            return read("tariff_start", Reading::Date);
        case 0x38:
            return number("tariff_period", "month");
        case 0x39:
            return number("tariff_period", "year");
        case 0x3A:
            return number("dimensionless");
        case 0x60:
            return number("reset_counter");
        case 0x61:
            return number("cumulation_counter");
        case 0x62:
            return number("control_signal");
        case 0x63:
            return number("day_of_week");
        case 0x64:
            return number("week_number");
        case 0x65:
            return number("day_change_time");
        case 0x66:
            return number("parameter_activation_state");
        case 0x67:
            return number("supplier_information");
        case 0x70:
            return read("battery_change", Reading::Date);
        default:
            return number(kUnknown);
    }
}

// In the runs of two codes, n is the lowest bit added to a large base exponent: 0x01 gives 10^6
// Wh, one megawatt hour, and 0x09 gives 10^9 J, one gigajoule. The temperature runs have four
// codes and use nn.
Quantity extensionFbQuantity(std::uint8_t vife) {
    const int code = vife & 0x7F;
    const int n = code & 1;
    const int nn = code & 3;
    // Megawatt hours and gigajoules, tens and hundreds of cubic metres, hundreds of tonnes.
    if (code < 0x02) return number("energy", "Wh", n + 5);
    if (code >= 0x08 && code < 0x0A) return number("energy", "J", n + 8);
    if (code >= 0x10 && code < 0x12) return number("volume", kCubicMetre, n + 2);
    if (code >= 0x18 && code < 0x1A) return number("mass", "kg", n + 5);
    if (code >= 0x28 && code < 0x2A) return number("power", "W", n + 5);
    if (code >= 0x30 && code < 0x32) return number("power", "J/h", n + 8);
    if (code >= 0x58 && code < 0x5C) return number("flow_temperature", kFahrenheit, nn - 3);
    if (code >= 0x5C && code < 0x60) return number("return_temperature", kFahrenheit, nn - 3);
    if (code >= 0x60 && code < 0x64) return number("temperature_difference", kFahrenheit, nn - 3);
    if (code >= 0x64 && code < 0x68) return number("external_temperature", kFahrenheit, nn - 3);
    if (code >= 0x70 && code < 0x74) return number("temperature_limit", kFahrenheit, nn - 3);
    if (code >= 0x74 && code < 0x78) return number("temperature_limit", kCelsius, nn - 3);
    // No upper bound is needed, since the mask keeps the code at 0x7F or below. Eight steps need
    // three bits, more than n holds here: 0x7E gives 6 - 3 = 3, kilowatts.
    if (code >= 0x78) return number("cumulated_maximum_power", "W", (code & 7) - 3);
    switch (code) {
        // These units have a fixed scale for each code: 0x21 counts tenths of a cubic foot, 0x24
        // thousandths of a gallon per minute.
        case 0x21:
            return number("volume", "ft\xC2\xB3", -1);
        case 0x22:
            return number("volume", "US gal", -1);
        case 0x23:
            return number("volume", "US gal");
        case 0x24:
            return number("volume_flow", "US gal/min", -3);
        case 0x25:
            return number("volume_flow", "US gal/min");
        case 0x26:
            return number("volume_flow", "US gal/h");
        default:
            return number(kUnknown);
    }
}

// The mask drops the two high bits. Within a run, the code less the run's zero point is the
// exponent: 5 gives 10^3 Wh, 14 gives 10^6 J and 41 gives 10^-3 cubic metres. Codes 0, 1 and 58 to
// 62 end as "unknown".
Quantity fixedUnitQuantity(std::uint8_t code) {
    const int c = code & 0x3F;
    // Each run counts up in powers of ten: Wh to 100 MWh, kJ to 100 GJ, W to 100 MW, and so on.
    if (c >= 2 && c <= 10) return number("energy", "Wh", c - 2);
    if (c >= 11 && c <= 19) return number("energy", "J", c - 8);
    if (c >= 20 && c <= 28) return number("power", "W", c - 20);
    if (c >= 29 && c <= 37) return number("power", "J/h", c - 26);
    if (c >= 38 && c <= 46) return number("volume", kCubicMetre, c - 44);
    if (c >= 47 && c <= 55) return number("volume_flow", "m\xC2\xB3/h", c - 53);
    if (c == 56) return number("temperature", kCelsius, -3);
    if (c == 57) return number("hca_units");
    if (c == 63) return number("dimensionless");
    return number(kUnknown);
}

// Goes through the codes upwards in blocks, so each range test relies on the ones before it having
// returned. A result without an explicit effect is Effect::Named.
Modifier combinableModifier(std::uint8_t vife) {
    const int code = vife & 0x7F;
    // The limit codes E100 uf1b, E101 ufnn and E110 .f..: u upper (bit 3), f last (bit 2),
    // b end (bit 0).
    static constexpr std::string_view kLimitDates[8] = {
        "first_lower_limit_exceed_begin", "first_lower_limit_exceed_end",
        "last_lower_limit_exceed_begin",  "last_lower_limit_exceed_end",
        "first_upper_limit_exceed_begin", "first_upper_limit_exceed_end",
        "last_upper_limit_exceed_begin",  "last_upper_limit_exceed_end",
    };
    // Indexed by bits 3 and 2 of the code: lower or upper, then first or last.
    static constexpr std::string_view kLimitDurations[4] = {
        "first_lower_limit_exceed_duration", "last_lower_limit_exceed_duration",
        "first_upper_limit_exceed_duration", "last_upper_limit_exceed_duration"};
    // Indexed directly by the codes 0x00 to 0x1F. An empty entry marks an unassigned code and has
    // to stay, or the names after it would shift.
    static constexpr std::string_view kRecordErrors[32] = {
        "no_error",
        "too_many_difes",
        "storage_not_implemented",
        "subunit_not_implemented",
        "tariff_not_implemented",
        "function_not_implemented",
        "data_class_not_implemented",
        "data_size_not_implemented",
        {},
        {},
        {},
        "too_many_vifes",
        "illegal_vif_group",
        "illegal_vif_exponent",
        "vif_dif_mismatch",
        "unimplemented_action",
        {},
        {},
        {},
        {},
        {},
        "no_data_available",
        "data_overflow",
        "data_underflow",
        "data_error",
        {},
        {},
        {},
        "premature_end_of_record",
        {},
        {},
        {},
    };
    // Indexed by code - 0x20, so it covers 0x20 to 0x3C. The empty entry keeps the later names in
    // place and is never returned, because 0x39 is answered before the lookup.
    static constexpr std::string_view kNamed[0x1D] = {
        "per_second",
        "per_minute",
        "per_hour",
        "per_day",
        "per_week",
        "per_month",
        "per_year",
        "per_measurement",
        "per_input_pulse_0",
        "per_input_pulse_1",
        "per_output_pulse_0",
        "per_output_pulse_1",
        "per_litre",
        "per_cubic_metre",
        "per_kg",
        "per_kelvin",
        "per_kwh",
        "per_gj",
        "per_kw",
        "per_kelvin_litre",
        "per_volt",
        "per_ampere",
        "times_second",
        "times_second_per_volt",
        "times_second_per_ampere",
        {},  // 0x39, a date
        "uncorrected_unit",
        "accumulation_of_positive_contributions",
        "accumulation_of_negative_contributions",
    };
    if (code < 0x20) {
        // Code 0 reports that nothing went wrong, so it is merely named; Effect::RecordError would
        // mark a good value as not to be used. An unassigned code does not count as a record error
        // either.
        if (code == 0) return {kRecordErrors[0]};
        if (kRecordErrors[code].empty()) return {kUnknown};
        return {kRecordErrors[code], Effect::RecordError};
    }
    if (code == 0x39) return {"start_date", Effect::Date};
    if (code < 0x3D) return {kNamed[code - 0x20]};
    if (code < 0x40) return {kUnknown};
    if (code < 0x50) {
        const int limit = (code >> 3) & 1;
        switch (code & 7) {
            case 0:
                return {limit ? "upper_limit" : "lower_limit"};
            case 1:
                return {limit ? "upper_limit_exceed_count" : "lower_limit_exceed_count",
                        Effect::Count};
            case 2:
            case 3:
            case 6:
            case 7:
                // The index adds 4 for upper, 2 for last and 1 for end; bit 2 is shifted right
                // once to weigh 2. So 0x4B gives 4 + 0 + 1 = 5, the end of the first upper
                // exceedance, and 0x47 gives 0 + 2 + 1 = 3, the end of the last lower one.
                return {kLimitDates[limit * 4 + ((code >> 1) & 2) + (code & 1)], Effect::Date};
            default:
                return {kUnknown};
        }
    }
    // 0x5A has index 2, the first upper exceedance, and low bits 2, so its duration is in hours.
    if (code < 0x60) return {kLimitDurations[(code >> 2) & 3], Effect::Duration, code & 3};
    if (code < 0x68) {
        // Bit 2 tells last from first and the low two bits give the unit: 0x65 is the last
        // duration, in minutes.
        return {(code & 4) ? "last_duration" : "first_duration", Effect::Duration, code & 3};
    }
    if (code < 0x70) {
        static constexpr std::string_view kDates[4] = {"first_begin_date", "first_end_date",
                                                       "last_begin_date", "last_end_date"};
        // Bit 1 is set in the four date codes 0x6A, 0x6B, 0x6E and 0x6F; without this test the
        // other four would borrow their names.
        if ((code & 2) == 0) return {kUnknown};
        return {kDates[((code >> 1) & 2) + (code & 1)], Effect::Date};
    }
    // The exponent runs from -6 to 1: 0x73 gives 3 - 6 = -3, a thousandth, and 0x76 gives 0, which
    // leaves the value unchanged.
    if (code < 0x78) return {{}, Effect::Factor, (code & 7) - 6};
    // Here a parameter of 0 is not neutral: 0x7B adds 10^0, one whole unit, and 0x78 adds a
    // thousandth.
    if (code < 0x7C) return {{}, Effect::Offset, (code & 3) - 3};
    switch (code) {
        case 0x7D:
            return {{}, Effect::Factor, 3};
        case 0x7E:
            return {"future_value"};
        case 0x7F:
            return {"manufacturer_specific", Effect::Manufacturer};
        default:
            return {kUnknown};
    }
}

}  // namespace meaning
