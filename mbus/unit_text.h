#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mbus/reply_data.h"

namespace mbus {

namespace detail {
// Never defined: a `Vocabulary` text that holds markup calls it while compiling, which fails.
void vocabularyTextHoldsMarkup();
}  // namespace detail

/// A text of the decoder's vocabulary, checked while compiling to hold none of the characters that
/// XML character data needs escaped (&, <, >, the double quote), so it can be copied as it is.
class Vocabulary {
  public:
    constexpr Vocabulary() = default;
    consteval Vocabulary(const char* text) : text_(text) {
        for (const char c : text_) {
            if (c == '&' || c == '<' || c == '>' || c == '"') detail::vocabularyTextHoldsMarkup();
        }
    }
    constexpr std::string_view text() const { return text_; }

  private:
    std::string_view text_;
};

/// A quantity and unit text as the up to three pieces it is made of, so that it can be copied or
/// escaped where it is needed without being put together first. The pieces are static texts, but
/// for a plain-text unit, which points into its record.
struct UnitPieces {
    std::string_view pieces[3];
    /// No piece can hold a character that XML needs escaped: each is vocabulary, a decimal prefix
    /// or hexadecimal digits. False for the meter's own texts and the one table text with an
    /// ampersand.
    bool plain = true;

    std::size_t length() const { return pieces[0].size() + pieces[1].size() + pieces[2].size(); }
};

/// The pieces of `vifText` (primary VIF, extension bit ignored).
UnitPieces vifPieces(std::uint8_t vif);

/// The pieces of `vifExtensionText` (first VIFE after VIF 0xFD or 0xFB).
UnitPieces vifExtensionPieces(std::uint8_t vife);

/// The pieces of `recordUnitText`, before its cut to 127 characters; a plain-text unit is read up
/// to its terminating zero or the end of `plainUnit`.
UnitPieces recordUnitPieces(const DataRecord& record);

/// The exponents whose decimal prefix `unitPrefix` has at hand; they cover every prefix that the
/// VIF and VIF extension texts use.
constexpr int kFirstTabledExponent = -12;
constexpr int kLastTabledExponent = 7;

/// The decimal prefix of 10 to the power `exponent`, kFirstTabledExponent to kLastTabledExponent:
/// "my", "m", "", "10 ", "100 ", "k", "10 k", "100 k", "M", or "1e<n> " for the others.
std::string_view unitPrefix(int exponent);

}  // namespace mbus
