/*
 * Runs the polling rounds and collects their results. Each round reads the lines side by side and
 * ends when the slowest is done; `RoundClock` then says when the next one starts. Readings come
 * back from the line threads through one `deliver` function, which passes them to the outputs
 * under a lock. When the rounds are over, the line summaries are added up and, unless a stop came,
 * the outputs finish.
 */
#include "poll/poll_engine.h"

#include <memory>
#include <mutex>
#include <thread>

#include "poll/round_clock.h"
#include "poll/stop_wait.h"

namespace poll {
namespace {

// Lines are read side by side, each on its own thread; a single line needs none.
void runRound(std::vector<std::unique_ptr<LinePoller>>& lines,
              const std::optional<std::chrono::milliseconds>& rescan, std::stop_token stop) {
    const auto started = std::chrono::steady_clock::now();
    if (lines.size() == 1) {
        lines[0]->runRound(started, rescan, stop);
        return;
    }
    // The threads join when this vector is destroyed, so the function returns only after every
    // line is done. That also keeps the captured references valid.
    std::vector<std::jthread> threads;
    for (auto& line : lines) {
        threads.emplace_back(
            [&line, started, &rescan, stop] { line->runRound(started, rescan, stop); });
    }
}

}  // namespace

PollSummary runPoll(const PollPlan& plan, const MeterReaderFactory& makeReader,
                    const std::vector<ReadingOutput*>& outputs, PollLog& log,
                    std::stop_token stop) {
    std::mutex outputsInUse;
    const LinePoller::Deliver deliver = [&](const ReadingSource& source,
                                            const app::Reading& reading) {
        // Held for the whole delivery, so an output's `take` is never entered by two lines at
        // once.
        std::lock_guard<std::mutex> lock(outputsInUse);
        std::string undelivered;
        for (ReadingOutput* output : outputs) {
            std::string error;
            // An output that fails does not keep the reading from the ones after it; their errors
            // are joined with "; ".
            if (output->take(source, reading, error)) continue;
            undelivered += (undelivered.empty() ? "" : "; ") + error;
        }
        return undelivered;
    };
    std::vector<std::unique_ptr<LinePoller>> lines;
    for (const PollLine& line : plan.lines)
        lines.push_back(std::make_unique<LinePoller>(line, makeReader(line), log, deliver));

    PollSummary summary;
    RoundClock clock(std::chrono::steady_clock::now(), plan.every);
    for (int round = 1; !stop.stop_requested(); ++round) {
        summary.rounds = round;
        runRound(lines, plan.rescan, stop);
        // Checked before the wait, so the run does not sleep after its last round. A count of 0
        // never ends it here.
        if (stop.stop_requested() || (plan.count > 0 && round >= plan.count)) break;
        std::chrono::milliseconds overrun{};
        const auto next = clock.next(std::chrono::steady_clock::now(), overrun);
        if (overrun.count() > 0) {
            log.line("round " + std::to_string(round) + " ran " + secondsText(overrun) +
                     " past the start of the next; it starts at once");
        }
        // The result can be ignored because the loop condition looks at `stop` again.
        sleepUntil(next, stop);
    }
    // No line thread runs any more, so the summaries are read without a lock.
    for (const auto& line : lines) {
        summary.lines.push_back(line->summary());
        summary.readings += line->summary().readings;
        summary.lost += line->summary().lost;
    }
    if (!stop.stop_requested()) {
        for (ReadingOutput* output : outputs) {
            // One count that is not known leaves the sum unknown, not smaller.
            const std::int64_t held = output->finish(stop);
            summary.pending = summary.pending < 0 || held < 0 ? -1 : summary.pending + held;
        }
    }
    summary.stopped = stop.stop_requested();
    return summary;
}

}  // namespace poll
