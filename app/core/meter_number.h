#pragma once

#include <string>
#include <string_view>

namespace app {

/// True when `number` is a meter identification number that gives a selection frame: seven or
/// eight decimal digits and nothing else. Anything else must be refused before a scan starts.
bool isMeterNumber(std::u16string_view number);

/// The eight digits that select the meter of `number` (a number passing `isMeterNumber`): a
/// seven-digit number is the meter's eight-digit number without its leading zero, as the decoder
/// prints the Id ("6479587" for 06479587), so it gets that zero back.
std::u16string selectionNumber(std::u16string_view number);

/// The message that refuses a number failing `isMeterNumber`.
std::u16string meterNumberMessage();

}  // namespace app
