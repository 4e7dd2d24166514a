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

void printUsage(std::FILE* out) {
    std::fputs("usage: duvaro-cli COMMAND [ARGUMENTS ...]\ncommands:", out);
    for (const SubCommand& command : subCommands) std::fprintf(out, " %s", command.name);
    std::fputs("\n(duvaro-cli COMMAND --help tells more)\n", out);
}

int usage() {
    printUsage(stderr);
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    for (const SubCommand& command : subCommands) {
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
    }
    return usage();
}
