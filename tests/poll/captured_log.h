#pragma once

#include <mutex>
#include <string>

#include "poll/poll_log.h"

namespace test_support {

/// A poll log without time stamps that keeps its lines for the test to read. Lines may come
/// from several threads (the lines of a poll, the server's clients).
class CapturedLog {
  public:
    CapturedLog()
        : log_(true, [this](const std::string& line) {
              std::lock_guard<std::mutex> lock(mutex_);
              text_ += line;
          }) {}

    poll::PollLog& log() { return log_; }
    /// Every line so far, each with its line end.
    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
    poll::PollLog log_;  ///< last: its sink uses the members above
};

}  // namespace test_support
