#include "cli/line_options.h"

#include <algorithm>

#include "app/core/line_choices.h"
#include "line/line_text.h"

namespace cli {

bool parseBaudRate(const std::string& text, int& rate) {
    int parsed = 0;
    if (!line::parseBaudRate(text, parsed)) return false;
    const auto rates = app::baudRates();
    if (std::find(rates.begin(), rates.end(), parsed) == rates.end()) return false;
    rate = parsed;
    return true;
}

bool parseParity(const std::string& text, int& parity) {
    line::Parity parsed = line::Parity::Even;
    if (!line::parseParity(text, parsed)) return false;
    parity = static_cast<int>(parsed);
    return true;
}

}  // namespace cli
