#pragma once

#include <string>
#include <vector>

namespace cli {

/// One step through a sub-command's arguments.
enum class OptionStep { Option, Help, End, MissingValue };

/// Takes the option at `index` as "--name VALUE" or "--name=VALUE" and moves `index` past it.
/// "--help" and "-h" give Help; a last argument without a value gives MissingValue with its name.
OptionStep nextOption(const std::vector<std::string>& args, std::size_t& index, std::string& name,
                      std::string& value);

/// The usage complaint for MissingValue: a lone option needs a value, anything else is unexpected.
std::string missingValueProblem(const std::string& name);

}  // namespace cli
