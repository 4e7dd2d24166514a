#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "poll/meter_reader.h"
#include "poll/poll_line.h"
#include "poll/poll_log.h"
#include "poll/reading_output.h"

namespace poll {

/// What became of one line over a run.
struct LineSummary {
    std::string port;
    /// The line was used: a reading other than "line-failed" was taken, or a search ran.
    bool worked = false;
    /// A meter on it answered at least once (any outcome but "no-answer" and "line-failed").
    bool answered = false;
    std::int64_t readings = 0;
    /// Readings an output could not take.
    std::int64_t lost = 0;
};

/// One line's meters and what earlier rounds learned about them. Its rounds run on one thread
/// at a time.
class LinePoller {
  public:
    /// Hands a reading to the outputs; empty when each took it, else what became of it.
    using Deliver =
        std::function<std::string(const ReadingSource& source, const app::Reading& reading)>;

    LinePoller(PollLine line, std::unique_ptr<MeterReader> reader, PollLog& log, Deliver deliver);

    /// Searches the bus first when due (at the first round, then every `rescan` after the last
    /// search, measured at `roundStart`), then reads every meter once, in turn. A stop ends it
    /// within the exchange in progress, which is then not stored.
    void runRound(std::chrono::steady_clock::time_point roundStart,
                  const std::optional<std::chrono::milliseconds>& rescan, std::stop_token stop);

    const LineSummary& summary() const { return summary_; }

  private:
    bool needsSearch(std::chrono::steady_clock::time_point now,
                     const std::optional<std::chrono::milliseconds>& rescan) const;
    void search(std::stop_token stop);
    void readTarget(const PollTarget& target, std::stop_token stop);

    PollLine line_;
    std::unique_ptr<MeterReader> reader_;
    PollLog& log_;
    Deliver deliver_;
    std::map<std::string, app::MeterIdentity> known_;
    bool searched_ = false;
    std::chrono::steady_clock::time_point lastSearch_{};
    LineSummary summary_;
};

}  // namespace poll
