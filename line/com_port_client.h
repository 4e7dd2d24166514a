#pragma once

#include <cstddef>
#include <vector>

#include "line/telnet_codec.h"

namespace line {

/// The client side of the RFC 2217 COM port option without any I/O: turns received bytes
/// into data and the gateway's answers, and builds what goes out. Kept apart from the socket
/// so the receive path can be tested and fuzzed on bytes alone.
///
/// Options are negotiated as RFC 1143 has it: a request that does not change an option's
/// state gets no answer, so a gateway that repeats WILL or DO cannot make the client talk
/// for ever; an option the client does not take is refused once, and repeated requests for
/// it are not answered again. Both kinds are counted (`repeatedRequests`), so a caller can
/// tell a negotiation that does not settle.
class ComPortClient {
  public:
    /// Client command codes; the gateway answers a command with its code + 100.
    enum Command : unsigned char {
        kSetBaudRate = 1,
        kSetDataSize = 2,
        kSetParity = 3,
        kSetStopSize = 4,
        kSetControl = 5,
        kNotifyLineState = 6,
        kPurgeData = 12,
    };
    static constexpr unsigned char kCommandCount = 13;

    enum class Agreement { Asked, Agreed, Refused };

    ComPortClient();

    /// Appends the opening offer: WILL COM-PORT-OPTION, binary transmission both ways and
    /// suppressed go-ahead.
    void offer(std::vector<unsigned char>& out);
    /// Takes received bytes (cut anywhere): data go to `data`, answers to options we do not
    /// use go to `reply`, the gateway's answers to our commands are kept.
    void receive(const unsigned char* bytes, std::size_t count, std::vector<unsigned char>& data,
                 std::vector<unsigned char>& reply);
    /// Appends data bytes for the wire: 0xFF doubled, CR as CR NUL until binary is agreed.
    void encodeData(const unsigned char* bytes, std::size_t count,
                    std::vector<unsigned char>& out) const;
    /// Appends a COM port command and forgets any earlier answer to it.
    void command(Command code, const std::vector<unsigned char>& value,
                 std::vector<unsigned char>& out);

    Agreement comPort() const { return comPort_; }
    /// Marks a gateway that never answered the offer as refusing.
    void giveUpAsking() {
        if (comPort_ == Agreement::Asked) comPort_ = Agreement::Refused;
    }
    bool answered(Command code) const { return answered_[code]; }
    /// The value of the gateway's last answer to `code` (empty before one).
    const std::vector<unsigned char>& answer(Command code) const { return answers_[code]; }
    /// True when NOTIFY-LINESTATE reported overrun, parity, framing error or break since the
    /// last call.
    bool takeLineErrors();
    /// The gateway's requests that got no answer because they changed nothing: repeats of
    /// an option's state, or of a request already refused.
    int repeatedRequests() const { return repeatedRequests_; }
    /// True while a sub-negotiation has begun and not ended.
    bool inSubnegotiation() const { return decoder_.inSubnegotiation(); }
    /// The bytes of the sub-negotiation still open (those past the kept ones counted too);
    /// 0 when none is.
    std::size_t subnegotiationBytes() const { return decoder_.subnegotiationBytes(); }

  private:
    /// An option's state on one side, as RFC 1143 keeps it (no queue: the client never
    /// changes its mind once it has asked).
    enum class OptionState : unsigned char { No, Yes, WantNo, WantYes };
    /// One side of every option: ours (WILL/WONT we send, DO/DONT we receive) or the
    /// gateway's.
    struct Side {
        OptionState state[256] = {};
        bool refused[256] = {};
    };

    void handle(const telnet::Event& event, std::vector<unsigned char>& reply);
    /// A DO (`enable`) or DONT for our side, a WILL or WONT for the gateway's side.
    void negotiate(Side& side, bool ours, bool enable, unsigned char option,
                   std::vector<unsigned char>& reply);
    /// Follows an option that changed state on our side (COM port, binary).
    void settle(bool ours, unsigned char option, bool enabled);

    telnet::Decoder decoder_;
    std::vector<telnet::Event> events_;
    Agreement comPort_ = Agreement::Asked;
    bool weBinary_ = false;
    Side us_;
    Side him_;
    int repeatedRequests_ = 0;
    std::vector<std::vector<unsigned char>> answers_;
    std::vector<bool> answered_;
    bool lineErrors_ = false;
};

}  // namespace line
