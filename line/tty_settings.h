#pragma once

#include <cstdint>

#include "line/byte_line.h"

// The Linux tty ioctls that <termios.h> cannot reach (any baud rate, error counters); kept
// apart because the kernel's termios2 headers clash with the C library's <termios.h>.

namespace line {

/// Puts the line into raw mode (no translation, no echo, reads that never wait) with the
/// given settings; rates without a B-constant (56000) go through BOTHER. False when a value
/// is outside its enum (or data bits outside 5..8, one and a half stop bits) or the driver
/// refuses it.
bool applyLineSettings(int fd, const LineSettings& settings);

/// The terminal settings of a line as the kernel keeps them (termios2, so a rate without a
/// B-constant is kept too), held as bytes: the kernel's header clashes with <termios.h>.
struct TtySettings {
    alignas(8) unsigned char bytes[64] = {};
};

/// Reads the line's settings; false when it has none (no terminal).
bool readTtySettings(int fd, TtySettings& settings);

/// Sets the line to `settings` at once; false when the driver refuses them.
bool writeTtySettings(int fd, const TtySettings& settings);

/// The rate the line is set to (its output rate, which its input rate follows); false when
/// the descriptor is no tty. A pseudo-terminal keeps the rate its slave was given, so the
/// program on its master can tell what rate its client set.
bool readBaudRate(int fd, int& baudRate);

/// Lowers DTR, and RTS unless the line uses hardware handshake. A device without modem
/// lines (a pseudo-terminal) counts as done.
bool lowerModemLines(int fd, bool hardwareFlow);

/// The sum of the line's framing, parity, overrun, break and buffer overrun counters;
/// false when the driver does not keep them (pseudo-terminals do not).
bool readLineErrorCount(int fd, std::uint64_t& count);

}  // namespace line
