/*
 * Makes a TCP connection within one time limit and then moves bytes over it without blocking.
 * Connecting resolves the host and tries its addresses in turn until one answers, the time runs
 * out or a stop is requested. Afterwards send and receive report "nothing possible now" as success
 * with a count of zero, and only real failures fill in the caller's error. The peer's close comes
 * back from receive through a flag of its own, so the caller can finish with data it already
 * holds. Waiting on an open connection happens in waitReadable alone.
 */
#include "line/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace line {
namespace {

using Clock = std::chrono::steady_clock;

/// The longest wait between two looks at a stop request.
constexpr int kLongestWaitMs = 50;

// Codes not named here, a time-out or a missing route among them, count as unreachable.
LineFault faultOfConnectError(int code) {
    if (code == ECONNREFUSED) return LineFault::Refused;
    if (code == EACCES || code == EPERM) return LineFault::PermissionDenied;
    return LineFault::Unreachable;
}

/// Connects one resolved address, waiting until `deadline`. Returns the socket or -1 with
/// `code` set (ETIMEDOUT when the time ran out, ECANCELED on a stop).
int connectOne(const addrinfo& address, Clock::time_point deadline, std::stop_token stop,
               int& code) {
    // Non-blocking from the start, so that connect returns at once and the wait below can watch
    // both the deadline and the stop request.
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      address.ai_protocol);
    if (fd < 0) {
        code = errno;
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        // EINPROGRESS means the handshake is under way; any other code ends the attempt at this
        // address right away.
        if (errno != EINPROGRESS) {
            code = errno;
            ::close(fd);
            return -1;
        }
        for (;;) {
            // Rounded up, so 0.4 ms left becomes a wait of 1 ms; rounding down would give 0 and
            // end the attempt before the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || stop.stop_requested()) {
                // A stop takes precedence when the time has run out as well.
                code = stop.stop_requested() ? ECANCELED : ETIMEDOUT;
                ::close(fd);
                return -1;
            }
            pollfd entry{fd, POLLOUT, 0};
            // Waits in slices so that a stop is noticed soon: with 120 ms left the polls last up
            // to 50, 50 and about 20 ms.
            int n = ::poll(&entry, 1,
                           static_cast<int>(std::min<long long>(left.count(), kLongestWaitMs)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) continue;  // the deadline test above ends the wait
            // Poll reports the socket as ready when the attempt has ended either way; SO_ERROR
            // tells whether it succeeded.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error != 0) {
                code = error;
                ::close(fd);
                return -1;
            }
            break;
        }
    }
    // Requests are a few bytes each; they must not wait for more to fill a segment.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

TcpSocket::~TcpSocket() { close(); }

bool TcpSocket::connect(const TcpEndpoint& endpoint, int timeoutMs, const std::string& lineName,
                        LineError& error, std::stop_token stop) {
    // An earlier connection is dropped first, which also leaves fd_ at -1, as the address loop
    // below needs in order to start.
    close();
    name_ = lineName;
    // Taken before the name is resolved, so time spent on the lookup is missing from what the
    // addresses get.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.port);
    int resolved = ::getaddrinfo(endpoint.host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        error = {LineFault::NotFound, "cannot connect to " + lineName + ": cannot resolve " +
                                          endpoint.host + ": " + ::gai_strerror(resolved)};
        return false;
    }
    int code = ETIMEDOUT;
    // All addresses share the one deadline: if the first uses up the time, the later ones get none
    // of their own. A stop ends the loop instead of moving on to the next address. When every
    // attempt fails, code holds the reason of the last one tried.
    for (addrinfo* address = found; address != nullptr && fd_ < 0 && code != ECANCELED;
         address = address->ai_next)
        fd_ = connectOne(*address, deadline, stop, code);
    ::freeaddrinfo(found);
    if (fd_ >= 0) return true;
    if (code == ECANCELED) {
        error = {LineFault::Stopped, "stopped while connecting to " + lineName};
        return false;
    }
    std::string reason = code == ETIMEDOUT ? "no answer within " + std::to_string(timeoutMs) + " ms"
                                           : std::string(std::strerror(code));
    error = {faultOfConnectError(code), "cannot connect to " + lineName + ": " + reason};
    return false;
}

bool TcpSocket::send(const unsigned char* bytes, std::size_t count, std::size_t& sent,
                     LineError& error) {
    sent = 0;
    if (fd_ < 0) {
        error = {LineFault::NotOpen, name_ + " is not connected"};
        return false;
    }
    // Without MSG_NOSIGNAL, sending on a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process; with it the call fails with EPIPE.
    ssize_t n = ::send(fd_, bytes, count, MSG_NOSIGNAL);
    if (n >= 0) {
        sent = static_cast<std::size_t>(n);
        return true;
    }
    // A full send buffer is no failure: sent stays 0, and the caller keeps the bytes for another
    // try.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    const bool gone = errno == EPIPE || errno == ECONNRESET;
    error = {gone ? LineFault::HungUp : LineFault::Io,
             name_ + (gone ? " closed the connection" : ": " + std::string(std::strerror(errno)))};
    return false;
}

bool TcpSocket::receive(unsigned char* bytes, std::size_t capacity, std::size_t& got,
                        bool& peerClosed, LineError& error) {
    got = 0;
    peerClosed = false;
    if (fd_ < 0) {
        error = {LineFault::NotOpen, name_ + " is not connected"};
        return false;
    }
    ssize_t n = ::recv(fd_, bytes, capacity, 0);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return true;
    }
    if (n == 0) {
        // A receive of zero bytes also returns 0 when no room was offered, so only a non-zero
        // capacity makes it a sign of the peer's close.
        peerClosed = capacity > 0;
        return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    // A reset is passed on as a close, not an error, so the caller can still hand out what it
    // received earlier before reporting the hang-up.
    if (errno == ECONNRESET) {
        peerClosed = true;
        return true;
    }
    error = {LineFault::Io, name_ + ": " + std::strerror(errno)};
    return false;
}

// Gives 0 when the socket is closed or the query fails, so 0 alone does not prove that the
// connection is idle.
std::size_t TcpSocket::pending() const {
    int waiting = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<std::size_t>(waiting);
}

Readiness TcpSocket::waitReadable(int timeoutMs, LineError& error) {
    if (fd_ < 0) {
        error = {LineFault::NotOpen, name_ + " is not connected"};
        return Readiness::Failed;
    }
    pollfd entry{fd_, POLLIN, 0};
    int n = ::poll(&entry, 1, timeoutMs);
    if (n < 0) {
        // An interrupted wait looks like a time-out, so TimedOut can come before timeoutMs has
        // passed; a caller that needs the full time must check its own clock.
        if (errno == EINTR) return Readiness::TimedOut;
        error = {LineFault::Io, name_ + ": " + std::strerror(errno)};
        return Readiness::Failed;
    }
    // Poll also returns on a hang-up or socket error, which counts as readable here; the next
    // receive finds out which it is.
    return n == 0 ? Readiness::TimedOut : Readiness::Readable;
}

void TcpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor makes a second close harmless; the number may by then belong to
    // another open file.
    fd_ = -1;
}

}  // namespace line
