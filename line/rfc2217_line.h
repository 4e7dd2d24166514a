#pragma once

#include <chrono>
#include <vector>

#include "line/com_port_client.h"
#include "line/tcp_line.h"

namespace line {

/// The COM port option of RFC 2217: a Telnet connection to a gateway that also carries the
/// line settings. Data go with 0xFF doubled both ways; binary transmission is asked for, so
/// CR passes unchanged. A gateway that refuses the COM port option is used as a raw line,
/// with a warning. One that leaves a modem-line command unanswered or refuses it (a gateway
/// in front of a pseudo-terminal has no modem lines) is used without it, with one warning.
/// Options are answered once (RFC 1143, see `ComPortClient`); a gateway whose negotiation has
/// not settled within the connect time-out (it keeps repeating requests, or leaves a
/// sub-negotiation open) fails the open. Data that arrive while it waits for the gateway's
/// answers are kept up to 1024 bytes; past that they are dropped, so that a noisy line cannot
/// hold the answers back.
class Rfc2217Line final : public TcpLine {
  public:
    Rfc2217Line(TcpEndpoint endpoint, std::string name, NetworkOptions options);

    /// Connects and negotiates the COM port option within the negotiation time-out; the
    /// whole negotiation must settle within the connect time-out. A failed open leaves the
    /// line closed.
    bool open() override;
    /// SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE, then flow control and DTR/RTS
    /// off through SET-CONTROL; waits for the gateway's answers. A setting the gateway
    /// answers with another value is reported as a warning; the line goes on.
    bool configure(const LineSettings& settings) override;
    /// Input also sends PURGE-DATA for the gateway's receive buffer.
    bool purge(PurgeQueue which) override;
    /// From the gateway's NOTIFY-LINESTATE: overrun, parity, framing error or break.
    bool takeLineErrors() override { return client_.takeLineErrors(); }

    /// True once the gateway has agreed to the COM port option.
    bool comPortAgreed() const { return client_.comPort() == ComPortClient::Agreement::Agreed; }
    /// Only with the COM port option; without it the gateway is a raw one.
    bool carriesSettings() const override { return comPortAgreed(); }

  protected:
    /// Fails once the gateway has repeated too many requests, or kept one sub-negotiation
    /// open too long, to be one whose negotiation will settle.
    bool takeIn(const unsigned char* bytes, std::size_t count) override;
    void encodeOut(const unsigned char* bytes, std::size_t count,
                   std::vector<unsigned char>& out) override;

  private:
    using Clock = std::chrono::steady_clock;

    bool sendCommand(ComPortClient::Command code, const std::vector<unsigned char>& value);
    /// Pumps until `done` or `timeoutMs` have passed; false on a line error or a stop.
    template <typename Done>
    bool waitFor(Done done, int timeoutMs);
    template <typename Done>
    bool waitUntil(Done done, Clock::time_point deadline);
    /// True once no repeated request has come for a while (counted from `quietSince`, which
    /// moves with every new one; `repeats` keeps the count seen) and no sub-negotiation is
    /// open.
    bool settled(Clock::time_point& quietSince, int& repeats) const;
    /// Closes the connection of an open that failed, keeping the reason; returns false.
    bool failOpen();
    /// Records that the negotiation does not settle; returns false.
    bool failUnsettled();

    ComPortClient client_;
    bool controlWarned_ = false;
};

}  // namespace line
