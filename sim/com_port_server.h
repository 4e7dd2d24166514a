#pragma once

#include <cstddef>
#include <vector>

#include "line/telnet_codec.h"

namespace sim {

/// The gateway side of RFC 2217, as a simulated Ethernet converter speaks it: agrees to the
/// COM port option and binary transmission, refuses every other option, answers each COM port
/// command and keeps the rate and parity that the client set.
class ComPortServer {
  public:
    /// The line it starts with, and the parity the client must set for the meters to hear
    /// it. `parity` 0 none, 1 odd, 2 even.
    ComPortServer(int baudRate, int parity);

    /// Takes received bytes (cut anywhere); appends the data bytes to `data` and what goes
    /// back to the client (negotiation, answers) to `reply`.
    void receive(const unsigned char* bytes, std::size_t count, std::vector<unsigned char>& data,
                 std::vector<unsigned char>& reply);
    /// Appends data bytes for the wire, 0xFF doubled.
    static void encode(const unsigned char* bytes, std::size_t count,
                       std::vector<unsigned char>& out);

    /// True while the line's parity is the meters' own; their rates are their own affair.
    bool parityMatches() const { return parity_ == ownParity_; }
    int baudRate() const { return baudRate_; }
    int parity() const { return parity_; }

  private:
    void handle(const line::telnet::Event& event, std::vector<unsigned char>& reply);

    int ownParity_;
    int baudRate_, parity_;
    int dataSize_ = 8;
    int stopSize_ = 1;
    line::telnet::Decoder decoder_;
};

}  // namespace sim
