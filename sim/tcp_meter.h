#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "sim/meter_responder.h"
#include "sim/pty_meter.h"

namespace sim {

/// A wired M-Bus meter behind a simulated Ethernet gateway: listens on a TCP port and serves
/// one client at a time (the next is accepted once the last has left). Raw, the bytes pass
/// as they are and the gateway's serial side runs at `MeterConfig::baudRate`; with RFC 2217 the
/// gateway speaks the COM port option, its serial side runs at the client's rate, and a meter
/// answers only while that rate is its own and the parity the configured one.
/// The hang-up fault closes the client's connection in the middle of the reply.
class TcpMeter {
  public:
    TcpMeter() = default;
    /// Stops the meter.
    ~TcpMeter();
    TcpMeter(const TcpMeter&) = delete;
    TcpMeter& operator=(const TcpMeter&) = delete;

    /// Listens on `host` (a name or an address; an IPv6 one without brackets) and `port`
    /// (0 picks a free one) and serves on a thread of its own. False with a readable `error`
    /// for a bad configuration or an address it cannot listen on.
    bool start(const MeterConfig& config, const std::string& host, int port, bool rfc2217,
               std::string& error);
    /// The address a client uses: "tcp://127.0.0.1:40123" or "rfc2217://[::1]:40123".
    const std::string& url() const { return url_; }
    int port() const { return port_; }
    /// Data requests answered so far, over every client.
    int dataRequests() const { return responder_ ? responder_->dataRequests() : 0; }
    /// Clients that have connected so far.
    int clientsAccepted() const { return clientsAccepted_; }
    /// The rate the last RFC 2217 client set (the meter's own before any).
    int negotiatedBaudRate() const { return negotiatedBaudRate_; }
    /// Ends serving and closes the listening socket. Safe to call twice.
    void stop();

  private:
    void serve(std::stop_token stop);
    void serveClient(int client, std::stop_token& stop);

    MeterConfig config_;
    bool rfc2217_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::string url_;
    std::unique_ptr<MeterResponder> responder_;
    std::atomic<int> clientsAccepted_ = 0;
    std::atomic<int> negotiatedBaudRate_ = 0;
    std::jthread thread_;
};

}  // namespace sim
