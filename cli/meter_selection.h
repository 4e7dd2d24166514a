#pragma once

#include <string>

namespace cli {

/// Reads a meter named by its number or by its whole secondary address, as `read --id`,
/// `poll --id`, the poll file's ids= and `history --id` take it: seven or eight digits become
/// the eight that select it (seven are the number without its leading zero, by the rule that
/// `read` uses), sixteen hexadecimal characters are kept in upper case, as the history files
/// secondary addresses. False, with `selection` unchanged, for anything else.
bool parseMeterSelection(const std::string& text, std::string& selection);

/// The message that refuses `text`, which failed `parseMeterSelection`.
std::string meterSelectionProblem(const std::string& text);

}  // namespace cli
