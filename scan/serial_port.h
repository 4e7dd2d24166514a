#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "line/byte_line.h"
#include "scan/frame_buffer.h"

namespace scan {

/// The read interval time-out of the line: 35 bit times at `baudRate` in whole milliseconds
/// (2400 baud: 14; 38400 and up: 0, which switches it off). 0 for a rate of 0 or less.
int readIntervalTimeoutFor(int baudRate);

/// The serial connection to the M-Bus level converter, opened for exclusive use.
/// The owner copies the line settings into the public fields before `open`; a scan worker
/// then uses the port from its own thread. Not copyable; the destructor closes it.
class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Opens the device that `resolvePortDevice(portName)` names if not open yet, with
    /// exclusive use (TIOCEXCL and a flock, so a second opener fails), purges both queues and,
    /// when `needsConfig` is set, configures raw mode: `baudRate` (any rate, through termios2
    /// where the B-constants lack it), `byteSize` data bits, `parity` (0 none, 1 odd, 2 even,
    /// 3 mark, 4 space; any other value fails), `stopBits` (0 one, 2 two; others fail),
    /// RTS/CTS only when `flowControl` is 1, DTR and RTS off.
    /// False when the device cannot be opened or configured; a configuration failure leaves
    /// the port open with `needsConfig` still 1.
    bool open();
    /// Closes the device if open and sets `needsConfig` to 1.
    void close();
    bool isOpen() const { return line_ && line_->isOpen(); }

    /// Writes exactly `count` bytes, pausing 10 ms between partial writes. False on a write
    /// error, after `timeoutMs` without progress, or when `stop` is requested.
    bool writeAll(const unsigned char* bytes, std::size_t count, std::stop_token stop = {});

    /// Writes the request's first `len` bytes, then appends received bytes to `reply` (which
    /// may still hold what an earlier exchange left) until its `isComplete` says so.
    /// Polls the bytes waiting every 25 ms; reads at most 1024 bytes at a time.
    /// Leaves in reply.status: 1 complete (returns true); 2 when the line was silent for more
    /// than `timeoutMs`; 3 on a write failure, a read that delivered nothing, a hang-up of
    /// the line, or a reply that would exceed 1024 bytes. A requested `stop` ends it at the
    /// next poll with 3. With `echoCheck`, an exact copy of the request at the start of what
    /// arrives is dropped (a converter that echoes).
    bool transact(const FrameBuffer& request, FrameBuffer& reply, std::stop_token stop = {});

    int needsConfig = 1;
    std::u16string meterId;
    int timeoutMs = 1500;
    int baudRate = 2400;
    std::int16_t byteSize = 8;
    std::int16_t parity = 2;
    int flowControl = 0;
    std::int16_t stopBits = 0;
    bool echoCheck = true;
    /// "COM1:" .. "COM9:", "\\.\COM10" and up, or a device path; see `resolvePortDevice`.
    std::string portName = "COM1";
    /// Set by `open` from `baudRate`. Reads only ask for bytes already waiting and never
    /// wait, so this is informative on this platform.
    int readIntervalTimeoutMs = 0;

  private:
    bool configure();
    std::unique_ptr<line::ByteLine> line_;
};

}  // namespace scan
