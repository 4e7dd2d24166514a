#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace line {

/// Parity as the dialog's list numbers it (0 none, 1 odd, 2 even), with mark and space after.
enum class Parity : int { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

/// Stop bits by the serial driver's codes: 0 one, 1 one and a half, 2 two.
enum class StopBits : int { One = 0, OnePointFive = 1, Two = 2 };

/// The character format and rate of a line. A gateway that carries no settings (raw TCP)
/// takes them as given and the converter behind it keeps its own.
struct LineSettings {
    int baudRate = 2400;
    int dataBits = 8;
    Parity parity = Parity::Even;
    StopBits stopBits = StopBits::One;
    /// RTS/CTS handshake; off, DTR and RTS are held low.
    bool hardwareFlow = false;
};

/// The bits one character takes on the wire: start, data, parity and stop bits (one and a
/// half counted as two).
inline int characterBits(const LineSettings& settings) {
    return 1 + settings.dataBits + (settings.parity == Parity::None ? 0 : 1) +
           (settings.stopBits == StopBits::One ? 1 : 2);
}

/// Which queue `purge` empties.
enum class PurgeQueue { Input, Output, Both };

/// Why a line operation failed, so a caller can tell a hang-up or a refused connection from
/// other failures without parsing texts.
enum class LineFault {
    None,
    NotOpen,           ///< the line is closed
    NotFound,          ///< no such device, or a host name that does not resolve
    Busy,              ///< the device is in exclusive use elsewhere
    PermissionDenied,  ///< the system refuses access to the device
    Refused,           ///< nothing listens at the address (connection refused)
    Unreachable,       ///< no route to the address, or connect timed out
    BadSettings,       ///< the line refuses the settings asked for
    HungUp,            ///< the other end closed the line (a gateway hung up, a device went)
    Io,                ///< any other system error
    Stopped,           ///< a stop was asked for while the line opened
    // Set by an exchange (see `exchangeError`), not by an operation of the line itself:
    Noise,     ///< the line delivered more than a frame's worth of bytes, or bytes until the
               ///< exchange's deadline, without a whole reply
    Oversize,  ///< the reply does not fit the reply buffer
};

/// A line's last failure: its kind and a text for the user that names the line.
struct LineError {
    LineFault fault = LineFault::None;
    std::string message;
};

/// Readiness of a line after `waitReadable`.
enum class Readiness { Readable, TimedOut, Failed };

/// A byte line to an M-Bus level converter: a serial device, or a TCP connection to an
/// Ethernet gateway (raw or RFC 2217). Every call returns at once except `open` (which may
/// connect) and `waitReadable`; reads take only bytes already waiting. Failures leave their
/// reason in `lastError`. One thread uses a line at a time. The destructor closes it.
class ByteLine {
  public:
    virtual ~ByteLine() = default;
    ByteLine() = default;
    ByteLine(const ByteLine&) = delete;
    ByteLine& operator=(const ByteLine&) = delete;

    /// Opens the line if it is not open: a device for exclusive use, a connection within its
    /// own connect time-out. True when it is open afterwards.
    virtual bool open() = 0;
    /// Sets rate, character format and modem lines. False when the line refuses them; the
    /// line stays open.
    virtual bool configure(const LineSettings& settings) = 0;
    /// One write: moves what the line takes now into `written` (possibly 0, when its queue
    /// is full). False on an error.
    virtual bool write(const unsigned char* bytes, std::size_t count, std::size_t& written) = 0;
    /// The number of received data bytes that a `read` can take now. False on an error, with
    /// `LineFault::HungUp` once the other end has gone and nothing is left to read.
    virtual bool bytesWaiting(std::size_t& count) = 0;
    /// Waits up to `timeoutMs` (0: just looks) until something arrives. A line that carries
    /// control traffic (RFC 2217) may report Readable with no data byte waiting.
    virtual Readiness waitReadable(int timeoutMs) = 0;
    /// Takes up to `capacity` waiting bytes into `bytes`; never waits. False on an error.
    virtual bool read(unsigned char* bytes, std::size_t capacity, std::size_t& got) = 0;
    /// Discards what is queued in the given direction.
    virtual bool purge(PurgeQueue which) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    /// True when framing, parity, overrun or break errors were seen since the last call;
    /// always false on lines that do not report them.
    virtual bool takeLineErrors() = 0;
    /// The line as a user knows it, for messages: "/dev/ttyUSB0", "tcp://10.0.0.5:10001".
    virtual std::string description() const = 0;
    /// True when `configure` reaches the wires the meters are on (a serial device, an RFC 2217
    /// gateway that took the COM port option); false for a raw gateway, whose serial side
    /// keeps its own rate whatever is asked.
    virtual bool carriesSettings() const { return true; }

    const LineError& lastError() const { return error_; }

  protected:
    /// Records a failure and returns false, so operations can end with `return fail(...)`.
    bool fail(LineFault fault, std::string message) {
        error_ = LineError{fault, std::move(message)};
        return false;
    }
    void clearError() { error_ = LineError{}; }

  private:
    LineError error_;
};

}  // namespace line
