#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>

#include "line/byte_line.h"
#include "scan/frame_buffer.h"

namespace scan {

/// The read interval time-out of the line: 35 bit times at `baudRate` in whole milliseconds
/// (2400 baud: 14; 38400 and up: 0, which switches it off). 0 for a rate of 0 or less.
int readIntervalTimeoutFor(int baudRate);

/// The connection to the M-Bus level converter, over whichever line it was given (a serial
/// device opened for exclusive use, a raw TCP or an RFC 2217 gateway). Not copyable; the
/// destructor closes the line.
class SerialPort {
  public:
    /// `line` may be null (an address that names nothing): every operation then fails.
    SerialPort(std::unique_ptr<line::ByteLine> line, const line::LineSettings& settings,
               int timeoutMs, bool echoCheck);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Opens the line if it is not open, purges both directions and, the first time after
    /// opening, configures it with the settings given at construction. False when the line
    /// cannot be opened or configured (`lastError` says why); a configuration failure leaves
    /// the line open and to be configured again at the next `open`.
    bool open();
    /// Closes the line if open; the next `open` configures it again.
    void close();
    bool isOpen() const { return line_ && line_->isOpen(); }
    /// The line itself, null for a port without one; for a caller that goes on talking over
    /// it after a scan.
    line::ByteLine* line() { return line_.get(); }
    /// True until an `open` has configured the line.
    bool needsConfig() const { return needsConfig_; }
    /// 35 bit times at the configured rate, set by `open`. Reads only take bytes already
    /// waiting and never wait, so this is informative on this platform.
    int readIntervalTimeoutMs() const { return readIntervalTimeoutMs_; }

    /// Writes exactly `count` bytes, pausing 10 ms between partial writes. False on a write
    /// error, after the time-out without progress, or when `stop` is requested.
    bool writeAll(const unsigned char* bytes, std::size_t count, std::stop_token stop = {});

    /// Writes the request's first `len` bytes, then appends received bytes to `reply` (which
    /// may still hold what an earlier exchange left) until its `isComplete` says so.
    /// Polls the bytes waiting every 25 ms; reads at most 1024 bytes at a time.
    /// Leaves in reply.status: Success (returns true); Timeout when the line was silent for
    /// longer than the time-out; BadReply on a write failure, a read that delivered nothing,
    /// a hang-up of the line, a reply that would exceed 1024 bytes, or a line that sends
    /// without stop: more than 1024 bytes (those dropped before a 0x68 counted), or bytes
    /// until the deadline (`line::exchangeDeadlineMs` at the configured rate) without a whole
    /// reply. `lastError` then says which. A requested `stop` ends it at the next poll with
    /// BadReply. With the echo check, an exact copy of the request at the start of what
    /// arrives is dropped.
    bool transact(const FrameBuffer& request, FrameBuffer& reply, std::stop_token stop = {});

    /// Drops what still arrives until the line has been quiet for a few character times (the
    /// tail of an earlier reply), for at most the time-out. False on a line error or a stop.
    bool waitUntilQuiet(std::stop_token stop = {});

    /// Why the last `open` or `transact` failed (fault None when it did not fail, or when
    /// `transact` timed out); NotFound for a port without a line.
    line::LineError lastError() const;

  private:
    std::unique_ptr<line::ByteLine> line_;
    line::LineSettings settings_;
    int timeoutMs_;
    bool echoCheck_;
    bool needsConfig_ = true;
    int readIntervalTimeoutMs_ = 0;
    line::LineError error_;
};

}  // namespace scan
