#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "app/reading/reading.h"

namespace poll {

/// The poll's log, one line per event, safe to use from several threads.
class PollLog {
  public:
    /// Takes each finished line, its line end included.
    using Sink = std::function<void(const std::string& line)>;

    /// With `plain` the lines carry no time stamp (journald adds its own). The lines go to
    /// standard error unless a `sink` takes them.
    explicit PollLog(bool plain, Sink sink = {}) : plain_(plain), sink_(std::move(sink)) {}

    void line(const std::string& text);
    /// "PORT SECONDARY OUTCOME N records D ms", e.g.
    /// "/dev/ttyUSB0 064795872D2C0804 ok 13 records 412 ms", then ": PROBLEM" when one is
    /// known, and "; " and `undelivered` when an output could not take the reading
    /// ("; not stored in the history: database or disk is full").
    void reading(const std::string& port, const app::Reading& reading,
                 std::chrono::milliseconds duration, const std::string& problem,
                 const std::string& undelivered);

  private:
    bool plain_;
    Sink sink_;
    std::mutex mutex_;
};

}  // namespace poll
