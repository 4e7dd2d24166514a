/*
 * Puts a simulated meter bus behind a listening TCP socket. The caller's thread resolves, binds
 * and listens, so those errors come back from the start call. A worker thread then takes one
 * connection after another and hands what it receives to a responder, which answers through a
 * write callback. In RFC 2217 mode a gateway made per connection first separates negotiation from
 * meter data and supplies the rate and the parity verdict.
 */
#include "sim/tcp_meter.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "sim/com_port_server.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// A stop request does not wake poll(), so this bounds how long an idle worker takes to notice one.
constexpr int kServePollMs = 20;
constexpr int kBacklog = 8;

}  // namespace

TcpMeter::~TcpMeter() { stop(); }

bool TcpMeter::start(const MeterConfig& config, const std::string& host, int port, bool rfc2217,
                     std::string& error) {
    // Holds until stop() has cleared both, after which the meter can be started again.
    if (listener_ >= 0 || thread_.joinable()) {
        error = "the meter is already running";
        return false;
    }
    // Built before a socket exists, so a bad configuration returns with nothing to close.
    std::unique_ptr<MeterBus> bus = makeMeterBus(config, error);
    if (!bus) return false;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
        error = "cannot listen on " + host + ": " + ::gai_strerror(code);
        return false;
    }
    int listener = -1;
    int code = 0;
    bool ipv6 = false;
    for (addrinfo* address = found; address != nullptr && listener < 0;
         address = address->ai_next) {
        listener =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (listener < 0) {
            code = errno;
            continue;
        }
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(listener, address->ai_addr, address->ai_addrlen) != 0 ||
            ::listen(listener, kBacklog) != 0) {
            // Saved before close(), which may change errno.
            code = errno;
            ::close(listener);
            listener = -1;
            continue;
        }
        ipv6 = address->ai_family == AF_INET6;
    }
    ::freeaddrinfo(found);
    if (listener < 0) {
        error = "cannot listen on " + host + " port " + service + ": " + std::strerror(code);
        return false;
    }
    // Port 0 lets the kernel choose, so the real port is read back from the socket.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // Brackets keep an IPv6 address apart from the port: ::1 and 40123 give [::1]:40123.
    const bool literal6 = host.find(':') != std::string::npos;
    url_ = std::string(rfc2217 ? "rfc2217://" : "tcp://") + (literal6 ? "[" + host + "]" : host) +
           ":" + std::to_string(port_);
    // serve() reads these without a lock, so they are set before its thread starts.
    config_ = config;
    rfc2217_ = rfc2217;
    listener_ = listener;
    negotiatedBaudRate_ = config.baudRate;
    responder_ = std::make_unique<MeterResponder>(config, std::move(bus));
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    return true;
}

void TcpMeter::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    // Closed after the join, because the worker may still be polling this descriptor until then.
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

void TcpMeter::serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, kServePollMs) <= 0) continue;
        // Non-blocking, so a recv() after a false wake-up returns EAGAIN and the loop gets back to
        // its stop check.
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) continue;
        ++clientsAccepted_;
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        serveClient(client, stop);
        ::close(client);
    }
}

void TcpMeter::serveClient(int client, std::stop_token& stop) {
    ComPortServer gateway(config_.baudRate, config_.parity);
    // Meter bytes are encoded in RFC 2217 mode because Telnet reserves the byte 0xFF; the
    // gateway's own negotiation replies bypass this.
    auto write = [this, client, &stop](const unsigned char* bytes, std::size_t count) {
        if (!rfc2217_) return writeFully(client, bytes, count, stop, true);
        std::vector<unsigned char> encoded;
        ComPortServer::encode(bytes, count, encoded);
        return writeFully(client, encoded.data(), encoded.size(), stop, true);
    };
    std::vector<unsigned char> data, reply;
    while (!stop.stop_requested()) {
        pollfd entry{client, POLLIN, 0};
        if (::poll(&entry, 1, kServePollMs) <= 0) continue;
        unsigned char bytes[512];
        ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
        if (n == 0) return;  // the client has left
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return;
        }
        // Taken before any decoding, so that time spent there does not shift the arrival the
        // responder is given.
        const auto arrived = Clock::now();
        const unsigned char* heard = bytes;
        std::size_t count = static_cast<std::size_t>(n);
        bool muted = false;
        // A raw gateway's serial side runs at the meters' configured rate, whatever the client.
        int rate = config_.baudRate;
        if (rfc2217_) {
            data.clear();
            reply.clear();
            gateway.receive(bytes, count, data, reply);
            if (!reply.empty() && !writeFully(client, reply.data(), reply.size(), stop, true))
                return;
            negotiatedBaudRate_ = gateway.baudRate();
            rate = gateway.baudRate();
            muted = !gateway.parityMatches();
            heard = data.data();
            count = data.size();
            // A chunk of pure negotiation leaves nothing for the meters to hear.
            if (count == 0) continue;
        }
        auto outcome = responder_->answer(heard, count, arrived, rate, muted, write, stop);
        if (outcome != MeterResponder::Outcome::Go) return;  // a hang-up closes the connection
    }
}

}  // namespace sim
