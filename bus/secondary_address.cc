/*
 * Converts secondary addresses between the struct with one element per digit, the eight bytes on
 * the wire and text. formatSecondaryAddress takes its last four bytes from wireBytes, so text and
 * wire share one byte order, and parseSecondaryAddress reverses it. The parsing functions write
 * their output only on success. Wildcards are plain all-ones values that pass through the wire and
 * hexadecimal forms unchanged; fitsMask and isWholeAddress give them their meaning.
 */
#include "bus/secondary_address.h"

#include "mbus/identification.h"

namespace bus {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendByte(std::string& text, std::uint8_t byte) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
}

}  // namespace

// Digits must be 0 to 0xF: a larger value in the low position would spill into its neighbour's
// nibble.
std::array<std::uint8_t, 8> wireBytes(const SecondaryAddress& address) {
    std::array<std::uint8_t, 8> bytes{};
    // For 06479587 the passes give 0x87, 0x95, 0x47 and 0x06.
    for (int i = 0; i < 4; ++i) {
        // The last two digits go first.
        bytes[i] =
            static_cast<std::uint8_t>(address.digits[6 - 2 * i] << 4 | address.digits[7 - 2 * i]);
    }
    bytes[4] = static_cast<std::uint8_t>(address.manufacturer & 0xFF);
    bytes[5] = static_cast<std::uint8_t>(address.manufacturer >> 8);
    bytes[6] = address.version;
    bytes[7] = address.medium;
    return bytes;
}

// The caller must provide eight readable bytes, as no length is passed. Nibbles are taken as they
// are, so A to F in the identification survive and can be sent back in a selection.
SecondaryAddress addressFromWire(const std::uint8_t* bytes) {
    SecondaryAddress address;
    for (int i = 0; i < 4; ++i) {
        address.digits[6 - 2 * i] = bytes[i] >> 4;
        address.digits[7 - 2 * i] = bytes[i] & 0xF;
    }
    address.manufacturer = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
    address.version = bytes[6];
    address.medium = bytes[7];
    return address;
}

std::string formatSecondaryAddress(const SecondaryAddress& address) {
    std::string text = identificationText(address);
    std::array<std::uint8_t, 8> bytes = wireBytes(address);
    for (int i = 4; i < 8; ++i) appendByte(text, bytes[i]);
    return text;
}

bool parseSecondaryAddress(std::string_view text, SecondaryAddress& address) {
    if (text.size() != 16) return false;
    int values[16];
    for (int i = 0; i < 16; ++i) {
        values[i] = hexValue(text[i]);
        if (values[i] < 0) return false;
    }
    SecondaryAddress parsed;
    for (int i = 0; i < 8; ++i) parsed.digits[i] = static_cast<std::uint8_t>(values[i]);
    auto byteAt = [&](int i) { return static_cast<std::uint8_t>(values[i] << 4 | values[i + 1]); };
    std::uint8_t low = byteAt(8), high = byteAt(10);
    // At this point "FFFF" is the wildcard, while "FF2C" or "2DFF" would be half a wildcard and is
    // refused.
    if ((low == 0xFF) != (high == 0xFF)) return false;
    parsed.manufacturer = static_cast<std::uint16_t>(low | high << 8);
    parsed.version = byteAt(12);
    parsed.medium = byteAt(14);
    address = parsed;
    return true;
}

// Stricter than parseSecondaryAddress: an F is refused here, so the identification that results
// never holds a wildcard digit.
bool parseIdentification(std::string_view text, SecondaryAddress& address) {
    if (text.size() != 8) return false;
    SecondaryAddress parsed;
    for (int i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        parsed.digits[i] = static_cast<std::uint8_t>(text[i] - '0');
    }
    address = parsed;
    return true;
}

std::string identificationText(const SecondaryAddress& address) {
    std::string text;
    // Masking keeps the index inside the table even if a digit holds more than a nibble.
    for (std::uint8_t digit : address.digits) text += kHexDigits[digit & 0xF];
    return text;
}

std::string manufacturerLetters(std::uint16_t code) {
    return mbus::manufacturerText(static_cast<std::uint8_t>(code & 0xFF),
                                  static_cast<std::uint8_t>(code >> 8));
}

bool manufacturerCode(std::string_view letters, std::uint16_t& code) {
    if (letters.size() != 3) return false;
    unsigned value = 0;
    for (char c : letters) {
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'Z') return false;
        // Each letter takes five bits, with A as 1. For KAM the values 11, 1 and 13 give 0x2C00 +
        // 0x20 + 0x0D = 0x2C2D. The largest code, ZZZ, is 0x6B5A, so no three letters can produce
        // kAnyManufacturer.
        value = value << 5 | static_cast<unsigned>(upper - 64);
    }
    code = static_cast<std::uint16_t>(value);
    return true;
}

const std::vector<std::uint16_t>& knownManufacturers() {
    // Built once on the first call, so the returned reference stays valid for later callers. The
    // search tries the codes in this order, and each one added can cost it another probe.
    static const std::vector<std::uint16_t> codes = [] {
        // The makers of the product table first, then other makers common on M-Bus.
        const char* const letters[] = {
            "KAM", "LUG", "ELS", "EFE", "ACW", "SLB", "HYD", "SVM", "SON", "LSE", "SPX",
            "NZR", "EMH", "TCH", "ZRM", "ABB", "AMT", "APA", "BMT", "DME", "DWZ", "ELV",
            "EMU", "GAV", "GMC", "HAG", "IMS", "ITW", "JAN", "MAD", "MET", "MNL", "QDS",
            "REL", "RKE", "SBC", "SCH", "SEN", "SIE", "TIP", "WZG", "ZRI",
        };
        std::vector<std::uint16_t> list;
        for (const char* text : letters) {
            std::uint16_t code = 0;
            if (manufacturerCode(text, code)) list.push_back(code);
        }
        return list;
    }();
    return codes;
}

// Wildcards count only on the mask's side. An address whose version is 0xFF does not fit a mask
// that fixes version 8, while a mask made of wildcards alone fits any address.
bool fitsMask(const SecondaryAddress& address, const SecondaryAddress& mask) {
    for (int i = 0; i < 8; ++i) {
        if (mask.digits[i] != kAnyDigit && mask.digits[i] != address.digits[i]) return false;
    }
    if (mask.manufacturer != kAnyManufacturer && mask.manufacturer != address.manufacturer)
        return false;
    if (mask.version != kAnyVersion && mask.version != address.version) return false;
    return mask.medium == kAnyMedium || mask.medium == address.medium;
}

// A part that really holds the wildcard value, such as version 0xFF, cannot be told from an open
// one and makes the address incomplete.
bool isWholeAddress(const SecondaryAddress& address) {
    for (std::uint8_t digit : address.digits)
        if (digit == kAnyDigit) return false;
    return address.manufacturer != kAnyManufacturer && address.version != kAnyVersion &&
           address.medium != kAnyMedium;
}

}  // namespace bus
