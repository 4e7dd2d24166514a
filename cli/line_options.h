#pragma once

#include <string>

namespace cli {

/// One of the rates the dialog offers (`app::baudRates`), as decimal text; false (and `rate`
/// unchanged) for anything else.
bool parseBaudRate(const std::string& text, int& rate);

/// "none", "odd" or "even" as the dialog's parity code 0, 1 or 2; false (and `parity`
/// unchanged) for anything else.
bool parseParity(const std::string& text, int& parity);

}  // namespace cli
