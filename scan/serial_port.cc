#include "scan/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "scan/line_settings.h"
#include "scan/port_names.h"

namespace scan {
namespace {

constexpr int kPollPauseMs = 25;
constexpr int kWritePauseMs = 10;
constexpr std::size_t kReadChunk = 1024;

/// A 32-bit millisecond counter that wraps, from the monotonic clock.
std::uint32_t tickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/// True when the other end has gone (a pseudo-terminal's master closed, a device unplugged).
bool lineHungUp(int fd) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0) return errno != EINTR;
    return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

int readIntervalTimeoutFor(int baudRate) {
    if (baudRate <= 0) return 0;
    return static_cast<int>(35000.0 / baudRate);
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open() {
    if (handle < 0) {
        std::string device = resolvePortDevice(portName);
        if (device.empty()) return false;
        // Non-blocking: opening must not wait for a carrier, and writes report a full queue
        // instead of hanging. Reads only take bytes already waiting.
        int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        // TIOCEXCL keeps other openers out (root is exempt from it); the flock covers every
        // program that locks the same way, root included.
        if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        handle = fd;
        needsConfig = 1;
        haveErrorCounts_ = readLineErrorCount(handle, lastErrorCount_);
    }
    ::tcflush(handle, TCIOFLUSH);
    if (needsConfig == 0) return true;
    if (!configure()) return false;
    needsConfig = 0;
    return true;
}

bool SerialPort::configure() {
    LineSettings settings;
    settings.baudRate = baudRate;
    settings.byteSize = byteSize & 0xFF;
    settings.parity = parity & 0xFF;
    settings.stopBits = stopBits & 0xFF;
    settings.hardwareFlow = flowControl == 1;
    if (!applyLineSettings(handle, settings)) return false;
    if (!lowerModemLines(handle, settings.hardwareFlow)) return false;
    readIntervalTimeoutMs = readIntervalTimeoutFor(baudRate);
    return true;
}

void SerialPort::close() {
    if (handle >= 0) {
        ::ioctl(handle, TIOCNXCL);
        ::close(handle);  // also releases the flock
        handle = -1;
    }
    needsConfig = 1;
    haveErrorCounts_ = false;
}

bool SerialPort::writeAll(const unsigned char* bytes, std::size_t count, std::stop_token stop) {
    if (handle < 0) return false;
    std::size_t written = 0;
    std::uint32_t lastProgress = tickCount();
    while (written < count) {
        if (stop.stop_requested()) return false;
        ssize_t n = ::write(handle, bytes + written, count - written);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            lastProgress = tickCount();
            if (written == count) return true;
        } else if (tickCount() - lastProgress > static_cast<std::uint32_t>(timeoutMs)) {
            return false;  // the driver takes nothing and reports nothing
        }
        pause(kWritePauseMs);
    }
    return true;
}

bool SerialPort::transact(const FrameBuffer& request, FrameBuffer& reply, std::stop_token stop) {
    auto fail = [&reply](int status) {
        reply.status = status;
        return false;
    };
    if (!writeAll(request.buf, request.len, stop)) return fail(STATUS_BAD_REPLY);

    for (;;) {
        // One wait cycle: poll the bytes waiting until some arrive or the line stays silent.
        std::uint32_t start = tickCount();
        int waiting = 0;
        for (;;) {
            if (stop.stop_requested() || lineHungUp(handle)) return fail(STATUS_BAD_REPLY);
            if (::ioctl(handle, FIONREAD, &waiting) != 0) return fail(STATUS_BAD_REPLY);
            std::uint64_t errors = 0;
            if (haveErrorCounts_ && readLineErrorCount(handle, errors) &&
                errors != lastErrorCount_) {
                lastErrorCount_ = errors;
                ::tcflush(handle, TCIFLUSH);  // the count taken above is still used
            }
            if (waiting == 0) pause(kPollPauseMs);
            std::uint32_t now = tickCount();
            // The 32-bit counter wrapped: the wait starts afresh. A second reading could lie a
            // millisecond past `now`, and `now - start` would then wrap into a false time-out.
            if (now < start) start = now;
            if (now - start > static_cast<std::uint32_t>(timeoutMs)) break;
            if (waiting != 0) break;
        }
        if (waiting <= 0) return fail(STATUS_TIMEOUT);

        std::size_t remaining = static_cast<std::size_t>(waiting);
        while (remaining > 0) {
            unsigned char scratch[kReadChunk] = {};
            ssize_t n = ::read(handle, scratch, std::min(remaining, kReadChunk));
            if (n <= 0) return fail(STATUS_BAD_REPLY);
            std::size_t got = static_cast<std::size_t>(n);
            if (reply.len + got > FrameBuffer::kCapacity) return fail(STATUS_BAD_REPLY);
            std::memcpy(reply.buf + reply.len, scratch, got);
            reply.len += static_cast<std::uint32_t>(got);
            if (reply.isComplete()) {
                reply.status = STATUS_SUCCESS;
                return true;
            }
            remaining -= std::min(remaining, got);
        }
    }
}

}  // namespace scan
