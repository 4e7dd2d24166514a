#pragma once

#include <string_view>

namespace mbus {

/// How the reading of one meter ended, whichever way it was read: the bus master's readout, a
/// poll's reading as the history stores it and the payloads send it, and the exit status of a
/// command. The dialog's scan keeps its own prescribed numbers (`scan::ScanStatus`), which map
/// onto this in one place (`scan::readOutcomeOf`).
enum class ReadOutcome {
    Ok,          ///< every telegram arrived sound and decoded
    NoAnswer,    ///< the meter stayed silent
    BadReply,    ///< a damaged reply (after the repetitions) or one that does not decode, or a
                 ///< line that sends what no reply can be
    Collision,   ///< several meters answered at once
    AckOnly,     ///< the data request was answered by a lone 0xE5, twice
    MeterError,  ///< the meter answered with an application error (CI 0x70)
    LineFailed,  ///< the line could not be opened, refused the rate, or broke
    Stopped,     ///< the reading was stopped before it ended; never stored
};

/// "ok", "no-answer", "bad-reply", "collision", "ack-only", "meter-error", "line-failed",
/// "stopped". The history stores these names and the payloads send them, so they never change.
std::string_view outcomeName(ReadOutcome outcome);

/// The outcome of a name of `outcomeName`; false (and `outcome` unchanged) for anything else.
bool parseOutcomeName(std::string_view name, ReadOutcome& outcome);

/// The outcome in words for a person: "ok", "no answer", "bad reply", "collision",
/// "acknowledgement only", "meter error", "line failed", "stopped".
const char* outcomeText(ReadOutcome outcome);

}  // namespace mbus
