/*
 * Maps the outcome of a reading to the process exit status and holds the help text that lists the
 * statuses. The numbers in that text are typed by hand, so a change to the ExitStatus enum has to
 * be repeated there.
 */
#include "cli/exit_status.h"

namespace cli {

// There is no default case, which lets a compiler warn when a new outcome is not handled; until it
// is, such an outcome ends as kExitBadReply.
int exitStatusOf(mbus::ReadOutcome outcome, bool lineUnusable) {
    switch (outcome) {
        case mbus::ReadOutcome::Ok:
            return kExitSuccess;
        case mbus::ReadOutcome::NoAnswer:
            return kExitTimeout;
        case mbus::ReadOutcome::MeterError:
            return kExitMeterError;
        case mbus::ReadOutcome::AckOnly:
            return kExitAckOnly;
        case mbus::ReadOutcome::LineFailed:
            // `lineUnusable` matters for this outcome alone: a line that refused the rate gives 1,
            // one that broke during the exchange gives 3.
            return lineUnusable ? kExitPortFailed : kExitBadReply;
        case mbus::ReadOutcome::BadReply:
        case mbus::ReadOutcome::Collision:
        // A stopped reading gives 3 here as well, not the 130 of kExitInterrupted.
        case mbus::ReadOutcome::Stopped:
            break;
    }
    return kExitBadReply;
}

const char* const kExitStatusHelp =
    "exit status:\n"
    "   0  success\n"
    "   1  the serial port cannot be opened, or the gateway cannot be reached (poll: a line\n"
    "      could not be used in any round)\n"
    "   2  no answer from the meter in time (poll: no meter on a line answered in any round;\n"
    "      a write: no acknowledgement)\n"
    "   3  the meter's reply is not correct, the line broke or sent garbage, or a capture\n"
    "      cannot be decoded\n"
    "   4  the meter reported an error instead of its data\n"
    "   5  the meter answered the data request with a lone E5 only\n"
    "   6  a write was acknowledged but not verified: the reading after it does not show it\n"
    "   7  a write was refused before it was sent (an address that another meter answers\n"
    "      to, a line that cannot change its rate), nothing written\n"
    "  64  bad options or arguments\n"
    "  65  the input is not a meter reading, or holds more records than a sheet\n"
    "  66  an input file cannot be read\n"
    "  73  an output file cannot be written (poll: the history is in use by another poll,\n"
    "      damaged or not writable, or a reading could not be stored)\n"
    "  74  writing to standard output failed\n"
    "  75  poll: readings were still queued for the broker when the drain time ran out\n"
    " 130  stopped by Ctrl-C (a bus scan, read-bus, poll or a write), with what was done so\n"
    "      far\n";

}  // namespace cli
