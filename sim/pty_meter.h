#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "sim/meter_bus.h"
#include "sim/meter_protocol.h"
#include "sim/meter_responder.h"

namespace sim {

/// What the simulated meter is and how it answers.
struct MeterConfig {
    /// A built-in sample (see samples.h), used when `reply` is empty; empty: the default.
    std::string sample;
    /// The reply to REQ_UD2 byte for byte; wins over `sample`.
    std::vector<unsigned char> reply;
    /// The identification number it answers to (one to eight decimal digits); empty: the one
    /// of the reply header or the sample's. A meter with no known number answers any number.
    std::string id;
    /// The rate every meter talks at (a write may change a meter's own): each hears only a
    /// line at its rate, which a pseudo-terminal's client sets through termios, an RFC 2217
    /// client through SET-BAUDRATE; a raw gateway's serial side runs at this rate. The parity
    /// counts where the line carries it (RFC 2217; a pseudo-terminal keeps none). With
    /// `paced`, bytes go out at the pace of the line's rate and parity (0 none: 10 bits a byte,
    /// else 11), and each answer waits until its request would have come in.
    int baudRate = 2400;
    int parity = 2;
    /// After a baud rate change, how long a meter waits for a frame to it at the new rate
    /// before it goes back to the old one; 0: a change holds at once.
    int baudConfirmMs = 0;
    bool paced = false;
    FaultMode fault = FaultMode::None;
    /// Sends every request back before answering, as some level converters do.
    bool echo = false;
    /// Milliseconds each answer waits after its request has come in.
    int latencyMs = 0;
    /// A bus of several meters (--meter, --bus); when given, `sample`, `reply` and `id` are
    /// not used.
    std::vector<BusMeterDescription> busMeters;
    /// Where the meters say what they did with each write they heard (and when a baud rate
    /// change was undone), one line a call without its newline, on the serving thread; empty:
    /// nowhere.
    std::function<void(const std::string&)> log;
    /// With `log`: the bus's listing, a line a call, follows such lines.
    bool listChanges = false;
};

/// A wired M-Bus meter on a pseudo-terminal (see `MeterProtocol` for how it answers).
class PtyMeter {
  public:
    PtyMeter() = default;
    /// Stops the meter.
    ~PtyMeter();
    PtyMeter(const PtyMeter&) = delete;
    PtyMeter& operator=(const PtyMeter&) = delete;

    /// Opens a pseudo-terminal with a raw line and serves it on a thread of its own.
    /// False with a readable `error` for a bad configuration, when no pty can be had, or when
    /// already started.
    bool start(const MeterConfig& config, std::string& error);
    /// The slave device to open, e.g. /dev/pts/7; empty before `start`.
    const std::string& devicePath() const { return devicePath_; }
    /// True once the meter has hung up the line (the HangUp fault); the device is gone then.
    bool hungUp() const { return hungUp_; }
    /// Data requests answered so far.
    int dataRequests() const { return responder_ ? responder_->dataRequests() : 0; }
    /// Sound frames received so far, answered or not.
    int framesReceived() const { return responder_ ? responder_->framesReceived() : 0; }
    /// Ends serving and closes the pseudo-terminal. Safe to call twice.
    void stop();

  private:
    void serve(std::stop_token stop);
    void hangUp();

    int master_ = -1;
    /// Held open so the slave keeps its settings and stays valid between clients.
    int slave_ = -1;
    std::string devicePath_;
    std::unique_ptr<MeterResponder> responder_;
    std::atomic<bool> hungUp_ = false;
    std::jthread thread_;
};

}  // namespace sim
