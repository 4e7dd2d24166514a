#include <cstdio>
#include <cstring>

#include "cli/decode_command.h"
#include "cli/export_command.h"
#include "cli/read_command.h"

namespace {

struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);  ///< argv[0] is the sub-command's name
};

constexpr SubCommand subCommands[] = {
    {"decode", cli::runDecodeCommand},
    {"read", cli::runReadCommand},
    {"export", cli::runExportCommand},
};

int usage() {
    std::fputs("usage: duvaro-cli COMMAND [ARGUMENTS ...]\ncommands:", stderr);
    for (const SubCommand& command : subCommands) std::fprintf(stderr, " %s", command.name);
    std::fputs("\n", stderr);
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const SubCommand& command : subCommands) {
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
    }
    return usage();
}
