#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/option_reader.h"

namespace cli {

/// Takes an option's value into a command's settings, or says why it cannot (empty when
/// taken). A flag gets an empty value.
using ValueParser = std::function<std::string(const std::string& value)>;

/// One option of a command as its table describes it.
struct OptionRow {
    const char* name;   ///< "--to"
    const char* value;  ///< the kind of its value as the usage names it ("M", "RATE"); null: a flag
    ValueParser parse;
    std::string help;  ///< one line of the usage
    /// Rows of one group exclude each other; with `required`, one of the group must be given
    /// (a row alone in its group, or of none, must then be given itself).
    const char* group = nullptr;
    bool required = false;
    /// False for a name known only to be refused with its reason (its parser always says
    /// why): the usage lists what a command takes, not what it turns away.
    bool listed = true;
};

/// Reads a decimal number from `low` to `high` (at most 9 digits, no sign); false, and
/// `value` unchanged, for anything else.
bool parseNumber(const std::string& text, int low, int high, int& value);

/// A row for a flag that sets `target`.
OptionRow flagOption(const char* name, bool& target, std::string help);
/// A row that keeps its value as it stands.
OptionRow textOption(const char* name, const char* value, std::string& target, std::string help);
/// A row for a decimal number from `low` to `high` (anything else: "NAME takes a number from
/// LOW to HIGH, not VALUE").
OptionRow numberOption(const char* name, const char* value, int low, int high, int& target,
                       std::string help);

/// The options of one command, described once: the table reads them (with `readOptions`: a
/// flag refuses a value, a value may not be empty, an unknown name is refused), checks the
/// required ones and the groups that exclude each other, and writes the usage text, so what
/// the usage says is what the command takes.
class OptionTable {
  public:
    /// `summary`: what the command does, a few lines ending in "\n", shown after the usage;
    /// `footer` (the same form) after the options.
    OptionTable(const char* command, std::string summary, std::string footer = {});

    OptionTable& add(OptionRow row);
    OptionTable& add(const std::vector<OptionRow>& rows);
    /// Words that are no option go one by one to `parse` (shown as `value...` in the usage);
    /// without it they are refused as unexpected arguments.
    OptionTable& takeArguments(const char* value, ValueParser parse, std::string help);

    /// Reads `args` in order; Problem with the reason in `problem` for what the table does
    /// not allow, including a required option left out and two of a group given.
    OptionsRead read(const std::vector<std::string>& args, std::string& problem) const;
    /// "usage: duvaro-cli COMMAND" with the required options and groups, "[OPTIONS]", the
    /// summary, then one line per option: its name and value, its help; then the footer.
    std::string usage() const;
    /// Says what is wrong on standard error, then the usage; returns the usage exit status.
    int usageError(const std::string& problem) const;
    const char* command() const { return command_; }

  private:
    const char* command_;
    std::string summary_;
    std::string footer_;
    std::vector<OptionRow> rows_;
    OptionRow arguments_{nullptr, nullptr, {}, {}};
};

/// Reads a command's arguments (`argv[0]` is its name) by `table`: true to go on. False once
/// the command line settled it, with `status` its exit status: the usage printed on standard
/// output for --help (0), or the problem and the usage on standard error (64).
bool readCommandLine(const OptionTable& table, int argc, char** argv, int& status);

}  // namespace cli
