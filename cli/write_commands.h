#pragma once

namespace cli {

// The commissioning writes, each `duvaro-cli COMMAND --port PORT (--address N | --id 16HEX)
// ...` with the line options of `read`, --dry-run and --show-frames; `argv[0]` is the
// sub-command's name. Each returns the exit status of `runWrite` (64 for bad usage).

/// set-address --to M [--force]: a new primary address, refused when another meter answers
/// there.
int runSetAddressCommand(int argc, char** argv);
/// set-baud --to RATE [--confirm-within S]: a new rate, confirmed by a reading at it.
int runSetBaudCommand(int argc, char** argv);
/// set-clock [--to now|YYYY-MM-DDTHH:MM]: the meter's date and time.
int runSetClockCommand(int argc, char** argv);
/// set-id --to NNNNNNNN [--force]: a new identification, refused when another meter has it.
int runSetIdCommand(int argc, char** argv);
/// reset [--subcode XX]: an application reset.
int runResetCommand(int argc, char** argv);
/// send --ci XX [HEX...]: a raw SND_UD; prints the answer.
int runSendCommand(int argc, char** argv);

}  // namespace cli
