#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "sim/meter_bus.h"
#include "sim/meter_protocol.h"

namespace sim {

struct MeterConfig;

/// The meters of `config` (see `buildMeterBus`); null with a readable `error` for a bad
/// configuration.
std::unique_ptr<MeterBus> makeMeterBus(const MeterConfig& config, std::string& error);

/// Sleeps until `deadline` in short steps; false when stopped first.
bool sleepUntil(std::chrono::steady_clock::time_point deadline, std::stop_token& stop);

/// Writes all bytes to a non-blocking descriptor, waiting for room; false on an error or a stop.
/// A socket is written without SIGPIPE, so a client that left is an error, not a signal.
bool writeFully(int fd, const unsigned char* bytes, std::size_t count, std::stop_token& stop,
                bool socket = false);

/// What the wire does with a meter's answers, whatever carries them (a pseudo-terminal, a TCP
/// connection): echo, latency, the pace of the line, and the hang-up fault. The transport
/// hands it what arrived and a way to write; the bus of meters decides the answers.
class MeterResponder {
  public:
    /// Writes bytes to the wire; false when they cannot go.
    using Writer = std::function<bool(const unsigned char* bytes, std::size_t count)>;
    enum class Outcome { Go, HangUp, Stopped };

    MeterResponder(const MeterConfig& config, std::unique_ptr<MeterBus> bus);

    /// Answers the bytes that arrived at `arrived` on a line at `lineBaudRate` (0: every
    /// meter hears them, whatever its rate). With `muted` (a line whose parity does not match
    /// the meters') the bytes are taken but nothing is sent, as a meter that hears garbage
    /// says nothing.
    Outcome answer(const unsigned char* bytes, std::size_t count,
                   std::chrono::steady_clock::time_point arrived, int lineBaudRate, bool muted,
                   const Writer& write, std::stop_token& stop);

    int dataRequests() const { return dataRequests_; }
    int framesReceived() const { return framesReceived_; }

  private:
    bool send(const Transmission& transmission, int baudRate, const Writer& write,
              std::stop_token& stop);
    /// The wire time of one byte at `baudRate` and the configured parity.
    std::chrono::nanoseconds byteTime(int baudRate) const;
    /// Hands the meters' notes to the log, each followed by the listing when asked.
    void logNotes();

    int baudRate_;
    int parity_;
    bool paced_;
    bool echo_;
    int latencyMs_;
    std::function<void(const std::string&)> log_;
    bool listChanges_;
    std::unique_ptr<MeterBus> bus_;
    std::atomic<int> dataRequests_ = 0;
    std::atomic<int> framesReceived_ = 0;
};

}  // namespace sim
