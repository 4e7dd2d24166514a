#pragma once

#include <string>

#include "bus/bus_master.h"

namespace cli {

/// Reads a meter named by its number or by its whole secondary address, as `read --id`,
/// `poll --id`, the poll file's ids= and `history --id` take it: seven or eight digits become
/// the eight that select it (seven are the number without its leading zero, by the rule that
/// `read` uses), sixteen hexadecimal characters are kept in upper case, as the history files
/// secondary addresses. False, with `selection` unchanged, for anything else.
bool parseMeterSelection(const std::string& text, std::string& selection);

/// The message that refuses `text`, which failed `parseMeterSelection`.
std::string meterSelectionProblem(const std::string& text);

/// The meter that `--id` names for the bus master: seven or eight digits select its
/// identification (the rest wildcards), sixteen hexadecimal characters its secondary address
/// (F a wildcard nibble). False, with `target` unchanged, for anything else.
bool parseMeterTarget(const std::string& text, bus::MeterTarget& target);

}  // namespace cli
