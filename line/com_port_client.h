#pragma once

#include <cstddef>
#include <vector>

#include "line/telnet_codec.h"

namespace line {

/// The client side of the RFC 2217 COM port option without any I/O: turns received bytes
/// into data and the gateway's answers, and builds what goes out. Kept apart from the socket
/// so the receive path can be tested and fuzzed on bytes alone.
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

  private:
    void handle(const telnet::Event& event, std::vector<unsigned char>& reply);

    telnet::Decoder decoder_;
    std::vector<telnet::Event> events_;
    Agreement comPort_ = Agreement::Asked;
    bool weBinary_ = false;
    std::vector<std::vector<unsigned char>> answers_;
    std::vector<bool> answered_;
    bool lineErrors_ = false;
};

}  // namespace line
