#pragma once

#include <atomic>
#include <csignal>
#include <stop_token>
#include <thread>

namespace cli {

/// Turns SIGINT and SIGTERM into a stop request while it lives, so a long search or a poll
/// ends cleanly with what it did. The one signal mechanism of every command. Make it before
/// any other thread starts: the signals are blocked for the whole process and waited for on a
/// thread of its own.
class StopOnSignal {
  public:
    StopOnSignal();
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    std::stop_token token() const { return stop_.get_token(); }
    /// True once a signal asked to stop.
    bool signalled() const { return stop_.stop_requested(); }
    /// SIGINT or SIGTERM once one came, else 0.
    int signalNumber() const { return signal_; }

  private:
    std::stop_source stop_;
    std::atomic<int> signal_ = 0;
    sigset_t signals_;
    sigset_t previous_;
    std::jthread waiter_;
};

}  // namespace cli
