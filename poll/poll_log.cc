/*
 * Writes the log one whole line at a time. `reading` puts its fields into one text and passes it
 * to `line`, which adds the time stamp and line end and then hands the text over under the mutex,
 * so lines from different threads do not mix.
 */
#include "poll/poll_log.h"

#include <cstdio>

namespace poll {

void PollLog::line(const std::string& text) {
    std::string out;
    if (!plain_) out = app::utcTimeText(std::chrono::system_clock::now()) + " ";
    out += text;
    out += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    // The sink runs with the mutex held, so it must not log through this object itself.
    if (sink_) {
        sink_(out);
        return;
    }
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void PollLog::reading(const std::string& port, const app::Reading& reading,
                      std::chrono::milliseconds duration, const std::string& problem,
                      const std::string& undelivered) {
    line(port + " " + reading.meter.secondaryAddress + " " +
         std::string(mbus::outcomeName(reading.outcome)) + " " +
         std::to_string(reading.records.size()) + " records " + std::to_string(duration.count()) +
         " ms" + (problem.empty() ? std::string() : ": " + problem) +
         (undelivered.empty() ? std::string() : "; " + undelivered));
}

}  // namespace poll
