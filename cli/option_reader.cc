/*
 * Walks the arguments once from left to right, pairing each name with its value, and stops at the
 * first help request or problem. Because options are handed over as they are read, those before
 * the stop have already been taken.
 */
#include "cli/option_reader.h"

#include <algorithm>
#include <cstdio>

#include "cli/exit_status.h"

namespace cli {

OptionsRead readOptions(const std::vector<std::string>& args, const OptionTaker& take,
                        std::string& problem, const std::vector<std::string>& flags) {
    for (std::size_t index = 0; index < args.size();) {
        std::string name = args[index++];
        if (name == "--help" || name == "-h") return OptionsRead::Help;
        std::string value;
        const std::size_t equals = name.find('=');
        const std::string bare = name.substr(0, equals);
        if (std::find(flags.begin(), flags.end(), bare) != flags.end()) {
            if (equals != std::string::npos) {
                problem = bare + " takes no value";
                return OptionsRead::Problem;
            }
        } else if (name.starts_with("--") && equals != std::string::npos) {
            // The split is at the first '=', so "--db=a=b" gives the name "--db" and the value
            // "a=b".
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (index < args.size()) {
            // The next argument is the value whatever it looks like: in "--db --help" the second
            // word is a file name, not a request for help.
            value = args[index++];
        } else {
            problem =
                name.starts_with("--") ? name + " needs a value" : "unexpected argument " + name;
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
