/*
 * Wakes the publisher at each reading, then watches the outbox count at the end of the run until
 * it is zero, the time-out passes or a stop comes.
 */
#include "poll/outbox_output.h"

#include <algorithm>

#include "poll/stop_wait.h"

namespace poll {
namespace {

constexpr std::chrono::milliseconds kDrainLook{100};

}  // namespace

bool OutboxOutput::take(const ReadingSource&, const app::Reading&, std::string&) {
    publisher_.wake();
    return true;
}

std::int64_t OutboxOutput::finish(std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + drainTimeout_;
    std::int64_t queued = database_.outboxCount();
    // The sleep is cut to the deadline: with 30 ms left it lasts 30 ms, not 100.
    while (queued != 0 && std::chrono::steady_clock::now() < deadline &&
           sleepUntil(std::min(deadline, std::chrono::steady_clock::now() + kDrainLook), stop)) {
        queued = database_.outboxCount();
    }
    return queued;
}

}  // namespace poll
