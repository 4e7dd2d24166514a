#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "line/byte_line.h"
#include "line/tcp_socket.h"

namespace line {

/// What a network line needs besides its address.
struct NetworkOptions {
    /// The whole connect, every resolved address included.
    int connectTimeoutMs = 3000;
    /// How long an RFC 2217 gateway may take to answer a negotiation.
    int negotiationTimeoutMs = 1000;
    /// Where a line says what the user should know but that does not stop it (a gateway that
    /// refuses the COM port option). Empty: standard error.
    std::function<void(const std::string&)> warn;
};

/// A raw TCP connection to a gateway that passes the serial bytes through unchanged. It
/// carries no line settings: the gateway's serial side keeps its own. A connection that the
/// gateway closes reads out what it sent, then fails with HungUp.
class TcpLine : public ByteLine {
  public:
    /// `name` is the address as the user gave it ("tcp://10.0.0.5:10001"), for messages.
    TcpLine(TcpEndpoint endpoint, std::string name, NetworkOptions options);
    ~TcpLine() override;

    bool open() override;
    /// Accepts any settings: a raw gateway has no way to take them.
    bool configure(const LineSettings& settings) override;
    bool write(const unsigned char* bytes, std::size_t count, std::size_t& written) override;
    bool bytesWaiting(std::size_t& count) override;
    Readiness waitReadable(int timeoutMs) override;
    bool read(unsigned char* bytes, std::size_t capacity, std::size_t& got) override;
    /// Input: drops what has arrived. Output: a TCP connection cannot take back what it sent.
    bool purge(PurgeQueue which) override;
    void close() override;
    bool isOpen() const override { return socket_.isOpen(); }
    bool takeLineErrors() override { return false; }
    std::string description() const override { return name_; }

  protected:
    /// Turns received bytes into data (appended to `data()`) and anything else they carry.
    virtual void takeIn(const unsigned char* bytes, std::size_t count);
    /// Encodes data bytes for the wire into `out`.
    virtual void encodeOut(const unsigned char* bytes, std::size_t count,
                           std::vector<unsigned char>& out);
    /// Receives everything that has arrived (through `takeIn`) and sends what is queued.
    bool pump();
    /// Queues bytes for the wire as they stand and tries to send them.
    bool sendRaw(const std::vector<unsigned char>& bytes);
    void warn(const std::string& message) const;
    std::vector<unsigned char>& data() { return in_; }

    TcpEndpoint endpoint_;
    std::string name_;
    NetworkOptions options_;
    TcpSocket socket_;

  private:
    bool flushOut();

    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    bool peerClosed_ = false;
};

}  // namespace line
