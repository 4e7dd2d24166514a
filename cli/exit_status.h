#pragma once

#include "mbus/read_outcome.h"

namespace cli {

/// The exit statuses of every sub-command. 1 to 5 follow the scan's results; 64 and up are
/// the BSD sysexits values that scripts know.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitPortFailed = 1,     ///< the serial port cannot be opened, the gateway not reached
    kExitTimeout = 2,        ///< no answer from the meter in time
    kExitBadReply = 3,       ///< the reply is not correct, the line broke or sent garbage
                             ///< during the exchange, or a capture cannot be decoded
    kExitMeterError = 4,     ///< the meter answered with an application error
    kExitAckOnly = 5,        ///< the data request was answered by a lone E5
    kExitNotVerified = 6,    ///< a write was acknowledged, but the reading since does not show it
    kExitRefused = 7,        ///< a write was refused before it was sent
    kExitUsage = 64,         ///< bad options or arguments
    kExitDataError = 65,     ///< the input is not a meter reading, or does not fit a sheet
    kExitNoInput = 66,       ///< an input file cannot be read
    kExitCannotCreate = 73,  ///< an output file cannot be written, or a reading not stored
    kExitIoError = 74,       ///< writing to standard output failed
    kExitQueued = 75,        ///< EX_TEMPFAIL: readings are safe in the outbox, not yet sent
    kExitInterrupted = 130,  ///< stopped by SIGINT (128 + 2), with what was done so far
};

/// The exit status of a reading that ended with `outcome`, the same for every kind of read:
/// 0, 2 no answer, 3 a bad reply, a collision, a stop, or a line that broke or sent garbage
/// during the exchange, 4 the meter's error, 5 acknowledgement only; a failed line is 1 only
/// when it could not be used at all (`lineUnusable`: it did not open, or refused the rate).
int exitStatusOf(mbus::ReadOutcome outcome, bool lineUnusable);

/// The list of exit statuses for `duvaro-cli --help`, one "  N  meaning" line each.
extern const char* const kExitStatusHelp;

}  // namespace cli
