#pragma once

namespace cli {

/// `duvaro-cli poll`: reads meters in rounds into the history and, with --mqtt, publishes each
/// reading through the outbox (see kPollUsage). `argv[0]` is the sub-command's name.
/// Returns 0 when the rounds ended (or SIGTERM ended them), 130 after SIGINT, 75 when readings
/// were still queued for the broker when the drain time ran out, 64 on bad usage, 73 when the
/// history cannot be opened.
int runPollCommand(int argc, char** argv);

}  // namespace cli
