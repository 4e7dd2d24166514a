#include "cli/option_reader.h"

namespace cli {

OptionStep nextOption(const std::vector<std::string>& args, std::size_t& index, std::string& name,
                      std::string& value) {
    if (index >= args.size()) return OptionStep::End;
    name = args[index++];
    value.clear();
    if (name == "--help" || name == "-h") return OptionStep::Help;
    const std::size_t equals = name.find('=');
    if (name.starts_with("--") && equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
        return OptionStep::Option;
    }
    if (index >= args.size()) return OptionStep::MissingValue;
    value = args[index++];
    return OptionStep::Option;
}

std::string missingValueProblem(const std::string& name) {
    return name.starts_with("--") ? name + " needs a value" : "unexpected argument " + name;
}

}  // namespace cli
