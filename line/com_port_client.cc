/*
 * Runs the Telnet and COM port option dialogue purely on byte buffers. Received bytes go through
 * the decoder, which separates line data from events; the events then update the option states,
 * append any replies, or store the gateway's answers to commands. The caller sends what offer,
 * command and encodeData append, as well as the replies from receive, and polls the agreement and
 * the answers to see how far things have come. offer should come before the gateway's first bytes
 * are handled, since it marks which incoming requests are answers.
 */
#include "line/com_port_client.h"

namespace line {
namespace {

namespace tn = telnet;

// The gateway's codes are the client's plus this: its answer to kSetBaudRate (1) arrives as 101.
constexpr unsigned char kServerOffset = 100;
// NOTIFY-LINESTATE bits: overrun, parity error, framing error, break.
constexpr unsigned char kLineStateErrors = 0x02 | 0x04 | 0x08 | 0x10;

}  // namespace

// Both tables are indexed directly by command code, so they need 13 entries for the highest code,
// kPurgeData (12).
ComPortClient::ComPortClient() : answers_(kCommandCount), answered_(kCommandCount, false) {}

void ComPortClient::offer(std::vector<unsigned char>& out) {
    // WantYes records that an offer is out. The gateway's DO or WILL is then taken as the answer;
    // from No it would count as a new request and draw another reply.
    for (unsigned char option : {tn::kOptionComPort, tn::kOptionBinary, tn::kOptionSuppressGoAhead})
        us_.state[option] = OptionState::WantYes;
    // The COM port option is missing here because only the client's side performs it; a WILL for
    // it from the gateway is refused.
    for (unsigned char option : {tn::kOptionBinary, tn::kOptionSuppressGoAhead})
        him_.state[option] = OptionState::WantYes;
    tn::encodeNegotiation(tn::kWill, tn::kOptionComPort, out);
    tn::encodeNegotiation(tn::kWill, tn::kOptionBinary, out);
    tn::encodeNegotiation(tn::kDo, tn::kOptionBinary, out);
    tn::encodeNegotiation(tn::kWill, tn::kOptionSuppressGoAhead, out);
    tn::encodeNegotiation(tn::kDo, tn::kOptionSuppressGoAhead, out);
}

void ComPortClient::receive(const unsigned char* bytes, std::size_t count,
                            std::vector<unsigned char>& data, std::vector<unsigned char>& reply) {
    // The event list is a member so that its storage is reused between calls. All bytes are
    // decoded before the first event is handled.
    events_.clear();
    decoder_.feed(bytes, count, data, events_);
    for (const tn::Event& event : events_) handle(event, reply);
}

void ComPortClient::encodeData(const unsigned char* bytes, std::size_t count,
                               std::vector<unsigned char>& out) const {
    tn::encodeData(bytes, count, weBinary_, out);
}

// Clears only the answered flag; the previous value stays in answers_ until a new one replaces it,
// so check answered() before reading answer().
void ComPortClient::command(Command code, const std::vector<unsigned char>& value,
                            std::vector<unsigned char>& out) {
    std::vector<unsigned char> payload;
    payload.reserve(1 + value.size());
    payload.push_back(code);
    for (unsigned char b : value) payload.push_back(b);
    tn::encodeSubnegotiation(tn::kOptionComPort, payload, out);
    answered_[code] = false;
}

// Reading clears the flag, so each report covers the time since the previous call.
bool ComPortClient::takeLineErrors() {
    const bool seen = lineErrors_;
    lineErrors_ = false;
    return seen;
}

void ComPortClient::settle(bool ours, unsigned char option, bool enabled) {
    if (!ours) return;  // binary reception the decoder switches itself, where it stands
    // Follows later changes too: a gateway that agreed and then sends DONT turns Agreed into
    // Refused.
    if (option == tn::kOptionComPort) comPort_ = enabled ? Agreement::Agreed : Agreement::Refused;
    if (option == tn::kOptionBinary) weBinary_ = enabled;
}

// Answers only when a request changes the state or is refused for the first time. Replying to
// anything else could set off an endless exchange of confirmations, so such requests are just
// counted.
void ComPortClient::negotiate(Side& side, bool ours, bool enable, unsigned char option,
                              std::vector<unsigned char>& reply) {
    // We take the COM port option, binary transmission and suppressed go-ahead on our side,
    // binary and suppressed go-ahead on the gateway's; everything else is refused.
    const bool wanted = option == tn::kOptionBinary || option == tn::kOptionSuppressGoAhead ||
                        (ours && option == tn::kOptionComPort);
    // On our side we answer DO and DONT with WILL or WONT; on the gateway's side we answer WILL
    // and WONT with DO or DONT.
    const unsigned char agree = ours ? tn::kWill : tn::kDo;
    const unsigned char refuse = ours ? tn::kWont : tn::kDont;
    OptionState& state = side.state[option];
    if (enable) {
        switch (state) {
            case OptionState::No:
                if (wanted) {
                    state = OptionState::Yes;
                    tn::encodeNegotiation(agree, option, reply);
                    settle(ours, option, true);
                } else if (!side.refused[option]) {
                    // Remembered per side and option, as the state stays No after a refusal: a
                    // first DO for an unwanted option gets WONT, a second only raises the count.
                    side.refused[option] = true;
                    tn::encodeNegotiation(refuse, option, reply);
                } else {
                    ++repeatedRequests_;
                }
                break;
            case OptionState::Yes:
                ++repeatedRequests_;
                break;
            case OptionState::WantNo:  // never asked for; RFC 1143 takes it as "no"
                state = OptionState::No;
                break;
            // No reply here: our WILL or DO has already gone out, and this closes the exchange.
            case OptionState::WantYes:  // the answer to our offer
                state = OptionState::Yes;
                settle(ours, option, true);
                break;
        }
        return;
    }
    switch (state) {
        // Already off, so a DONT or WONT changes nothing and is not confirmed.
        case OptionState::No:
            ++repeatedRequests_;
            break;
        // Switching off an option in use has to be acknowledged, and it is accepted whether or not
        // we wanted the option.
        case OptionState::Yes:
            state = OptionState::No;
            tn::encodeNegotiation(refuse, option, reply);
            settle(ours, option, false);
            break;
        case OptionState::WantNo:
        case OptionState::WantYes:  // our offer refused
            state = OptionState::No;
            settle(ours, option, false);
            break;
    }
}

void ComPortClient::handle(const tn::Event& event, std::vector<unsigned char>& reply) {
    using Kind = tn::Event::Kind;
    switch (event.kind) {
        case Kind::Do:
        case Kind::Dont:
            // DO and DONT speak about what we perform, WILL and WONT about what the gateway
            // performs, hence the separate sides.
            negotiate(us_, true, event.kind == Kind::Do, event.option, reply);
            break;
        case Kind::Will:
        case Kind::Wont:
            negotiate(him_, false, event.kind == Kind::Will, event.option, reply);
            break;
        case Kind::Subnegotiation: {
            if (event.option != tn::kOptionComPort || event.payload.empty()) break;
            const unsigned char code = event.payload[0];
            // Only codes 100 to 112 pass. This keeps the index below within the 13 entries,
            // whatever the gateway sends.
            if (code < kServerOffset || code >= kServerOffset + kCommandCount) break;
            const unsigned char command = code - kServerOffset;
            std::vector<unsigned char> value(event.payload.begin() + 1, event.payload.end());
            // Line state notices are not kept as answers. The flag holds until takeLineErrors, so
            // a later notice without errors does not hide an earlier one: 0x04 sets it, 0x01 alone
            // leaves it as it was.
            if (command == kNotifyLineState) {
                if (!value.empty() && (value[0] & kLineStateErrors) != 0) lineErrors_ = true;
                break;
            }
            // The payload without its code byte; it may be empty, so callers have to check the
            // size of an answer before using it.
            answers_[command] = std::move(value);
            answered_[command] = true;
            break;
        }
    }
}

}  // namespace line
