#pragma once

#include <cstddef>
#include <stop_token>
#include <string>

#include "line/byte_line.h"

namespace line {

/// A host and port to connect to; `host` without the brackets of an IPv6 literal.
struct TcpEndpoint {
    std::string host;
    int port = 0;
};

/// A non-blocking TCP connection, the transport under the raw and RFC 2217 lines.
/// Not copyable; the destructor closes it.
class TcpSocket {
  public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    /// Resolves the host (IPv4 and IPv6) and tries its addresses in turn, all within
    /// `timeoutMs`. False with `error` naming the line (`lineName`) and the reason: NotFound for a
    /// name that does not resolve, Refused, Unreachable (also when the time is up), Stopped
    /// when `stop` is asked for meanwhile (seen within 50 ms).
    bool connect(const TcpEndpoint& endpoint, int timeoutMs, const std::string& lineName,
                 LineError& error, std::stop_token stop = {});
    /// Sends what the socket takes now; `sent` may be less than `count`, or 0.
    bool send(const unsigned char* bytes, std::size_t count, std::size_t& sent, LineError& error);
    /// Takes what has arrived, up to `capacity`; `got` 0 with `peerClosed` once the peer has
    /// closed and nothing is left.
    bool receive(unsigned char* bytes, std::size_t capacity, std::size_t& got, bool& peerClosed,
                 LineError& error);
    /// Bytes that a receive can take now.
    std::size_t pending() const;
    /// poll(2) for input; Failed on a socket error.
    Readiness waitReadable(int timeoutMs, LineError& error);
    void close();
    bool isOpen() const { return fd_ >= 0; }

  private:
    std::string name_;
    int fd_ = -1;
};

}  // namespace line
