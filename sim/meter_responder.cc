/*
 * Puts a bus of meters behind a wire. MeterResponder::answer hands the bytes that arrived to the
 * bus, copies its counters, logs its notes, and then echoes, waits and sends through the writer
 * its transport passes in. It returns Go to carry on, HangUp when a transmission asks for it, and
 * Stopped when a wait is stopped or a write fails. The waits run in short steps that look at the
 * stop token, so a long pause does not hold up a stop.
 */
#include "sim/meter_responder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "sim/pty_meter.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStepMs = 20;

}  // namespace

std::unique_ptr<MeterBus> makeMeterBus(const MeterConfig& config, std::string& error) {
    // byteTime divides by this rate whenever the line gives none, so pacing at 0 would divide by
    // zero.
    if (config.paced && config.baudRate <= 0) {
        error = "pacing needs a baud rate above 0";
        return nullptr;
    }
    auto bus = std::make_unique<MeterBus>();
    if (!buildMeterBus(config, *bus, error)) return nullptr;
    return bus;
}

bool sleepUntil(Clock::time_point deadline, std::stop_token& stop) {
    while (Clock::now() < deadline) {
        if (stop.stop_requested()) return false;
        // The clock is read a second time here and may have passed the deadline by now; sleep_for
        // returns at once for a negative duration.
        auto step =
            std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(kStepMs));
        std::this_thread::sleep_for(step);
    }
    // A stop during the last step still counts, even though the deadline was reached.
    return !stop.stop_requested();
}

bool writeFully(int fd, const unsigned char* bytes, std::size_t count, std::stop_token& stop,
                bool socket) {
    std::size_t written = 0;
    while (written < count) {
        ssize_t n = socket ? ::send(fd, bytes + written, count - written, MSG_NOSIGNAL)
                           : ::write(fd, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // A full buffer, an interrupted call and a write of 0 bytes come here: wait up to 20
            // ms for room, then go on from the first unwritten byte.
            if (stop.stop_requested()) return false;
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, kStepMs);
        }
    }
    return true;
}

MeterResponder::MeterResponder(const MeterConfig& config, std::unique_ptr<MeterBus> bus)
    : baudRate_(config.baudRate),
      parity_(config.parity),
      paced_(config.paced),
      echo_(config.echo),
      latencyMs_(config.latencyMs),
      log_(config.log),
      listChanges_(config.listChanges),
      bus_(std::move(bus)) {}

void MeterResponder::logNotes() {
    std::vector<std::string> notes = bus_->takeNotes();
    if (!log_) return;
    for (const std::string& note : notes) log_(note);
    if (!listChanges_ || notes.empty()) return;
    const std::string listing = bus_->listing();
    // Cuts the listing at its newlines: "a\nb\n" gives "a" (at 0, end 1) and "b" (at 2, end 3),
    // then at is 4 and the loop ends without an empty last line.
    for (std::size_t at = 0, end; at < listing.size(); at = end + 1) {
        end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        log_(listing.substr(at, end - at));
    }
}

MeterResponder::Outcome MeterResponder::answer(const unsigned char* bytes, std::size_t count,
                                               Clock::time_point arrived, int lineBaudRate,
                                               bool muted, const Writer& write,
                                               std::stop_token& stop) {
    std::vector<Transmission> answers = bus_->receive(bytes, count, lineBaudRate, arrived);
    // Copied into atomics, so a thread that asks for the counts does not touch the bus while this
    // one works on it.
    dataRequests_ = bus_->dataRequests();
    framesReceived_ = bus_->framesReceived();
    logNotes();
    // Answers go at the rate the request came at: a baud rate change follows its 0xE5.
    const int rate = lineBaudRate > 0 ? lineBaudRate : baudRate_;
    // Muting comes after receive, so the bus has taken the bytes and the counters have moved; just
    // the echo and the answers are dropped.
    if (muted) return Outcome::Go;
    // A converter that echoes sends every byte back as it hears it, frame or not.
    if (echo_ && !write(bytes, count)) return Outcome::Stopped;
    if (answers.empty()) return Outcome::Go;
    // The request came in at once; a real meter has it only after its wire time.
    Clock::time_point ready = arrived + std::chrono::milliseconds(latencyMs_);
    // At 2400 baud with parity a byte takes about 4.58 ms, so a 5-byte request adds about 22.9 ms
    // to the latency.
    if (paced_) ready += byteTime(rate) * static_cast<long>(count);
    if (!sleepUntil(ready, stop)) return Outcome::Stopped;
    for (const Transmission& transmission : answers) {
        if (!send(transmission, rate, write, stop)) return Outcome::Stopped;
        // Any answers left after this one are dropped, and the transport closes the line.
        if (transmission.hangUpAfter) return Outcome::HangUp;
    }
    return Outcome::Go;
}

std::chrono::nanoseconds MeterResponder::byteTime(int baudRate) const {
    int bits = parity_ == 0 ? 10 : 11;  // start, 8 data, parity, stop
    // The LL keeps the product out of int, which 1'000'000'000 * 11 would overflow.
    return std::chrono::nanoseconds(1'000'000'000LL * bits / baudRate);
}

bool MeterResponder::send(const Transmission& transmission, int baudRate, const Writer& write,
                          std::stop_token& stop) {
    if (transmission.pauseBeforeMs > 0 &&
        !sleepUntil(Clock::now() + std::chrono::milliseconds(transmission.pauseBeforeMs), stop))
        return false;
    if (!paced_) return write(transmission.bytes.data(), transmission.bytes.size());
    auto perByte = byteTime(baudRate);
    auto due = Clock::now();
    for (unsigned char b : transmission.bytes) {
        // Each due time builds on the one before, not on the clock, so one late write does not
        // push back all the bytes after it.
        due += perByte;
        if (!sleepUntil(due, stop) || !write(&b, 1)) return false;
    }
    return true;
}

}  // namespace sim
