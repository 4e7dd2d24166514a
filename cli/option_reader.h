#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

/// How reading a sub-command's options ended.
enum class OptionsRead { Done, Help, Problem };

/// One option of a command: "--name VALUE" (or "--name=VALUE"), or a flag "--name" that takes
/// no value. The name "" stands for the words that are no option, each handed on alone.
struct OptionName {
    const char* name;
    bool takesValue;
};

/// Takes a value for one option, or returns why it cannot (empty when taken). A flag comes
/// with an empty value.
using OptionTaker = std::function<std::string(const std::string& name, const std::string& value)>;

/// Reads the options in `args` in order and hands each to `take`; `known` tells which names
/// the command has and which of them take a value, so every command tells them apart alike.
/// "--help" or "-h" ends the reading with Help. It ends with Problem, and the reason in
/// `problem`, at a name that is not in `known`, a flag given a value ("--flag=x"), an option
/// without a value or with an empty one (an empty path or URL would silently mean the
/// default), or a complaint of `take`.
OptionsRead readOptions(const std::vector<std::string>& args, const std::vector<OptionName>& known,
                        const OptionTaker& take, std::string& problem);

/// Says on standard error what is wrong with the command line of `duvaro-cli COMMAND`, then
/// the command's `usage`; returns the usage exit status.
int reportUsageError(const char* command, const std::string& problem, const char* usage);

}  // namespace cli
