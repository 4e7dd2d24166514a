#pragma once

#include <string_view>

#include "line/byte_line.h"

// The words of line settings as users type and read them, in one place for every program.

namespace line {

/// "none", "odd" or "even"; false (and `parity` unchanged) for anything else. Mark and space
/// have no word: no M-Bus line uses them.
bool parseParity(std::string_view text, Parity& parity);

/// "none", "odd", "even", "mark" or "space".
const char* parityName(Parity parity);

/// A rate as decimal digits, 1 to 4000000 baud; false (and `rate` unchanged) for anything else.
/// Which rates a line or a meter takes is the caller's rule.
bool parseBaudRate(std::string_view text, int& rate);

}  // namespace line
