/*
 * Finds the quantity and unit text of a data record as up to three string pieces, without
 * allocating or joining them. `recordUnitPieces` chooses the source: the first extension byte, the
 * record's own plain text or the primary code. Table texts go through `vocabulary`, which marks
 * them as free of markup; the results built without it are marked as needing escaping. A plain
 * unit points into its record and must not outlive it.
 */
#include "mbus/unit_text.h"

#include <array>
#include <cstring>

namespace mbus {
namespace {

constexpr std::uint8_t kVifPlainText = 0x7C;
constexpr std::uint8_t kVifExtensionFD = 0xFD;
constexpr std::uint8_t kVifExtensionFB = 0xFB;

// Indexed by exponent + 12: -3 lands on entry 9, "m", and 0 on the empty entry 12. Entries that
// end in a digit carry a blank, while those that end in a letter join the unit directly, as in "10
// kWh".
constexpr Vocabulary kPrefixes[kLastTabledExponent - kFirstTabledExponent + 1] = {
    "1e-12 ", "1e-11 ", "1e-10 ", "1e-9 ", "1e-8 ", "1e-7 ", "my",   "1e-5 ", "1e-4 ", "m",
    "1e-2 ",  "1e-1 ",  "",       "10 ",   "100 ",  "k",     "10 k", "100 k", "M",     "1e7 ",
};

// Every byte as two hexadecimal digits, upper and lower case: "000102...".
template <bool kUpper>
constexpr auto kHexPairs = [] {
    constexpr const char* kDigits = kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        // Two characters per byte put the digits of 0xAB at offsets 342 and 343.
        pairs[2 * i] = kDigits[i >> 4];
        pairs[2 * i + 1] = kDigits[i & 0x0F];
    }
    return pairs;
}();

template <bool kUpper>
std::string_view hexPair(std::uint8_t value) {
    // The table has static storage, so the view stays valid after the return. It has no
    // terminating zeros, hence the explicit length of 2.
    return std::string_view(kHexPairs<kUpper>.data() + 2 * value, 2);
}

// Vocabulary around a decimal prefix or hexadecimal digits.
UnitPieces vocabulary(Vocabulary first, std::string_view middle = {}, Vocabulary last = {}) {
    // `first` and `last` were checked for markup while compiling, but `middle` is an ordinary
    // view. It may only be a prefix or hexadecimal digits, or `plain` would be wrong.
    return UnitPieces{{first.text(), middle, last.text()}, true};
}

// An exponent outside the table gives an empty prefix, which reads like exponent 0. A new caller
// must therefore stay within -12 to 7 or widen the table.
UnitPieces withPrefix(Vocabulary before, int exponent, Vocabulary after) {
    return vocabulary(before, unitPrefix(exponent), after);
}

// The two lowest bits select the time unit: 0x22 gives "On time (hours)".
UnitPieces duration(Vocabulary quantity, std::uint8_t vif) {
    static constexpr Vocabulary kUnits[4] = {"(seconds)", "(minutes)", "(hours)", "(days)"};
    return vocabulary(quantity, {}, kUnits[vif & 3]);
}

}  // namespace

std::string_view unitPrefix(int exponent) {
    if (exponent < kFirstTabledExponent || exponent > kLastTabledExponent) return {};
    return kPrefixes[exponent - kFirstTabledExponent].text();
}

UnitPieces vifPieces(std::uint8_t vif) {
    const std::uint8_t code = vif & 0x7F;
    // The low bits carry the exponent and the bits above them the quantity. For 0x13 the group is
    // volume and `n` is 3, so the exponent is -3 and the text "Volume (m m^3)".
    const int n = vif & 7;
    const int m = vif & 3;
    switch (code >> 3) {
        case 0x00 >> 3:
            return withPrefix("Energy (", n - 3, "Wh)");
        case 0x08 >> 3:
            return withPrefix("Energy (", n, "J)");
        case 0x10 >> 3:
            return withPrefix("Volume (", n - 6, " m^3)");
        case 0x18 >> 3:
            return withPrefix("Mass (", n - 3, "kg)");
        case 0x20 >> 3:
            return duration(code < 0x24 ? Vocabulary("On time ") : Vocabulary("Operating time "),
                            vif);
        case 0x28 >> 3:
            return withPrefix("Power (", n - 3, "W)");
        case 0x30 >> 3:
            return withPrefix("Power (", n, "J/h)");
        case 0x38 >> 3:
            return withPrefix("Volume flow (", n - 6, " m^3/h)");
        case 0x40 >> 3:
            return withPrefix("Volume flow (", n - 7, " m^3/min)");
        case 0x48 >> 3:
            return withPrefix("Volume flow (", n - 9, " m^3/s)");
        case 0x50 >> 3:
            return withPrefix("Mass flow (", n - 3, " kg/h)");
        case 0x58 >> 3:
            return withPrefix(
                code < 0x5C ? Vocabulary("Flow temperature (") : Vocabulary("Return temperature ("),
                m - 3, "deg C)");
        case 0x60 >> 3:
            return withPrefix(code < 0x64 ? Vocabulary("Temperature Difference (")
                                          : Vocabulary("External temperature ("),
                              m - 3, " deg C)");
        case 0x68 >> 3:
            if (code < 0x6C) return withPrefix("Pressure (", m - 3, " bar)");
            if (code == 0x6C) return vocabulary("Time Point (date)");
            // Built directly because the ampersand would stop a `Vocabulary` from compiling;
            // `plain` is false so that the text gets escaped on output.
            if (code == 0x6D) return UnitPieces{{"Time Point (time & date)"}, false};
            if (code == 0x6E) return vocabulary("Units for H.C.A.");
            return vocabulary("Reserved");
        case 0x70 >> 3:
            return duration(
                code < 0x74 ? Vocabulary("Averaging Duration ") : Vocabulary("Actuality Duration "),
                vif);
        default:
            break;
    }
    // Codes from 0x78 on share one group but no common pattern, so they are compared one by one;
    // those without a text of their own reach the last return.
    if (code == 0x78) return vocabulary("Fabrication number");
    if (code == 0x7A) return vocabulary("Bus Address");
    if (code == 0x7C) return vocabulary("Custom VIF");
    if (code == 0x7F) return vocabulary("Manufacturer specific");
    // Shows the whole byte with its extension bit, so 0xF9 prints as F9 and not 79.
    return vocabulary("Unknown (VIF=0x", hexPair<true>(vif), ")");
}

UnitPieces vifExtensionPieces(std::uint8_t vife) {
    switch (vife & 0x7F) {
        case 0x08:
            return vocabulary("Access Number (transmission count)");
        case 0x09:
            return vocabulary("Medium (as in fixed header)");
        case 0x0A:
            return vocabulary("Manufacturer (as in fixed header)");
        case 0x0B:
            return vocabulary("Parameter set identification");
        case 0x0C:
            return vocabulary("Model / Version");
        case 0x0D:
            return vocabulary("Hardware version");
        case 0x0E:
            return vocabulary("Firmware version");
        case 0x0F:
            return vocabulary("Software version");
        case 0x17:
            return vocabulary("Error flags");
        default:
            break;
    }
    // Customer location and customer have no variant with the extension bit set.
    if (vife == 0x10) return vocabulary("Customer location");
    if (vife == 0x11) return vocabulary("Customer");
    // The mask ignores the extension bit: 0x46 and 0xC6 both give exponent 6 - 9 = -3 and the text
    // "m V".
    if ((vife & 0x70) == 0x40) return withPrefix("", (vife & 0x0F) - 9, " V");
    if ((vife & 0x70) == 0x50) return withPrefix("", (vife & 0x0F) - 12, " A");
    // This mask keeps the extension bit, so 0xF0 to 0xFF fall through to the text with the
    // hexadecimal digits.
    if ((vife & 0xF0) == 0x70) return vocabulary("Reserved VIF extension");
    return vocabulary("Unrecongized VIF extension: 0x", hexPair<false>(vife));
}

UnitPieces recordUnitPieces(const DataRecord& record) {
    // Both extension codes are looked up in the same table. The count is tested first, since
    // without an extension byte `vife[0]` holds nothing to decode.
    if (record.vif == kVifExtensionFD || record.vif == kVifExtensionFB) {
        return record.vifeCount > 0 ? vifExtensionPieces(record.vife[0])
                                    : vocabulary("Missing VIF extension");
    }
    // Compares the whole byte, so 0xFC does not match and gets "Custom VIF" from `vifPieces`.
    if (record.vif == kVifPlainText) {
        // Bounded read: a record filled by hand need not be terminated.
        return UnitPieces{{std::string_view(record.plainUnit,
                                            strnlen(record.plainUnit, sizeof record.plainUnit))},
                          false};
    }
    return vifPieces(record.vif);
}

}  // namespace mbus
