#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

using Bytes = std::vector<unsigned char>;

/// One client of a `HostileGateway`, as its script sees it. Every call returns within its own
/// time and reports false once the client has gone or the gateway is going away, so a script
/// written as "while (peer.send(...))" ends by itself. What the client sends is taken in
/// whenever the peer waits, so the client never blocks on a full socket.
class GatewayPeer {
  public:
    GatewayPeer(int socket, std::stop_token stop, std::atomic<std::size_t>& received);

    /// Sends all of `bytes`, waiting for room in short steps.
    bool send(const Bytes& bytes);
    /// Waits until the client has sent `count` bytes in all (since the connection began),
    /// for at most `ms`. False when they did not come.
    bool awaitReceived(std::size_t count, int ms);
    /// Pauses `ms`, taking in what the client sends meanwhile.
    bool pause(int ms);
    /// Closes the connection at once.
    void hangUp();
    /// What the client has sent so far.
    Bytes received() const;

  private:
    /// Waits up to `ms` for the socket to be writable (or only readable when `forWrite` is
    /// false), taking in what arrives. False once the client or the gateway has gone.
    bool wait(int ms, bool forWrite);

    int socket_;
    std::stop_token stop_;
    std::atomic<std::size_t>& total_;
    mutable std::mutex mutex_;
    Bytes received_;
    bool gone_ = false;
};

/// A gateway on 127.0.0.1 that plays `script` against each client that connects, one at a
/// time, for as long as it lives. The script runs on the gateway's thread; the connection is
/// closed when it returns.
class HostileGateway {
  public:
    using Script = std::function<void(GatewayPeer&)>;

    explicit HostileGateway(Script script);
    ~HostileGateway();
    HostileGateway(const HostileGateway&) = delete;
    HostileGateway& operator=(const HostileGateway&) = delete;

    int port() const { return port_; }
    /// "tcp://127.0.0.1:PORT" or with another scheme ("rfc2217").
    std::string url(const std::string& scheme = "tcp") const;
    /// Bytes received from every client so far.
    std::size_t bytesReceived() const { return received_; }
    /// Clients accepted so far.
    int clients() const { return clients_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<std::size_t> received_ = 0;
    std::atomic<int> clients_ = 0;
    std::jthread thread_;
};

/// Sends `pattern` over and over for as long as the client takes it, for at most `forMs`, then
/// stays silent until the client goes (so a client that cannot end a flood still ends a test).
HostileGateway::Script floodScript(Bytes pattern, int forMs = 5000);

/// Waits until the client has sent `before` bytes (its requests), sends `first`, then one
/// `byte` every `everyMs` for at most `forMs`, then stays silent until the client goes.
HostileGateway::Script dripScript(std::size_t before, Bytes first, unsigned char byte, int everyMs,
                                  int forMs = 5000);

/// Answers every request (whatever the client sent since the last answer, after a short
/// pause for the rest of it) with `reply`.
HostileGateway::Script answerEveryRequestScript(Bytes reply);

/// What an RFC 2217 gateway answers to the client's offer: DO COM-PORT, DO and WILL BINARY,
/// DO and WILL SUPPRESS-GO-AHEAD.
Bytes comPortAgreement();

/// Agrees to the offer, then repeats WILL BINARY every 20 ms for as long as the client stays:
/// too slow a storm to pass any count in a connect time-out, never quiet long enough to settle.
HostileGateway::Script repeatSlowlyScript();

/// The Telnet commands a gateway that negotiates without end sends, over and over: WILL and
/// DO of an option Duvaro does not take, and WILL BINARY and DO BINARY again.
Bytes negotiationStorm();

}  // namespace test_support
