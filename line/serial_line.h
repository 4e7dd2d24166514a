#pragma once

#include <cstdint>
#include <string>

#include "line/byte_line.h"
#include "line/tty_settings.h"

namespace line {

/// A serial device (a USB or on-board port with a level converter, or a pseudo-terminal),
/// opened non-blocking for exclusive use: TIOCEXCL keeps other openers out (root is exempt),
/// a flock covers every program that locks the same way, root included. A pseudo-terminal
/// gets the flock alone, since nothing would clear its TIOCEXCL after a killed opener.
/// Closing puts the terminal settings back as the open found them, so a device that was
/// someone else's terminal is not left raw at the meter's rate and parity.
class SerialLine final : public ByteLine {
  public:
    explicit SerialLine(std::string devicePath);
    ~SerialLine() override;

    bool open() override;
    /// Raw mode with any rate (termios2 where a B-constant lacks it); DTR and RTS off unless
    /// `hardwareFlow`.
    bool configure(const LineSettings& settings) override;
    bool write(const unsigned char* bytes, std::size_t count, std::size_t& written) override;
    /// A hang-up (a pseudo-terminal's master closed, a device unplugged) fails with HungUp
    /// even when bytes are still queued: the exchange cannot complete over a line that went.
    bool bytesWaiting(std::size_t& count) override;
    Readiness waitReadable(int timeoutMs) override;
    bool read(unsigned char* bytes, std::size_t capacity, std::size_t& got) override;
    bool purge(PurgeQueue which) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    /// From the driver's error counters; pseudo-terminals keep none.
    bool takeLineErrors() override;
    std::string description() const override { return devicePath_; }

    /// The open file descriptor, -1 when closed (for tests that inspect the settings).
    int fileDescriptor() const { return fd_; }

  private:
    bool failFromErrno(const char* doing);

    std::string devicePath_;
    int fd_ = -1;
    /// The settings the line had when it was opened, put back on close.
    TtySettings foundSettings_;
    bool haveFoundSettings_ = false;
    bool haveErrorCounts_ = false;
    std::uint64_t lastErrorCount_ = 0;
};

}  // namespace line
