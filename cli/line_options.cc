/*
 * Turns the text of a line setting into its number by exact comparison with the permitted
 * spellings, so "02400", "2400 " or "Even" is refused rather than read leniently.
 */
#include "cli/line_options.h"

#include "app/core/line_choices.h"

namespace cli {

bool parseBaudRate(const std::string& text, int& rate) {
    for (int candidate : app::baudRates()) {
        if (text == std::to_string(candidate)) {
            rate = candidate;
            return true;
        }
    }
    return false;
}

bool parseParity(const std::string& text, int& parity) {
    const char* const names[] = {"none", "odd", "even"};
    for (int code = 0; code < 3; ++code) {
        if (text == names[code]) {
            parity = code;
            return true;
        }
    }
    return false;
}

}  // namespace cli
