#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "app/reading/reading.h"
#include "poll/poll_line.h"

namespace poll {

/// Which meter of the poll a reading is of: the port of its line and the meter as the poll
/// reads it, given or found by a bus search. Two lines may each have a meter at primary
/// address 5, so the port is part of it.
struct ReadingSource {
    std::string port;
    PollTarget target;
};

/// Where the poll's readings go: the history, the MQTT outbox, the Modbus server. The engine
/// hands each reading to every output in turn, one reading at a time.
class ReadingOutput {
  public:
    virtual ~ReadingOutput() = default;
    /// Takes one reading of the meter `source` names. False with `error` saying, for the
    /// meter's log line, what became of it ("not stored in the history: database or disk is
    /// full"); the reading then counts as lost.
    virtual bool take(const ReadingSource& source, const app::Reading& reading,
                      std::string& error) = 0;
    /// Called once after the last round of a run that was not stopped: waits, within a bound
    /// of the output's own and until `stop`, for what it holds to go out. The readings it
    /// still holds afterwards (safe, but not yet where they go); -1 when it cannot count them.
    virtual std::int64_t finish(std::stop_token stop) = 0;
};

}  // namespace poll
