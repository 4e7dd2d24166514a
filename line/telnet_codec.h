#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Telnet framing that RFC 2217 rides on (RFC 854/855): data bytes with 0xFF doubled,
// option negotiation and sub-negotiations. Pure byte work, so it can be tested and fuzzed
// without a socket.

namespace line::telnet {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

constexpr unsigned char kOptionBinary = 0;
constexpr unsigned char kOptionSuppressGoAhead = 3;
constexpr unsigned char kOptionComPort = 44;

/// A sub-negotiation longer than this is cut: its bytes past the limit are dropped. The
/// COM port options carry at most a few bytes; the bound keeps a hostile peer from growing
/// memory.
constexpr std::size_t kMaxSubnegotiation = 256;

/// One thing the peer said besides data.
struct Event {
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation };
    Kind kind;
    unsigned char option;
    /// For a sub-negotiation: the bytes after the option, IAC doubling undone.
    std::vector<unsigned char> payload;
};

/// Splits a received byte stream into data and events. Sequences may be cut anywhere across
/// calls; the result does not depend on how the stream was cut.
class Decoder {
  public:
    /// Takes `count` received bytes, appends the data bytes to `data` and what the peer
    /// said to `events`.
    void feed(const unsigned char* bytes, std::size_t count, std::vector<unsigned char>& data,
              std::vector<Event>& events);
    /// Without binary transmission from the peer, CR NUL stands for a lone CR. The peer's
    /// WILL BINARY and WONT BINARY switch it where they stand in the stream.
    void setPeerBinary(bool binary) { peerBinary_ = binary; }
    /// True after IAC SB until its IAC SE.
    bool inSubnegotiation() const { return state_ == State::Sub || state_ == State::SubIac; }
    /// Bytes of the open sub-negotiation so far, those dropped past the limit included; 0
    /// outside one.
    std::size_t subnegotiationBytes() const { return inSubnegotiation() ? subBytes_ : 0; }

  private:
    enum class State { Data, Cr, Iac, Verb, Sub, SubIac };
    State state_ = State::Data;
    unsigned char verb_ = 0;
    bool peerBinary_ = false;
    bool subHasOption_ = false;
    unsigned char subOption_ = 0;
    std::vector<unsigned char> sub_;
    std::size_t subBytes_ = 0;
};

/// Appends `count` data bytes to `out` with every 0xFF doubled; without binary transmission
/// of our own, a CR goes out as CR NUL.
void encodeData(const unsigned char* bytes, std::size_t count, bool binary,
                std::vector<unsigned char>& out);

/// Appends IAC `verb` `option`.
void encodeNegotiation(unsigned char verb, unsigned char option, std::vector<unsigned char>& out);

/// Appends IAC SB `option` payload IAC SE, the payload with 0xFF doubled.
void encodeSubnegotiation(unsigned char option, const std::vector<unsigned char>& payload,
                          std::vector<unsigned char>& out);

}  // namespace line::telnet
