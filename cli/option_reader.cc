#include "cli/option_reader.h"

#include <algorithm>
#include <cstdio>

#include "cli/exit_status.h"

namespace cli {

OptionsRead readOptions(const std::vector<std::string>& args, const std::vector<OptionName>& known,
                        const OptionTaker& take, std::string& problem) {
    for (std::size_t index = 0; index < args.size();) {
        const std::string& arg = args[index++];
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        if (name == "--help" || name == "-h") {
            if (equals == std::string::npos) return OptionsRead::Help;
            problem = name + " takes no value";
            return OptionsRead::Problem;
        }
        const bool word = !arg.starts_with("-");
        const auto option = std::find_if(known.begin(), known.end(), [&](const OptionName& o) {
            return word ? o.name[0] == '\0' : name == o.name;
        });
        if (word && option != known.end()) {
            problem = take("", arg);
            if (!problem.empty()) return OptionsRead::Problem;
            continue;
        }
        if (option == known.end()) {
            problem =
                name.starts_with("-") ? "unknown option " + name : "unexpected argument " + name;
            return OptionsRead::Problem;
        }
        std::string value;
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                problem = name + " takes no value";
                return OptionsRead::Problem;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (index < args.size()) {
            value = args[index++];
        } else {
            problem = name + " needs a value";
            return OptionsRead::Problem;
        }
        if (option->takesValue && value.empty()) {
            problem = name + " needs a value, not an empty one";
            return OptionsRead::Problem;
        }
        problem = take(name, value);
        if (!problem.empty()) return OptionsRead::Problem;
    }
    return OptionsRead::Done;
}

int reportUsageError(const char* command, const std::string& problem, const char* usage) {
    std::fprintf(stderr, "duvaro-cli %s: %s\n%s", command, problem.c_str(), usage);
    return kExitUsage;
}

}  // namespace cli
