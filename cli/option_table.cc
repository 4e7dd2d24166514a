#include "cli/option_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "cli/exit_status.h"

namespace cli {
namespace {

constexpr std::size_t kLineWidth = 96;

bool sameGroup(const OptionRow& a, const OptionRow& b) {
    return a.group != nullptr && b.group != nullptr && std::strcmp(a.group, b.group) == 0;
}

/// "--name VALUE", or the flag's name.
std::string withValue(const OptionRow& row) {
    return row.value == nullptr ? std::string(row.name) : std::string(row.name) + " " + row.value;
}

}  // namespace

bool parseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    const int parsed = std::stoi(text);
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

OptionRow flagOption(const char* name, bool& target, std::string help) {
    return {name, nullptr,
            [&target](const std::string&) {
                target = true;
                return std::string();
            },
            std::move(help)};
}

OptionRow textOption(const char* name, const char* value, std::string& target, std::string help) {
    return {name, value,
            [&target](const std::string& text) {
                target = text;
                return std::string();
            },
            std::move(help)};
}

OptionRow numberOption(const char* name, const char* value, int low, int high, int& target,
                       std::string help) {
    return {name, value,
            [name, low, high, &target](const std::string& text) {
                if (parseNumber(text, low, high, target)) return std::string();
                return std::string(name) + " takes a number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not " + text;
            },
            std::move(help)};
}

OptionTable::OptionTable(const char* command, std::string summary, std::string footer)
    : command_(command), summary_(std::move(summary)), footer_(std::move(footer)) {}

OptionTable& OptionTable::add(OptionRow row) {
    rows_.push_back(std::move(row));
    return *this;
}

OptionTable& OptionTable::add(const std::vector<OptionRow>& rows) {
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    return *this;
}

OptionTable& OptionTable::takeArguments(const char* value, ValueParser parse, std::string help) {
    arguments_ = {"", value, std::move(parse), std::move(help)};
    return *this;
}

OptionsRead OptionTable::read(const std::vector<std::string>& args, std::string& problem) const {
    std::vector<OptionName> known;
    for (const OptionRow& row : rows_) known.push_back({row.name, row.value != nullptr});
    if (arguments_.parse) known.push_back({"", true});
    std::set<std::string> given;
    const OptionsRead read = readOptions(
        args, known,
        [&](const std::string& name, const std::string& value) -> std::string {
            if (name.empty()) return arguments_.parse(value);
            const auto row = std::find_if(rows_.begin(), rows_.end(),
                                          [&](const OptionRow& r) { return name == r.name; });
            for (const OptionRow& other : rows_) {
                if (&other != &*row && sameGroup(other, *row) && given.count(other.name) != 0)
                    return std::string(other.name) + " and " + name + " exclude each other";
            }
            given.insert(name);
            return row->parse(value);
        },
        problem);
    if (read != OptionsRead::Done) return read;
    for (const OptionRow& row : rows_) {
        if (!row.required || given.count(row.name) != 0) continue;
        std::vector<std::string> group;
        bool groupGiven = false;
        for (const OptionRow& other : rows_) {
            if (&other != &row && !sameGroup(other, row)) continue;
            group.push_back(other.name);
            groupGiven = groupGiven || given.count(other.name) != 0;
        }
        if (groupGiven) continue;
        problem = group[0];
        for (std::size_t i = 1; i < group.size(); ++i)
            problem += (i + 1 == group.size() ? " or " : ", ") + group[i];
        problem += " is required";
        return OptionsRead::Problem;
    }
    return OptionsRead::Done;
}

std::string OptionTable::usage() const {
    std::string synopsis = std::string("usage: duvaro-cli ") + command_;
    std::set<std::string> shown;
    bool optional = false;
    for (const OptionRow& row : rows_) {
        if (shown.count(row.name) != 0) continue;
        if (!row.required) {
            optional = true;
            continue;
        }
        std::vector<std::string> group;
        for (const OptionRow& other : rows_) {
            if (&other == &row || sameGroup(other, row)) {
                group.push_back(withValue(other));
                shown.insert(other.name);
            }
        }
        std::string part = group[0];
        for (std::size_t i = 1; i < group.size(); ++i) part += " | " + group[i];
        synopsis += " " + (group.size() > 1 ? "(" + part + ")" : part);
    }
    if (optional) synopsis += " [OPTIONS]";
    if (arguments_.parse) synopsis += std::string(" [") + arguments_.value + "...]";
    std::string text = synopsis + "\n" + summary_;
    std::vector<const OptionRow*> listed;
    for (const OptionRow& row : rows_) {
        if (row.listed) listed.push_back(&row);
    }
    if (arguments_.parse) listed.push_back(&arguments_);
    std::size_t width = 0;
    for (const OptionRow* row : listed)
        width =
            std::max(width, row == &arguments_ ? std::strlen(row->value) : withValue(*row).size());
    for (const OptionRow* row : listed) {
        const std::string left = row == &arguments_ ? std::string(row->value) : withValue(*row);
        std::string line = "  " + left + std::string(width - left.size() + 2, ' ') + row->help;
        // A long help line goes on under its own start.
        const std::size_t indent = width + 4;
        while (line.size() > kLineWidth) {
            std::size_t cut = line.rfind(' ', kLineWidth);
            if (cut == std::string::npos || cut <= indent) break;
            text += line.substr(0, cut) + "\n";
            line = std::string(indent, ' ') + line.substr(cut + 1);
        }
        text += line + "\n";
    }
    return text + footer_;
}

int OptionTable::usageError(const std::string& problem) const {
    const std::string text = usage();
    return reportUsageError(command_, problem, text.c_str());
}

bool readCommandLine(const OptionTable& table, int argc, char** argv, int& status) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string problem;
    switch (table.read(args, problem)) {
        case OptionsRead::Help: {
            const std::string usage = table.usage();
            std::fputs(usage.c_str(), stdout);
            status = kExitSuccess;
            return false;
        }
        case OptionsRead::Problem:
            status = table.usageError(problem);
            return false;
        case OptionsRead::Done:
            break;
    }
    return true;
}

}  // namespace cli
