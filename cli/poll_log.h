#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "app/core/reading.h"

namespace cli {

/// The poll's log on standard error, one line per event, safe to use from several threads.
/// With `plain` the lines carry no time stamp (journald adds its own).
class PollLog {
  public:
    explicit PollLog(bool plain) : plain_(plain) {}

    void line(const std::string& text);
    /// "PORT SECONDARY OUTCOME N records D ms", e.g.
    /// "/dev/ttyUSB0 064795872D2C0804 ok 13 records 412 ms", and ": PROBLEM" when one is known.
    void reading(const std::string& port, const app::Reading& reading,
                 std::chrono::milliseconds duration, const std::string& problem);

  private:
    bool plain_;
    std::mutex mutex_;
};

}  // namespace cli
