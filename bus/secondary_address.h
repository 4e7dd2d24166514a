#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bus {

/// Wildcards of a selection: any value of one identification nibble, of the manufacturer as a
/// whole (never one byte of it), of the version and of the medium.
constexpr std::uint8_t kAnyDigit = 0xF;
constexpr std::uint16_t kAnyManufacturer = 0xFFFF;
constexpr std::uint8_t kAnyVersion = 0xFF;
constexpr std::uint8_t kAnyMedium = 0xFF;

/// A meter's secondary address, or a selection mask when parts of it are wildcards.
/// `digits[0]` is the leftmost digit of the identification as it is written ("06479587").
struct SecondaryAddress {
    std::array<std::uint8_t, 8> digits = {kAnyDigit, kAnyDigit, kAnyDigit, kAnyDigit,
                                          kAnyDigit, kAnyDigit, kAnyDigit, kAnyDigit};
    std::uint16_t manufacturer = kAnyManufacturer;
    std::uint8_t version = kAnyVersion;
    std::uint8_t medium = kAnyMedium;

    auto operator<=>(const SecondaryAddress&) const = default;
};

/// The eight bytes of a selection or a reply header: the identification BCD least significant
/// byte first, the manufacturer low byte first, the version, the medium.
std::array<std::uint8_t, 8> wireBytes(const SecondaryAddress& address);
/// The address the first eight bytes of `bytes` carry, in the order of `wireBytes`.
SecondaryAddress addressFromWire(const std::uint8_t* bytes);

/// The sixteen hexadecimal characters (upper case): the identification's eight digits, then the
/// manufacturer, version and medium bytes in wire order. KAM 06479587 version 8 medium 4 gives
/// "064795872D2C0804"; the mask of everything is "FFFFFFFFFFFFFFFF".
std::string formatSecondaryAddress(const SecondaryAddress& address);
/// Reads sixteen hexadecimal characters (any case) as `formatSecondaryAddress` writes them.
/// A manufacturer of which only one byte is FF is refused: the wildcard covers both or none.
bool parseSecondaryAddress(std::string_view text, SecondaryAddress& address);
/// Reads exactly eight decimal digits as the identification, the rest wildcards.
bool parseIdentification(std::string_view text, SecondaryAddress& address);

/// The identification as eight characters, leading zeros kept ("06479587"); a wildcard nibble
/// shows as "F", a non-BCD nibble as its hexadecimal digit.
std::string identificationText(const SecondaryAddress& address);
/// The three letters of a manufacturer code ("KAM" for 0x2C2D).
std::string manufacturerLetters(std::uint16_t code);
/// The code of three letters A..Z (any case); false for anything else.
bool manufacturerCode(std::string_view letters, std::uint16_t& code);
/// The manufacturers the search tries, as whole codes, when meters still collide with their
/// identification, version and medium fixed: the makers Duvaro names and common M-Bus makers.
const std::vector<std::uint16_t>& knownManufacturers();

/// True when every part that `mask` fixes has the same value in `address`.
bool fitsMask(const SecondaryAddress& address, const SecondaryAddress& mask);
/// True when no part of `address` is a wildcard.
bool isWholeAddress(const SecondaryAddress& address);

}  // namespace bus
