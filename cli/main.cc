/*
 * Picks the sub-command named by the first argument from a table, runs it and returns its exit
 * status to the shell. The status first passes through checkStandardOutput, because buffered
 * output can still fail at the last flush, after a command has reported success.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/core/huge_pages.h"
#include "cli/decode_command.h"
#include "cli/exit_status.h"
#include "cli/export_command.h"
#include "cli/history_command.h"
#include "cli/poll_command.h"
#include "cli/read_bus_command.h"
#include "cli/read_command.h"
#include "cli/scan_command.h"
#include "cli/write_commands.h"

namespace {

struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);  ///< argv[0] is the sub-command's name
};

// The usage text lists the commands in this order, and a new entry here is all that dispatch and
// usage need.
constexpr SubCommand subCommands[] = {
    {"decode", cli::runDecodeCommand},    {"read", cli::runReadCommand},
    {"export", cli::runExportCommand},    {"poll", cli::runPollCommand},
    {"history", cli::runHistoryCommand},  {"scan", cli::runScanCommand},
    {"read-bus", cli::runReadBusCommand}, {"set-address", cli::runSetAddressCommand},
    {"set-baud", cli::runSetBaudCommand}, {"set-clock", cli::runSetClockCommand},
    {"set-id", cli::runSetIdCommand},     {"reset", cli::runResetCommand},
    {"send", cli::runSendCommand},
};

void printUsage(std::FILE* out) {
    std::fputs("usage: duvaro-cli COMMAND [ARGUMENTS ...]\ncommands:", out);
    for (const SubCommand& command : subCommands) std::fprintf(out, " %s", command.name);
    std::fputs("\n(duvaro-cli COMMAND --help tells more)\n", out);
}

int usage() {
    printUsage(stderr);
    return cli::kExitUsage;
}

// Output that never arrived (a full disk, a closed file) is a failure, not a success.
int checkStandardOutput(int status) {
    // A write that failed earlier left its errno; otherwise the flush sets its own.
    const bool failedBefore = std::ferror(stdout) != 0;
    // Cleared so that a stale error from earlier work is not named; if the flush sets nothing, EIO
    // is shown.
    if (!failedBefore) errno = 0;
    if (std::fflush(stdout) == 0 && !failedBefore) return status;
    std::fprintf(stderr, "duvaro-cli: cannot write the standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    // A command's own failure status is kept; only a success is replaced.
    return status == cli::kExitSuccess ? cli::kExitIoError : status;
}

int run(int argc, char** argv) {
    if (argc < 2) return usage();
    // Only the first argument counts here: a --help after the command name is left to that
    // command.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        std::fputs(cli::kExitStatusHelp, stdout);
        return cli::kExitSuccess;
    }
    for (const SubCommand& command : subCommands) {
        // Dropping the program name makes argv[0] the command: the four arguments of duvaro-cli
        // history --db FILE arrive as three.
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    app::adviseHugePagesForWorkbooks();
    return checkStandardOutput(run(argc, argv));
}
