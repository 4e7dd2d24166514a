#include "line/serial_line.h"

#include <fcntl.h>
#include <linux/major.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace line {

namespace {

// A pseudo-terminal's slave lives on for as long as its master's owner holds it open. Its
// TIOCEXCL then outlives an opener that was killed before it could clear the flag, and
// every later open by a user other than root fails as busy until that owner lets go: the
// flock alone keeps such a line to one user, and goes with its holder whatever the end.
bool isPseudoTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    // The slaves occupy a block of consecutive major numbers, 136 to 143 on Linux, so the upper
    // bound is exclusive: 136 + 8 = 144 is already another driver.
    const unsigned group = ::major(info.st_rdev);
    return group >= UNIX98_PTY_SLAVE_MAJOR &&
           group < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

}  // namespace

SerialLine::SerialLine(std::string devicePath) : devicePath_(std::move(devicePath)) {}

SerialLine::~SerialLine() { close(); }

// Must run straight after the failing call: errno is copied first because building the message may
// change it. A code in none of the groups stays Io. EWOULDBLOCK means Busy here because flock
// reports a held lock that way; read and write handle it themselves before they come here.
bool SerialLine::failFromErrno(const char* doing) {
    const int code = errno;
    LineFault fault = LineFault::Io;
    if (code == ENOENT || code == ENODEV || code == ENXIO) fault = LineFault::NotFound;
    if (code == EACCES || code == EPERM) fault = LineFault::PermissionDenied;
    if (code == EBUSY || code == EWOULDBLOCK) fault = LineFault::Busy;
    if (code == EIO || code == EPIPE) fault = LineFault::HungUp;
    return fail(fault, std::string(doing) + " " + devicePath_ + ": " + std::strerror(code));
}

bool SerialLine::open() {
    if (fd_ >= 0) return true;
    clearError();
    // Non-blocking: opening must not wait for a carrier, and writes report a full queue
    // instead of hanging. Reads only take bytes already waiting.
    int fd = ::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failFromErrno("cannot open");
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(LineFault::NotFound, "cannot open " + devicePath_ + ": not a serial device");
    }
    if ((!isPseudoTerminal(fd) && ::ioctl(fd, TIOCEXCL) != 0) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return failFromErrno("cannot have exclusive use of");
    }
    fd_ = fd;
    haveFoundSettings_ = readTtySettings(fd_, foundSettings_);
    haveErrorCounts_ = readLineErrorCount(fd_, lastErrorCount_);
    return true;
}

bool SerialLine::configure(const LineSettings& settings) {
    if (fd_ < 0) return fail(LineFault::NotOpen, devicePath_ + " is not open");
    if (!applyLineSettings(fd_, settings))
        return fail(LineFault::BadSettings, devicePath_ + " refuses the line settings");
    if (!lowerModemLines(fd_, settings.hardwareFlow))
        return failFromErrno("cannot lower DTR/RTS of");
    return true;
}

bool SerialLine::write(const unsigned char* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (fd_ < 0) return fail(LineFault::NotOpen, devicePath_ + " is not open");
    ssize_t n = ::write(fd_, bytes, count);
    if (n >= 0) {
        written = static_cast<std::size_t>(n);
        return true;
    }
    // A full queue or a signal is not a failure: the result is true with `written` 0, and the
    // caller must offer the same bytes again. A short write likewise leaves the rest to the
    // caller.
    if (errno == EAGAIN || errno == EINTR) return true;
    return failFromErrno("cannot write to");
}

bool SerialLine::bytesWaiting(std::size_t& count) {
    count = 0;
    if (fd_ < 0) return fail(LineFault::NotOpen, devicePath_ + " is not open");
    // A zero time-out makes this a pure state check. POLLHUP, POLLERR and POLLNVAL are reported
    // without being asked for; after EINTR `revents` is still 0, so the count goes on.
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0 && errno != EINTR) return failFromErrno("cannot poll");
    if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return fail(LineFault::HungUp, devicePath_ + " hung up");
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return failFromErrno("cannot query");
    count = waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
    return true;
}

Readiness SerialLine::waitReadable(int timeoutMs) {
    if (fd_ < 0) {
        fail(LineFault::NotOpen, devicePath_ + " is not open");
        return Readiness::Failed;
    }
    pollfd entry{fd_, POLLIN, 0};
    int n = ::poll(&entry, 1, timeoutMs);
    if (n < 0) {
        // A signal ends the wait early as a time-out, so TimedOut does not prove that the full
        // time has passed.
        if (errno == EINTR) return Readiness::TimedOut;
        failFromErrno("cannot poll");
        return Readiness::Failed;
    }
    if (n == 0) return Readiness::TimedOut;
    // Tested ahead of readability because a hang-up can arrive together with POLLIN; the hang-up
    // wins, as in bytesWaiting.
    if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        fail(LineFault::HungUp, devicePath_ + " hung up");
        return Readiness::Failed;
    }
    return Readiness::Readable;
}

bool SerialLine::read(unsigned char* bytes, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return fail(LineFault::NotOpen, devicePath_ + " is not open");
    ssize_t n = ::read(fd_, bytes, capacity);
    if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return true;
    }
    // Nothing waiting gives true with `got` 0, so a caller must look at `got` and not at the
    // result alone.
    if (errno == EAGAIN || errno == EINTR) return true;
    return failFromErrno("cannot read from");
}

bool SerialLine::purge(PurgeQueue which) {
    if (fd_ < 0) return fail(LineFault::NotOpen, devicePath_ + " is not open");
    int queue = which == PurgeQueue::Input    ? TCIFLUSH
                : which == PurgeQueue::Output ? TCOFLUSH
                                              : TCIOFLUSH;
    if (::tcflush(fd_, queue) != 0) return failFromErrno("cannot purge");
    return true;
}

void SerialLine::close() {
    if (fd_ < 0) return;
    // Every exchange has ended, so nothing queued goes out at the settings given back. A device
    // that went (unplugged, hung up) has none to take them; there is nothing left to restore.
    if (haveFoundSettings_) writeTtySettings(fd_, foundSettings_);
    haveFoundSettings_ = false;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
    haveErrorCounts_ = false;
}

bool SerialLine::takeLineErrors() {
    std::uint64_t errors = 0;
    if (fd_ < 0 || !haveErrorCounts_ || !readLineErrorCount(fd_, errors)) return false;
    // Each change is reported once: with 3 stored and 5 read the result is true and 5 is stored,
    // so the next call with 5 gives false.
    if (errors == lastErrorCount_) return false;
    lastErrorCount_ = errors;
    return true;
}

}  // namespace line
