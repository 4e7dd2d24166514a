#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

/// How reading a sub-command's options ended.
enum class OptionsRead { Done, Help, Problem };

/// Takes a value for one option, or returns why it cannot (empty when taken).
using OptionTaker = std::function<std::string(const std::string& name, const std::string& value)>;

/// Reads "--name VALUE" and "--name=VALUE" options in order and hands each to `take`.
/// "--help" or "-h" ends the reading with Help; a last argument without a value, or a complaint
/// of `take`, ends it with Problem and the reason in `problem`. The names in `flags` take no
/// value: they reach `take` with an empty one ("--flag=x" is a problem).
OptionsRead readOptions(const std::vector<std::string>& args, const OptionTaker& take,
                        std::string& problem, const std::vector<std::string>& flags = {});

/// Says on standard error what is wrong with the command line of `duvaro-cli COMMAND`, then
/// the command's `usage`; returns the usage exit status.
int reportUsageError(const char* command, const std::string& problem, const char* usage);

}  // namespace cli
