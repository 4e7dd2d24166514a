/*
 * Turns a received Telnet byte stream into plain data and events, and builds the byte sequences
 * for the other direction. The decoder is a state machine that handles one byte at a time and
 * keeps its position, the pending verb and the open sub-negotiation in members, so a call may end
 * inside a sequence and the next one resumes there. The encoders hold no state and only append to
 * the caller's vector.
 */
#include "line/telnet_codec.h"

namespace line::telnet {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kNul = 0x00;

}  // namespace

void Decoder::feed(const unsigned char* bytes, std::size_t count, std::vector<unsigned char>& data,
                   std::vector<Event>& events) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        switch (state_) {
            case State::Cr:
                // Left before the byte is looked at, so anything but NUL is handled as ordinary
                // input: 0D 00 41 yields 0D 41, while after 0D an FF still opens a command.
                state_ = State::Data;
                if (b == kNul) break;  // CR NUL is a lone CR
                [[fallthrough]];
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                } else {
                    data.push_back(b);
                    // The CR is already in the data, so nothing is held back when the input ends
                    // here; only a following NUL remains to be dropped.
                    if (b == kCr && !peerBinary_) state_ = State::Cr;
                }
                break;
            case State::Iac:
                if (b == kIac) {
                    data.push_back(kIac);
                    state_ = State::Data;
                } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == kSb) {
                    sub_.clear();
                    subBytes_ = 0;
                    subHasOption_ = false;
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;  // NOP, GA, AYT and the like carry nothing for us
                }
                break;
            case State::Verb: {
                Event::Kind kind = verb_ == kWill   ? Event::Kind::Will
                                   : verb_ == kWont ? Event::Kind::Wont
                                   : verb_ == kDo   ? Event::Kind::Do
                                                    : Event::Kind::Dont;
                // Binary reception changes at this very byte, not after the caller has seen
                // the event, so the result does not depend on where the stream was cut.
                if (b == kOptionBinary && kind == Event::Kind::Will) peerBinary_ = true;
                if (b == kOptionBinary && kind == Event::Kind::Wont) peerBinary_ = false;
                events.push_back(Event{kind, b, {}});
                state_ = State::Data;
                break;
            }
            case State::Sub:
                // The option byte counts too, and a doubled 0xFF counts once, since its second
                // byte arrives in SubIac.
                ++subBytes_;
                if (b == kIac) {
                    state_ = State::SubIac;
                } else if (!subHasOption_) {
                    subOption_ = b;
                    subHasOption_ = true;
                } else if (sub_.size() < kMaxSubnegotiation) {
                    sub_.push_back(b);
                }
                break;
            case State::SubIac:
                if (b == kIac) {
                    // A doubled 0xFF inside the sub-negotiation is one payload byte.
                    if (!subHasOption_) {
                        subOption_ = kIac;
                        subHasOption_ = true;
                    } else if (sub_.size() < kMaxSubnegotiation) {
                        sub_.push_back(kIac);
                    }
                    state_ = State::Sub;
                } else if (b == kSe) {
                    // IAC SB IAC SE names no option and gives no event; a payload cut at the limit
                    // is still reported.
                    if (subHasOption_)
                        events.push_back(Event{Event::Kind::Subnegotiation, subOption_, sub_});
                    sub_.clear();
                    state_ = State::Data;
                } else {
                    // A peer that breaks off a sub-negotiation with another command: drop
                    // what was gathered and read the command as if outside.
                    sub_.clear();
                    state_ = State::Iac;
                    // The loop's increment brings the same byte round again. At index 0, when the
                    // IAC ended the previous call, the unsigned index wraps and returns to 0.
                    --i;
                }
                break;
        }
    }
}

void encodeData(const unsigned char* bytes, std::size_t count, bool binary,
                std::vector<unsigned char>& out) {
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(bytes[i]);
        // Doubled in binary mode as well; without binary, 0D FF goes out as 0D 00 FF FF.
        if (bytes[i] == kIac) out.push_back(kIac);
        if (bytes[i] == kCr && !binary) out.push_back(kNul);
    }
}

void encodeNegotiation(unsigned char verb, unsigned char option, std::vector<unsigned char>& out) {
    // An option of 255 is not doubled, matching feed, which takes the byte after a verb as it is.
    out.insert(out.end(), {kIac, verb, option});
}

void encodeSubnegotiation(unsigned char option, const std::vector<unsigned char>& payload,
                          std::vector<unsigned char>& out) {
    out.insert(out.end(), {kIac, kSb});
    // Passed as binary because feed strips no NUL inside a sub-negotiation, so a CR in the payload
    // must go out alone.
    encodeData(&option, 1, true, out);
    encodeData(payload.data(), payload.size(), true, out);
    out.insert(out.end(), {kIac, kSe});
}

}  // namespace line::telnet
