#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "line/byte_line.h"
#include "line/tcp_socket.h"

namespace line {

/// What a network line needs besides its address.
struct NetworkOptions {
    /// The whole connect, every resolved address included.
    int connectTimeoutMs = 3000;
    /// How long an RFC 2217 gateway may take to answer a negotiation. The whole negotiation
    /// of an open must settle within the connect time-out.
    int negotiationTimeoutMs = 1000;
    /// Ends a connect or a negotiation early (seen within 50 ms): the open then fails with
    /// LineFault::Stopped.
    std::stop_token stop;
    /// Where a line says what the user should know but that does not stop it (a gateway that
    /// refuses the COM port option). Empty: standard error.
    std::function<void(const std::string&)> warn;
};

/// A raw TCP connection to a gateway that passes the serial bytes through unchanged. It
/// carries no line settings: the gateway's serial side keeps its own. A connection that the
/// gateway closes reads out what it sent, then fails with HungUp. However fast a gateway
/// sends, each call takes at most one receive chunk from the socket and none while a chunk's
/// worth waits to be read, so no call is kept busy and what waits stays small; what goes out
/// waits in a queue of at most 64 KiB, past which the line fails (a gateway that reads
/// nothing).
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
    bool carriesSettings() const override { return false; }

  protected:
    /// Turns received bytes into data (appended to `data()`) and anything else they carry.
    /// False, with the reason recorded, when they show the line cannot be used.
    virtual bool takeIn(const unsigned char* bytes, std::size_t count);
    /// Encodes data bytes for the wire into `out`.
    virtual void encodeOut(const unsigned char* bytes, std::size_t count,
                           std::vector<unsigned char>& out);
    /// Sends what is queued and receives one chunk of what has arrived (through `takeIn`),
    /// unless a chunk's worth of data already waits.
    bool pump();
    /// Queues bytes for the wire as they stand and tries to send them. False when the queue
    /// would pass its bound; the line then fails from the next call on.
    bool sendRaw(const std::vector<unsigned char>& bytes);
    void warn(const std::string& message) const;
    std::vector<unsigned char>& data() { return in_; }

    TcpEndpoint endpoint_;
    std::string name_;
    NetworkOptions options_;
    TcpSocket socket_;

  private:
    bool flushOut();
    /// One receive into `takeIn`; `got` tells whether anything came.
    bool receiveChunk(bool& got);
    bool failStuck();

    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    bool peerClosed_ = false;
    /// The peer took too little of what was sent: every later call fails.
    bool outputStuck_ = false;
};

}  // namespace line
