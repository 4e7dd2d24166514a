#include "line/exchange.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace line {
namespace {

using Clock = std::chrono::steady_clock;

/// The longest single wait for readiness, so a requested stop is seen within it.
constexpr int kReadinessStepMs = 50;

/// A 32-bit millisecond counter that wraps, from the monotonic clock.
std::uint32_t tickCount() {
    auto now = Clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/// Holds back received bytes while they repeat the request; a whole copy is dropped, the
/// first byte that differs releases what was held as part of the reply.
class EchoFilter {
  public:
    EchoFilter(std::span<const unsigned char> request, bool enabled)
        : request_(request), checking_(enabled && !request.empty()) {}

    /// The bytes of `chunk` that belong to the reply (held bytes first, when released).
    std::span<const unsigned char> pass(const unsigned char* chunk, std::size_t count) {
        if (!checking_) return {chunk, count};
        std::size_t i = 0;
        while (i < count && chunk[i] == request_[held_.size()]) {
            held_.push_back(chunk[i++]);
            if (held_.size() == request_.size()) {
                held_.clear();  // a whole copy of the request: the converter's echo
                checking_ = false;
                return {chunk + i, count - i};
            }
        }
        if (i == count) return {};
        checking_ = false;
        held_.insert(held_.end(), chunk + i, chunk + count);
        released_.swap(held_);
        held_.clear();
        return released_;
    }

    /// True while received bytes are still compared with the request.
    bool checking() const { return checking_; }

    /// Bytes still held when the line fell silent: they were no whole copy, so they are the
    /// reply's own.
    std::span<const unsigned char> release() {
        checking_ = false;
        released_.swap(held_);
        held_.clear();
        return released_;
    }

  private:
    std::span<const unsigned char> request_;
    bool checking_;
    std::vector<unsigned char> held_;
    std::vector<unsigned char> released_;
};

}  // namespace

bool writeAll(ByteLine& line, const unsigned char* bytes, std::size_t count,
              const ExchangeTiming& timing, std::stop_token stop) {
    std::size_t done = 0;
    std::uint32_t lastProgress = tickCount();
    while (done < count) {
        if (stop.stop_requested()) return false;
        std::size_t written = 0;
        if (!line.write(bytes + done, count - done, written)) return false;
        if (written > 0) {
            done += written;
            lastProgress = tickCount();
            if (done == count) return true;
        } else if (tickCount() - lastProgress >
                   static_cast<std::uint32_t>(timing.silenceTimeoutMs)) {
            return false;  // the line takes nothing and reports nothing
        }
        pause(timing.writePauseMs);
    }
    return true;
}

ExchangeStatus exchange(ByteLine& line, std::span<const unsigned char> request,
                        ReplyCollector& collector, const ExchangeOptions& options) {
    const ExchangeTiming& timing = options.timing;
    auto writeRequest = [&] {
        return writeAll(line, request.data(), request.size(), timing, options.stop);
    };
    if (!writeRequest())
        return options.stop.stop_requested() ? ExchangeStatus::Stopped
                                             : ExchangeStatus::WriteFailed;
    EchoFilter echo(request, options.echoCheck);
    bool received = false;  // any byte of the reply (an echo does not count)
    int repetitionsLeft = timing.repetitions;
    auto deliver = [&collector, &received](std::span<const unsigned char> bytes, bool& complete) {
        complete = false;
        if (bytes.empty()) return true;
        received = true;
        if (!collector.append(bytes.data(), bytes.size())) return false;
        complete = collector.isComplete();
        return true;
    };

    std::vector<unsigned char> scratch(std::max<std::size_t>(timing.readChunk, 1));
    for (;;) {
        // One wait cycle: look at the bytes waiting until some arrive or the line stays silent.
        const int limitMs = !received && timing.firstByteTimeoutMs > 0 ? timing.firstByteTimeoutMs
                                                                       : timing.silenceTimeoutMs;
        std::uint32_t start = tickCount();
        std::size_t waiting = 0;
        for (;;) {
            if (options.stop.stop_requested()) return ExchangeStatus::Stopped;
            if (!line.bytesWaiting(waiting)) {
                return line.lastError().fault == LineFault::HungUp ? ExchangeStatus::HungUp
                                                                   : ExchangeStatus::ReadFailed;
            }
            if (line.takeLineErrors()) {
                line.purge(PurgeQueue::Input);  // the count still holds
                collector.noteLineError();
            }
            if (waiting == 0) {
                if (timing.waitForReadiness) {
                    // Short waits, so a stop is seen soon; one past the limit ends the cycle.
                    const std::uint32_t spent = tickCount() - start;
                    const int left = limitMs - static_cast<int>(std::min<std::uint32_t>(
                                                   spent, static_cast<std::uint32_t>(limitMs)));
                    line.waitReadable(std::min(left + 1, kReadinessStepMs));
                } else {
                    pause(timing.pollIntervalMs);
                }
            }
            std::uint32_t now = tickCount();
            // The 32-bit counter wrapped: the wait starts afresh. A second reading could lie a
            // millisecond past `now`, and `now - start` would then wrap into a false time-out.
            if (now < start) start = now;
            if (now - start > static_cast<std::uint32_t>(limitMs)) break;
            if (waiting != 0) break;
        }
        if (waiting == 0) {
            bool complete = false;
            if (!deliver(echo.release(), complete)) return ExchangeStatus::Overflow;
            if (complete) return ExchangeStatus::Complete;
            if (received || repetitionsLeft-- <= 0) return ExchangeStatus::Timeout;
            if (!writeRequest())
                return options.stop.stop_requested() ? ExchangeStatus::Stopped
                                                     : ExchangeStatus::WriteFailed;
            echo = EchoFilter(request, options.echoCheck);
            continue;
        }

        std::size_t remaining = waiting;
        while (remaining > 0) {
            std::fill(scratch.begin(), scratch.end(), 0);
            std::size_t take = std::min(remaining, scratch.size());
            if (!echo.checking())
                take = std::min(take, std::max<std::size_t>(collector.wanted(), 1));
            std::size_t got = 0;
            line.read(scratch.data(), take, got);
            if (got == 0) {
                return line.lastError().fault == LineFault::HungUp ? ExchangeStatus::HungUp
                                                                   : ExchangeStatus::ReadFailed;
            }
            bool complete = false;
            if (!deliver(echo.pass(scratch.data(), got), complete)) return ExchangeStatus::Overflow;
            if (complete) return ExchangeStatus::Complete;
            remaining -= std::min(remaining, got);
        }
    }
}

bool waitUntilQuiet(ByteLine& line, int quietMs, int limitMs, std::stop_token stop) {
    const auto begin = Clock::now();
    auto lastByte = begin;
    unsigned char scratch[1024];
    for (;;) {
        if (stop.stop_requested()) return false;
        const auto now = Clock::now();
        if (now - lastByte >= std::chrono::milliseconds(quietMs)) return true;
        if (now - begin >= std::chrono::milliseconds(limitMs)) return true;
        const auto left = std::chrono::milliseconds(quietMs) - (now - lastByte);
        const int waitMs = static_cast<int>(
            std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        Readiness ready = line.waitReadable(waitMs);
        if (ready == Readiness::Failed) return false;
        if (ready == Readiness::TimedOut) continue;
        std::size_t waiting = 0;
        if (!line.bytesWaiting(waiting)) return false;
        if (waiting == 0) continue;
        std::size_t got = 0;
        if (!line.read(scratch, std::min(waiting, sizeof scratch), got)) return false;
        if (got > 0) lastByte = Clock::now();
    }
}

}  // namespace line
