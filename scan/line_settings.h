#pragma once

#include <cstdint>

// The Linux tty ioctls that <termios.h> cannot reach (any baud rate, error counters); kept
// apart because the kernel's termios2 headers clash with the C library's <termios.h>.

namespace scan {

struct LineSettings {
    int baudRate = 2400;
    int byteSize = 8;
    /// 0 none, 1 odd, 2 even, 3 mark, 4 space.
    int parity = 0;
    /// 0 one stop bit, 2 two.
    int stopBits = 0;
    bool hardwareFlow = false;
};

/// Puts the line into raw mode (no translation, no echo, reads that never wait) with the
/// given settings; rates without a B-constant (56000) go through BOTHER. False when a value
/// is outside the list above or the driver refuses it.
bool applyLineSettings(int fd, const LineSettings& settings);

/// Lowers DTR, and RTS unless the line uses hardware handshake. A device without modem
/// lines (a pseudo-terminal) counts as done.
bool lowerModemLines(int fd, bool hardwareFlow);

/// The sum of the line's framing, parity, overrun, break and buffer overrun counters;
/// false when the driver does not keep them (pseudo-terminals do not).
bool readLineErrorCount(int fd, std::uint64_t& count);

}  // namespace scan
