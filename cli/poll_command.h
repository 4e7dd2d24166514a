#pragma once

namespace cli {

/// `duvaro-cli poll`: reads meters in rounds into the history and, with --mqtt, publishes each
/// reading through the outbox (see `pollUsage()`, which lists the exit statuses). `argv[0]` is
/// the sub-command's name. It parses, opens the history, runs the poll engine and turns what
/// the run did into the exit status.
int runPollCommand(int argc, char** argv);

}  // namespace cli
