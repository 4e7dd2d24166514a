/*
 * Runs a small TCP server on the loopback address that plays a scripted, badly behaved gateway to
 * the client under test. The thread of HostileGateway accepts one client at a time, wraps its
 * socket in a GatewayPeer and hands that to the script. The peer's send, awaitReceived and pause
 * all go through wait, which polls in short steps, stores what the client sends and notices when
 * the client or the gateway goes. The functions at the end build scripts from these calls, and the
 * byte sequences some of them send.
 */
#include "tests/support/hostile_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

/// The longest single wait, so a gateway that is going away ends its script soon.
constexpr int kStepMs = 20;

}  // namespace

// The socket is borrowed: the gateway's loop closes it after the script returns. The counter
// belongs to the gateway and adds up over all clients, while received_ starts empty for each
// connection.
GatewayPeer::GatewayPeer(int socket, std::stop_token stop, std::atomic<std::size_t>& received)
    : socket_(socket), stop_(std::move(stop)), total_(received) {}

bool GatewayPeer::wait(int ms, bool forWrite) {
    if (gone_ || stop_.stop_requested()) return false;
    pollfd entry{socket_, static_cast<short>(POLLIN | (forWrite ? POLLOUT : 0)), 0};
    // A time-out also returns true: the result says that the connection still stands, not that the
    // socket is ready, so callers check their own condition again.
    if (::poll(&entry, 1, ms) <= 0) return true;
    if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
        unsigned char bytes[4096];
        const ssize_t n = ::recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
        // Zero bytes means that the client closed its side. EAGAIN and EINTR only mean that
        // nothing was read this time.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            gone_ = true;
            return false;
        }
        if (n > 0) {
            std::lock_guard lock(mutex_);
            received_.insert(received_.end(), bytes, bytes + n);
            total_ += static_cast<std::size_t>(n);
        }
    }
    return true;
}

bool GatewayPeer::send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!wait(kStepMs, true)) return false;
        // Takes only what fits now, and the loop sends the rest. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE that would end the test program.
        const ssize_t n =
            ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            gone_ = true;
            return false;
        }
    }
    return true;
}

bool GatewayPeer::awaitReceived(std::size_t count, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            // Looked at before the clock, so bytes that have already come count even when ms is 0.
            std::lock_guard lock(mutex_);
            if (received_.size() >= count) return true;
        }
        if (Clock::now() >= end || !wait(kStepMs, false)) return false;
    }
}

bool GatewayPeer::pause(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // wait returns early when data arrives, so the clock decides. With a silent client the steps
    // are whole: a pause of 50 ms takes about 60.
    while (Clock::now() < end)
        if (!wait(kStepMs, false)) return false;
    return !gone_ && !stop_.stop_requested();
}

// Leaves the descriptor open for the gateway's loop to close, so its number cannot be reused while
// the script still runs.
void GatewayPeer::hangUp() {
    ::shutdown(socket_, SHUT_RDWR);
    gone_ = true;
}

Bytes GatewayPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

HostileGateway::HostileGateway(Script script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back below. This
    // is done before the thread starts, so port() is valid once the constructor returns.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::jthread([this, script = std::move(script)](std::stop_token stop) {
        while (!stop.stop_requested()) {
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, kStepMs) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++clients_;
            {
                GatewayPeer peer(client, stop, received_);
                script(peer);
            }
            ::close(client);
        }
    });
}

HostileGateway::~HostileGateway() {
    thread_.request_stop();
    // The thread polls listener_, so it must have ended before the descriptor is closed; the
    // jthread's own destructor would join only after this body.
    thread_.join();
    ::close(listener_);
}

std::string HostileGateway::url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
}

namespace {

/// Keeps the connection, silent, until the client goes.
void staySilent(GatewayPeer& peer) {
    while (peer.pause(kStepMs)) {
    }
}

}  // namespace

HostileGateway::Script floodScript(Bytes pattern, int forMs) {
    return [pattern = std::move(pattern), forMs](GatewayPeer& peer) {
        // Holds whole copies of the pattern, so no command is cut between blocks: 12 bytes need
        // 5462 copies, 65544 bytes in all.
        Bytes block;
        while (block.size() < 64 * 1024) block.insert(block.end(), pattern.begin(), pattern.end());
        const auto end = Clock::now() + std::chrono::milliseconds(forMs);
        while (Clock::now() < end)
            if (!peer.send(block)) return;
        staySilent(peer);
    };
}

HostileGateway::Script dripScript(std::size_t before, Bytes first, unsigned char byte, int everyMs,
                                  int forMs) {
    return [=](GatewayPeer& peer) {
        if (!peer.awaitReceived(before, 10000) || !peer.send(first)) return;
        const auto end = Clock::now() + std::chrono::milliseconds(forMs);
        // The pause comes before the byte, so the first drip is set apart from `first`. With
        // everyMs 100 and forMs 5000 about 50 bytes go out.
        while (Clock::now() < end)
            if (!peer.pause(everyMs) || !peer.send({byte})) return;
        staySilent(peer);
    };
}

HostileGateway::Script answerEveryRequestScript(Bytes reply) {
    return [reply = std::move(reply)](GatewayPeer& peer) {
        for (std::size_t seen = 0;;) {
            if (!peer.awaitReceived(seen + 1, 60000) || !peer.pause(2)) return;
            // Taken before the reply is sent, so bytes that arrive during the sending count as the
            // next request. After a first request of 5 bytes, the loop waits for the sixth.
            seen = peer.received().size();
            if (!peer.send(reply)) return;
        }
    };
}

namespace {

constexpr unsigned char kIac = 255, kWill = 251, kDo = 253;
constexpr unsigned char kBinary = 0, kEcho = 1, kGoAhead = 3, kComPort = 44;
/// The client's offer: five requests of three bytes.
constexpr std::size_t kOfferBytes = 15;

}  // namespace

Bytes negotiationStorm() {
    return {kIac, kWill, kEcho, kIac, kDo, kEcho, kIac, kWill, kBinary, kIac, kDo, kBinary};
}

Bytes comPortAgreement() {
    return {kIac,    kDo,  kComPort, kIac,     kDo,  kBinary, kIac,    kWill,
            kBinary, kIac, kDo,      kGoAhead, kIac, kWill,   kGoAhead};
}

HostileGateway::Script repeatSlowlyScript() {
    return [](GatewayPeer& peer) {
        // The first repeat comes with the agreement, or a client that reads the agreement
        // alone would find the gateway settled before it began; and the repeats come far more
        // often than the client's quiet time, so that a loaded machine's delays do not open a
        // gap as long.
        Bytes first = comPortAgreement();
        const Bytes repeat = {kIac, kWill, kBinary};
        first.insert(first.end(), repeat.begin(), repeat.end());
        // Waits for the whole offer of 15 bytes, then hands the agreement and the first repeat, 18
        // bytes, to a single send.
        if (!peer.awaitReceived(kOfferBytes, 5000) || !peer.send(first)) return;
        while (peer.pause(20) && peer.send(repeat)) {
        }
    };
}

}  // namespace test_support
