/*
 * Configures and queries a serial line through ioctls on a descriptor that the caller opens and
 * closes. Applying settings is a read, modify and write of the kernel's termios2, so flags not
 * touched here keep their values. Reading and writing TtySettings moves the same structure as
 * opaque bytes, which lets a caller put a line back as it was. No state is kept between calls.
 */
#include "line/tty_settings.h"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace line {
namespace {

/// The B-constant of a standard rate, or BOTHER with the rate in c_ospeed.
speed_t speedCode(int baudRate) {
    switch (baudRate) {
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return BOTHER;
    }
}

/// The rate of a B-constant; 0 for BOTHER and codes without a rate here.
int rateOfCode(speed_t code) {
    // Searches speedCode backwards, so a rate added to that switch must be added to this list too.
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (speedCode(rate) == code) return rate;
    return 0;
}

}  // namespace

bool readBaudRate(int fd, int& baudRate) {
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) != 0) return false;
    const speed_t code = line.c_cflag & CBAUD;
    const int rate = code == BOTHER ? static_cast<int>(line.c_ospeed) : rateOfCode(code);
    // A B-constant missing from the list, such as B230400, gives 0 above, and the numeric output
    // rate is used instead.
    baudRate = rate > 0 ? rate : static_cast<int>(line.c_ospeed);
    return true;
}

bool applyLineSettings(int fd, const LineSettings& settings) {
    // Values are checked before the first ioctl, so a rejected setting leaves the line untouched.
    if (settings.baudRate <= 0) return false;
    tcflag_t size;
    switch (settings.dataBits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return false;
    }
    tcflag_t parity;
    switch (settings.parity) {
        case Parity::None:
            parity = 0;
            break;
        case Parity::Odd:
            parity = PARENB | PARODD;
            break;
        case Parity::Even:
            parity = PARENB;
            break;
        case Parity::Mark:
            // CMSPAR makes the parity bit constant; PARODD then selects 1 (mark), and its absence
            // 0 (space).
            parity = PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            parity = PARENB | CMSPAR;
            break;
        default:
            return false;
    }
    if (settings.stopBits != StopBits::One && settings.stopBits != StopBits::Two) return false;

    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) != 0) return false;
    line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                      IXANY | IGNPAR | INPCK | IUCLC | IMAXBEL);
    // With parity, a character received with a parity error is counted and read as 0.
    if (parity != 0) line.c_iflag |= INPCK;
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // Fields of several bits must be cleared before the new value is or-ed in: an old CS8 combined
    // with CS7 would still read as CS8. Zero input speed bits make the input follow the output,
    // and without HUPCL the last close does not drop the modem lines.
    line.c_cflag &=
        ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    line.c_cflag |= CREAD | CLOCAL | size | parity;
    if (settings.stopBits == StopBits::Two) line.c_cflag |= CSTOPB;
    if (settings.hardwareFlow) line.c_cflag |= CRTSCTS;
    speed_t code = speedCode(settings.baudRate);
    line.c_cflag |= code;  // the input speed follows the output speed
    line.c_ispeed = static_cast<speed_t>(settings.baudRate);
    // With BOTHER the rate comes from here: 56000 has no code in speedCode, so this number alone
    // carries it.
    line.c_ospeed = static_cast<speed_t>(settings.baudRate);
    // With both at 0 a read returns at once, with 0 bytes when nothing has arrived, so 0 does not
    // mean the line has ended.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &line) == 0;
}

// The header cannot name termios2, so its fixed size of 64 bytes is checked here, before the
// copies below rely on it.
static_assert(sizeof(termios2) <= sizeof(TtySettings::bytes) &&
                  alignof(termios2) <= alignof(TtySettings),
              "TtySettings holds a termios2");

bool readTtySettings(int fd, TtySettings& settings) {
    struct termios2 line {};
    if (ioctl(fd, TCGETS2, &line) != 0) return false;
    std::memcpy(settings.bytes, &line, sizeof line);
    return true;
}

bool writeTtySettings(int fd, const TtySettings& settings) {
    struct termios2 line {};
    // Expects bytes filled by readTtySettings; a fresh TtySettings would ask for all-zero
    // settings.
    std::memcpy(&line, settings.bytes, sizeof line);
    return ioctl(fd, TCSETS2, &line) == 0;
}

bool lowerModemLines(int fd, bool hardwareFlow) {
    // TIOCMBIC clears only the lines named in the mask, so with hardware handshake RTS stays as it
    // is.
    int lines = TIOCM_DTR;
    if (!hardwareFlow) lines |= TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

bool readLineErrorCount(int fd, std::uint64_t& count) {
    struct serial_icounter_struct counters {};
    if (ioctl(fd, TIOCGICOUNT, &counters) != 0) return false;
    // Each counter is widened before adding, so the sum cannot overflow an int.
    count = static_cast<std::uint64_t>(counters.frame) +
            static_cast<std::uint64_t>(counters.overrun) +
            static_cast<std::uint64_t>(counters.parity) + static_cast<std::uint64_t>(counters.brk) +
            static_cast<std::uint64_t>(counters.buf_overrun);
    return true;
}

}  // namespace line
