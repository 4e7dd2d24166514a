#include "poll/stop_wait.h"

#include <condition_variable>
#include <mutex>

namespace poll {

bool sleepUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    // Nothing but the stop notifies; the wait ends at the deadline or at the stop's callback.
    wake.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace poll
