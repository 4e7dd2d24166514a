#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "poll/line_poller.h"
#include "poll/meter_reader.h"
#include "poll/poll_line.h"
#include "poll/poll_log.h"
#include "poll/reading_output.h"

namespace poll {

/// What a poll reads and when.
struct PollPlan {
    std::vector<PollLine> lines;
    std::chrono::milliseconds every = std::chrono::minutes(15);
    int count = 0;  ///< rounds to run; 0 until stopped
    /// How often a line with a bus search searches again; none: only at its first round.
    std::optional<std::chrono::milliseconds> rescan;
};

/// What a run did, for its exit status.
struct PollSummary {
    int rounds = 0;        ///< rounds begun
    bool stopped = false;  ///< a stop ended the run (the rounds, or the outputs' finish)
    std::vector<LineSummary> lines;
    std::int64_t readings = 0;
    std::int64_t lost = 0;  ///< readings an output could not take
    /// Readings the outputs still held after their finish; -1 when one could not count its own.
    std::int64_t pending = 0;
};

/// Runs the rounds of `plan`: every line on a thread of its own (a single line needs none),
/// each round due `plan.every` after the one before, whatever they took, until `plan.count`
/// rounds ran or `stop` is requested. Each reading goes to every output in turn, one reading
/// at a time; after the last round of a run that was not stopped, each output finishes.
/// A stop ends the exchange in progress and the wait between rounds at once.
PollSummary runPoll(const PollPlan& plan, const MeterReaderFactory& makeReader,
                    const std::vector<ReadingOutput*>& outputs, PollLog& log, std::stop_token stop);

}  // namespace poll
