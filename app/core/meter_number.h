#pragma once

#include <string>
#include <string_view>

namespace app {

/// True when `number` is a meter identification number that gives a selection frame: seven or
/// eight decimal digits and nothing else. Anything else must be refused before a scan starts.
bool isMeterNumber(std::u16string_view number);

/// The message that refuses a number failing `isMeterNumber`.
std::u16string meterNumberMessage();

}  // namespace app
