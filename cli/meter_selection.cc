/*
 * Accepts a meter written as 16 hexadecimal characters or as a meter number and reduces it to a
 * selection text, which parseMeterTarget turns into a bus address. A failed parse leaves the
 * caller's output unchanged.
 */
#include "cli/meter_selection.h"

#include <algorithm>
#include <cctype>

#include "app/core/meter_number.h"
#include "text/ansi_text.h"

namespace cli {

bool parseMeterSelection(const std::string& text, std::string& selection) {
    if (text.size() == 16 && std::all_of(text.begin(), text.end(),
                                         [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        // Cleared only after the whole text has passed, since characters are appended below:
        // 12345678a5c30107 becomes 12345678A5C30107.
        selection.clear();
        for (unsigned char c : text) selection += static_cast<char>(std::toupper(c));
        return true;
    }
    const std::u16string number = text::ansiToUtf16(text);
    if (!app::isMeterNumber(number)) return false;
    selection = text::utf16ToAnsi(app::selectionNumber(number));
    return true;
}

std::string meterSelectionProblem(const std::string& text) {
    return "the meter number must have 7 or 8 digits, or be 16 hexadecimal characters: " + text;
}

bool parseMeterTarget(const std::string& text, bus::MeterTarget& target) {
    std::string selection;
    bus::SecondaryAddress address;
    // The selection is tried as a whole secondary address first; an identification is the fallback
    // for the shorter form.
    if (!parseMeterSelection(text, selection) || (!bus::parseSecondaryAddress(selection, address) &&
                                                  !bus::parseIdentification(selection, address)))
        return false;
    target = bus::MeterTarget::secondary(address);
    return true;
}

}  // namespace cli
