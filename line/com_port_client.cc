/*
 * Turns the gateway's bytes into line data and per-command answers, and builds the negotiation and
 * commands that go back. Received bytes pass through the decoder first, and the events it yields
 * then update the agreement flags and the answer slots. Building a command clears its slot, so a
 * slot marked as answered holds something decoded after that command was built.
 */
#include "line/com_port_client.h"

namespace line {
namespace {

namespace tn = telnet;

constexpr unsigned char kServerOffset = 100;
// NOTIFY-LINESTATE bits: overrun, parity error, framing error, break.
constexpr unsigned char kLineStateErrors = 0x02 | 0x04 | 0x08 | 0x10;

}  // namespace

// Slots are indexed by the command code itself, so the count is one more than the highest code,
// 12.
ComPortClient::ComPortClient() : answers_(kCommandCount), answered_(kCommandCount, false) {}

void ComPortClient::offer(std::vector<unsigned char>& out) {
    tn::encodeNegotiation(tn::kWill, tn::kOptionComPort, out);
    tn::encodeNegotiation(tn::kWill, tn::kOptionBinary, out);
    tn::encodeNegotiation(tn::kDo, tn::kOptionBinary, out);
    tn::encodeNegotiation(tn::kWill, tn::kOptionSuppressGoAhead, out);
    tn::encodeNegotiation(tn::kDo, tn::kOptionSuppressGoAhead, out);
}

void ComPortClient::receive(const unsigned char* bytes, std::size_t count,
                            std::vector<unsigned char>& data, std::vector<unsigned char>& reply) {
    // Cleared first so that events of an earlier call cannot be handled a second time.
    events_.clear();
    decoder_.feed(bytes, count, data, events_);
    for (const tn::Event& event : events_) handle(event, reply);
}

void ComPortClient::encodeData(const unsigned char* bytes, std::size_t count,
                               std::vector<unsigned char>& out) const {
    tn::encodeData(bytes, count, weBinary_, out);
}

void ComPortClient::command(Command code, const std::vector<unsigned char>& value,
                            std::vector<unsigned char>& out) {
    std::vector<unsigned char> payload;
    payload.reserve(1 + value.size());
    payload.push_back(code);
    for (unsigned char b : value) payload.push_back(b);
    tn::encodeSubnegotiation(tn::kOptionComPort, payload, out);
    // Only the flag is cleared: the old value stays in answers_ until a new one replaces it, so
    // callers check answered() before they use answer().
    answered_[code] = false;
}

bool ComPortClient::takeLineErrors() {
    const bool seen = lineErrors_;
    lineErrors_ = false;
    return seen;
}

void ComPortClient::handle(const tn::Event& event, std::vector<unsigned char>& reply) {
    using Kind = tn::Event::Kind;
    // Agreement to what we offered needs no answer; anything else the gateway offers or asks
    // for is declined, which ends that option's negotiation.
    switch (event.kind) {
        case Kind::Do:
            if (event.option == tn::kOptionComPort)
                comPort_ = Agreement::Agreed;
            else if (event.option == tn::kOptionBinary)
                weBinary_ = true;
            else if (event.option != tn::kOptionSuppressGoAhead)
                tn::encodeNegotiation(tn::kWont, event.option, reply);
            break;
        case Kind::Dont:
            // A DONT can also withdraw an earlier agreement, so either flag may go back after it
            // was set.
            if (event.option == tn::kOptionComPort) comPort_ = Agreement::Refused;
            if (event.option == tn::kOptionBinary) weBinary_ = false;
            break;
        case Kind::Will:
            // Binary reception the decoder switches itself; we asked for it.
            if (event.option != tn::kOptionBinary && event.option != tn::kOptionSuppressGoAhead)
                tn::encodeNegotiation(tn::kDont, event.option, reply);
            break;
        case Kind::Wont:
            break;
        case Kind::Subnegotiation: {
            if (event.option != tn::kOptionComPort || event.payload.empty()) break;
            const unsigned char code = event.payload[0];
            // Codes 100 to 112 map to slots 0 to 12, and anything else would index outside the
            // vectors. Code 101, for example, lands in slot 1, kSetBaudRate.
            if (code < kServerOffset || code >= kServerOffset + kCommandCount) break;
            const unsigned char command = code - kServerOffset;
            std::vector<unsigned char> value(event.payload.begin() + 1, event.payload.end());
            // Line state reports set a flag that stays until takeLineErrors() and fill no answer
            // slot. A value of 0x12 meets the mask 0x1E and counts, while 0x01 does not.
            if (command == kNotifyLineState) {
                if (!value.empty() && (value[0] & kLineStateErrors) != 0) lineErrors_ = true;
                break;
            }
            answers_[command] = std::move(value);
            answered_[command] = true;
            break;
        }
    }
}

}  // namespace line
