/*
 * Turns the numeric codes of a meter reply into readable names. Each public lookup picks a text
 * from a constant table or computes one, writes it into its own thread-local buffer and returns a
 * pointer to that buffer. Results of different lookups can therefore be used side by side, while a
 * second call to the same lookup on a thread overwrites the first result. Codes without a table
 * entry get a fallback text, which is empty for products.
 */
#include "mbus/identification.h"

#include <cstdio>
#include <cstring>

#include "mbus/bounded_text.h"

namespace mbus {
namespace {

// Three letters and the terminating zero.
thread_local char manufacturer[4];
thread_local char product[128];
thread_local char medium[256];
thread_local char fixedMedium[256];
thread_local char applicationError[256];

// One known model. Manufacturer and version together form the key, and `manufacturer` holds the
// two header bytes combined with the low byte first.
struct ProductEntry {
    std::uint16_t manufacturer;
    std::uint8_t version;
    const char* name;
};

constexpr std::uint16_t kEngelmann = 0x14C5;
constexpr std::uint8_t kMediumHotWater = 0x06;

// Searched from the top with the first match winning, so a repeated manufacturer and version pair
// further down would never be reached. Engelmann's version 0 is absent because it is settled
// before the search.
constexpr ProductEntry kProducts[] = {
    {0x0477, 9, "Itron CF Echo 2"},
    {0x0477, 10, "Itron CF 51"},
    {0x0477, 11, "Itron CF 55"},
    {0x0477, 14, "Itron BM +m"},
    {0x0477, 15, "Itron CF 800"},
    {0x0477, 20, "Itron CYBLE M-Bus 1.4"},
    {kEngelmann, 1, "Engelmann SensoStar 2C"},
    {0x4D82, 2, "Allmess Megacontrol CF-50"},
    {0x4D82, 6, "CF Compact / Integral MK MaXX"},
    {0x2324, 0x28, "ABB F95 Typ US770"},
    {0x32A7, 2, "Landis & Gyr Ultraheat 2WR5"},
    {0x32A7, 3, "Landis & Gyr Ultraheat 2WR6"},
    {0x32A7, 4, "Landis & Gyr Ultraheat UH50"},
    {0x32A7, 7, "Landis & Gyr Ultraheat T230"},
    {0x4ECD, 8, "Elster F2"},
    {0x4ECD, 9, "Kamstrup SVM F22"},
    {0x4DEE, 0x0D, "Sontex Supercal 531"},
    {0x3265, 0x99, "Siemens WFH21"},
    {0x4E18, 0x31, "Sensus PolluTherm"},
    {0x4E18, 0x34, "Sensus PolluTherm"},
    {0x1593, 2, "Elster TMP-A"},
    {0x3B52, 1, "NZR DHZ 5/63"},
    {0x2C2D, 8, "Kamstrup Multical 601"},
    {0x15A8, 0, "EMH DIZ"},
    {0x5068, 0x26, "Techem m-bus S"},
    {0x6A4D, 0x81, "Minol Minocal C2"},
    {0x6A4D, 0x82, "Minol Minocal WR3"},
};

const char* lookupProduct(const VariableDataHeader& header) {
    // Bytes 2D 2C combine to 0x2C2D, which with version 8 finds "Kamstrup Multical 601".
    const std::uint16_t code =
        static_cast<std::uint16_t>(header.manufacturer[0] | header.manufacturer[1] << 8);
    // Engelmann's version 0 names two meters, told apart by the medium.
    if (code == kEngelmann && header.version == 0) {
        return header.medium == kMediumHotWater ? "Engelmann WaterStar" : "Engelmann SensoStar 2";
    }
    for (const ProductEntry& entry : kProducts) {
        if (entry.manufacturer == code && entry.version == header.version) return entry.name;
    }
    // The empty text rather than null, because the result goes straight into `copyText`.
    return "";
}

}  // namespace

const char* manufacturerText(std::uint8_t low, std::uint8_t high) {
    // The code packs three letters of five bits each, the first in the highest bits, and adding 64
    // maps 1 to "A". 0x2C2D splits into 11, 1 and 13, which gives "KAM". The top bit of the high
    // byte is masked away and has no effect on the letters.
    const unsigned code = low | high << 8;
    manufacturer[0] = static_cast<char>(((code >> 10) & 0x1F) + 64);
    manufacturer[1] = static_cast<char>(((code >> 5) & 0x1F) + 64);
    manufacturer[2] = static_cast<char>((code & 0x1F) + 64);
    manufacturer[3] = '\0';
    return manufacturer;
}

const char* productName(const VariableDataHeader* header) {
    // Cleared first so that a null header returns an empty text instead of the product from an
    // earlier call.
    std::memset(product, 0, sizeof product);
    if (header == nullptr) return product;
    return copyText(product, sizeof product, lookupProduct(*header));
}

const char* mediumText(std::uint8_t code) {
    // Indexed directly by the medium code, so the order of entries is significant. The null
    // entries hold the places of 0x11 to 0x15 and send those codes to the numbered fallback,
    // keeping "Cold water" at 0x16.
    static constexpr const char* kMedia[0x1A] = {
        "Other",
        "Oil",
        "Electricity",
        "Gas",
        "Heat: Outlet",
        "Steam",
        "Hot water",
        "Water",
        "Heat Cost Allocator",
        "Compressed Air",
        "Cooling load meter: Outlet",
        "Cooling load meter: Inlet",
        "Heat: Inlet",
        "Heat / Cooling load meter",
        "Bus/System",
        "Unknown Medium",
        "Reserved",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "Cold water",
        "Dual water",
        "Pressure",
        "A/D Converter",
    };
    const char* text = nullptr;
    // The bound is checked before indexing because `code` can be as high as 0xFF while the table
    // ends at 0x19.
    if (code < sizeof kMedia / sizeof kMedia[0]) text = kMedia[code];
    // 0x20 lies beyond the table and is handled by itself, which spares filling the gap from 0x1A.
    if (code == 0x20) text = "Reserved";
    if (text != nullptr) return copyText(medium, sizeof medium, text);
    std::snprintf(medium, sizeof medium, "Unknown medium (0x%.2x)", code);
    return medium;
}

const char* fixedMediumText(const FixedDataBlock* fixed) {
    // Unlike `productName`, a null argument gives a null pointer here, so callers must check
    // before using the result as text.
    if (fixed == nullptr) return nullptr;
    static constexpr const char* kFixedMedia[16] = {"Other",
                                                    "Oil",
                                                    "Electricity",
                                                    "Gas",
                                                    "Heat",
                                                    "Steam",
                                                    "Hot Water",
                                                    "Water",
                                                    "H.C.A.",
                                                    "Reserved",
                                                    "Gas Mode 2",
                                                    "Heat Mode 2",
                                                    "Hot Water Mode 2",
                                                    "Water Mode 2",
                                                    "H.C.A. Mode 2",
                                                    "Reserved"};
    // The second byte supplies the upper two bits of the index and the first byte the lower two.
    // With 0xC0 in `mediumUnit1` and 0x40 in `mediumUnit2` this is 1 * 4 + 3 = 7, "Water". Two
    // bits from each byte keep the index within 0 to 15, so no range check is needed.
    const unsigned index = (fixed->mediumUnit2 >> 6) * 4 + (fixed->mediumUnit1 >> 6);
    return copyText(fixedMedium, sizeof fixedMedium, kFixedMedia[index]);
}

const char* applicationErrorText(std::int32_t code) {
    // The escapes \xC2\xB4 are the UTF-8 bytes of an acute accent, so these texts are not pure
    // ASCII.
    static constexpr const char* kErrors[10] = {
        "Unspecified error",          "Unimplemented CI-Field",
        "Buffer too long, truncated", "Too many records",
        "Premature end of record",    "More than 10 DIFE\xC2\xB4s",
        "More than 10 VIFE\xC2\xB4s", "Reserved",
        "Application busy",           "Too many readouts",
    };
    // The code is signed, so the lower bound matters as much as the upper one: a negative value
    // would index before the table.
    if (code >= 0 && code < 10)
        return copyText(applicationError, sizeof applicationError, kErrors[code]);
    // Code 10 prints as "Unknown error (0x0A)"; a negative code prints as its unsigned 32-bit
    // pattern, so -1 gives 0xFFFFFFFF.
    std::snprintf(applicationError, sizeof applicationError, "Unknown error (0x%.2X)",
                  static_cast<unsigned>(code));
    return applicationError;
}

}  // namespace mbus
