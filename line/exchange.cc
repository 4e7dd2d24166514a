#include "line/exchange.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace line {
namespace {

using Clock = std::chrono::steady_clock;

/// The longest single wait, so a requested stop is seen within it.
constexpr int kLongestWaitMs = 50;
/// The slowest rate a line takes, for a timing that gives none.
constexpr int kSlowestBaud = 300;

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

int exchangeDeadlineMs(const ExchangeTiming& timing, std::size_t requestBytes) {
    const double window =
        timing.firstByteTimeoutMs > 0 ? timing.firstByteTimeoutMs : timing.silenceTimeoutMs;
    const double margin =
        timing.deadlineMarginMs > 0 ? timing.deadlineMarginMs : timing.silenceTimeoutMs;
    const double baud = timing.baudRate > 0 ? timing.baudRate : kSlowestBaud;
    const double bits =
        (static_cast<double>(requestBytes) + static_cast<double>(timing.longestReplyBytes)) *
        std::max(timing.bitsPerCharacter, 1);
    const double total =
        std::max(window, 0.0) + std::ceil(bits * 1000.0 / baud) + std::max(margin, 0.0);
    return static_cast<int>(std::min(total, static_cast<double>(std::numeric_limits<int>::max())));
}

LineError exchangeError(ExchangeStatus status, const ByteLine& line) {
    switch (status) {
        case ExchangeStatus::Complete:
        case ExchangeStatus::Timeout:
            return {};
        case ExchangeStatus::Stopped:
            return {LineFault::Stopped, "stopped"};
        case ExchangeStatus::Noise:
            return {LineFault::Noise,
                    line.description() + ": the line sends without stop: noise or a wrong rate?"};
        case ExchangeStatus::Overflow:
            return {LineFault::Oversize, line.description() + ": the reply does not fit " +
                                             std::to_string(kMaxReplyBytes) + " bytes"};
        case ExchangeStatus::WriteFailed:
        case ExchangeStatus::ReadFailed:
        case ExchangeStatus::HungUp:
            break;
    }
    const LineError& error = line.lastError();
    if (error.fault != LineFault::None && !error.message.empty()) return error;
    // A write that moved nothing, or a read that delivered nothing, without a system error.
    return {LineFault::Io, line.description() + (status == ExchangeStatus::WriteFailed
                                                     ? " takes no bytes of the request"
                                                     : ": a read delivered nothing")};
}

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
        pause(std::min(timing.writePauseMs, kLongestWaitMs));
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
    const auto allowed = std::chrono::milliseconds(exchangeDeadlineMs(timing, request.size()));
    // Bytes read, noise the collector drops and an echo included: past this no reply can
    // still come whole.
    const std::size_t mostBytes = timing.longestReplyBytes + request.size();
    EchoFilter echo(request, options.echoCheck);
    bool received = false;  // any byte of the reply (an echo does not count)
    std::size_t taken = 0;  // every byte read in this attempt
    auto deadline = Clock::now() + allowed;
    int repetitionsLeft = timing.repetitions;
    auto deliver = [&collector, &received](std::span<const unsigned char> bytes, bool& complete) {
        complete = false;
        if (bytes.empty()) return true;
        received = true;
        if (!collector.append(bytes.data(), bytes.size())) return false;
        complete = collector.isComplete();
        return true;
    };
    // The deadline has passed: bytes still held as a possible echo are the reply's own, and
    // what came without making a reply was not one.
    auto endAtDeadline = [&] {
        bool complete = false;
        if (!deliver(echo.release(), complete)) return ExchangeStatus::Overflow;
        if (complete) return ExchangeStatus::Complete;
        return taken > 0 ? ExchangeStatus::Noise : ExchangeStatus::Timeout;
    };
    auto lineFailure = [&line] {
        return line.lastError().fault == LineFault::HungUp ? ExchangeStatus::HungUp
                                                           : ExchangeStatus::ReadFailed;
    };

    std::vector<unsigned char> scratch(std::max<std::size_t>(timing.readChunk, 1));
    for (;;) {
        // One wait cycle: look at the bytes waiting until some arrive or the line stays silent.
        const int limitMs = !received && timing.firstByteTimeoutMs > 0 ? timing.firstByteTimeoutMs
                                                                       : timing.silenceTimeoutMs;
        std::uint32_t start = tickCount();
        std::size_t waiting = 0;
        bool late = false;
        for (;;) {
            if (options.stop.stop_requested()) return ExchangeStatus::Stopped;
            if (!line.bytesWaiting(waiting)) return lineFailure();
            if (line.takeLineErrors()) {
                line.purge(PurgeQueue::Input);  // the count still holds
                collector.noteLineError();
            }
            if (waiting == 0) {
                const auto untilDeadline =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                const int step =
                    static_cast<int>(std::clamp<long long>(untilDeadline, 0, kLongestWaitMs));
                if (timing.waitForReadiness) {
                    // Short waits, so a stop is seen soon; one past the limit ends the cycle.
                    const std::uint32_t spent = tickCount() - start;
                    const int left = limitMs - static_cast<int>(std::min<std::uint32_t>(
                                                   spent, static_cast<std::uint32_t>(limitMs)));
                    line.waitReadable(std::min(left + 1, step));
                } else {
                    pause(std::min(timing.pollIntervalMs, step));
                }
            }
            std::uint32_t now = tickCount();
            // The 32-bit counter wrapped: the wait starts afresh. A second reading could lie a
            // millisecond past `now`, and `now - start` would then wrap into a false time-out.
            if (now < start) start = now;
            if (waiting != 0) break;
            if (Clock::now() >= deadline) {
                late = true;
                break;
            }
            if (now - start > static_cast<std::uint32_t>(limitMs)) break;
        }
        if (late) return endAtDeadline();
        if (waiting == 0) {
            bool complete = false;
            if (!deliver(echo.release(), complete)) return ExchangeStatus::Overflow;
            if (complete) return ExchangeStatus::Complete;
            if (received || repetitionsLeft-- <= 0) return ExchangeStatus::Timeout;
            if (!writeRequest())
                return options.stop.stop_requested() ? ExchangeStatus::Stopped
                                                     : ExchangeStatus::WriteFailed;
            echo = EchoFilter(request, options.echoCheck);
            taken = 0;
            deadline = Clock::now() + allowed;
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
            if (got == 0) return lineFailure();
            taken += got;
            bool complete = false;
            if (!deliver(echo.pass(scratch.data(), got), complete)) return ExchangeStatus::Overflow;
            if (complete) return ExchangeStatus::Complete;
            if (taken > mostBytes) return ExchangeStatus::Noise;
            remaining -= std::min(remaining, got);
        }
        if (Clock::now() >= deadline) return endAtDeadline();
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
        const int waitMs = static_cast<int>(std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1, kLongestWaitMs));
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
