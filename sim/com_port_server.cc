#include "sim/com_port_server.h"

namespace sim {
namespace {

namespace tn = line::telnet;

constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kServerOffset = 100;

// RFC 2217 parity codes 1 none, 2 odd, 3 even against the meter's 0, 1, 2; mark and space
// (4, 5) become values no meter here uses.
int parityFromCode(unsigned char code) { return code - 1; }
unsigned char codeFromParity(int parity) { return static_cast<unsigned char>(parity + 1); }

}  // namespace

ComPortServer::ComPortServer(int baudRate, int parity)
    : ownParity_(parity), baudRate_(baudRate), parity_(parity) {
    decoder_.setPeerBinary(true);
}

void ComPortServer::receive(const unsigned char* bytes, std::size_t count,
                            std::vector<unsigned char>& data, std::vector<unsigned char>& reply) {
    // The events live only for this call; a sequence cut between two calls is carried over in
    // decoder_.
    std::vector<tn::Event> events;
    decoder_.feed(bytes, count, data, events);
    for (const tn::Event& event : events) handle(event, reply);
}

void ComPortServer::encode(const unsigned char* bytes, std::size_t count,
                           std::vector<unsigned char>& out) {
    tn::encodeData(bytes, count, true, out);
}

void ComPortServer::handle(const tn::Event& event, std::vector<unsigned char>& reply) {
    using Kind = tn::Event::Kind;
    const bool known = event.option == tn::kOptionComPort || event.option == tn::kOptionBinary ||
                       event.option == tn::kOptionSuppressGoAhead;
    switch (event.kind) {
        case Kind::Will:
            tn::encodeNegotiation(known ? tn::kDo : tn::kDont, event.option, reply);
            return;
        case Kind::Do:
            if (event.option == tn::kOptionComPort) return;  // only the client side offers it
            tn::encodeNegotiation(known ? tn::kWill : tn::kWont, event.option, reply);
            return;
        // A refusal needs no answer, since nothing was switched on that would have to be confirmed
        // as off.
        case Kind::Wont:
        case Kind::Dont:
            return;
        case Kind::Subnegotiation:
            break;
    }
    // Subnegotiations of other options, and those without a command byte, are dropped unanswered.
    if (event.option != tn::kOptionComPort || event.payload.empty()) return;
    const unsigned char command = event.payload[0];
    std::vector<unsigned char> value(event.payload.begin() + 1, event.payload.end());
    switch (command) {
        case kSetBaudRate:
            // The rate travels in four bytes, highest first: 00 00 09 60 is 9 * 256 + 96 = 2400. A
            // value of another length changes nothing, and the answer still reports the rate in
            // force.
            if (value.size() == 4) {
                const int asked = value[0] << 24 | value[1] << 16 | value[2] << 8 | value[3];
                if (asked != 0) baudRate_ = asked;  // 0 asks for the current rate
            }
            value = {static_cast<unsigned char>(baudRate_ >> 24),
                     static_cast<unsigned char>(baudRate_ >> 16),
                     static_cast<unsigned char>(baudRate_ >> 8),
                     static_cast<unsigned char>(baudRate_)};
            break;
        case kSetDataSize:
            if (value.size() == 1 && value[0] != 0) dataSize_ = value[0];
            value = {static_cast<unsigned char>(dataSize_)};
            break;
        case kSetParity:
            // As with the other sizes, the answer is built from the stored setting and not from
            // the request, so a query with 0 learns the current value.
            if (value.size() == 1 && value[0] != 0) parity_ = parityFromCode(value[0]);
            value = {codeFromParity(parity_)};
            break;
        case kSetStopSize:
            if (value.size() == 1 && value[0] != 0) stopSize_ = value[0];
            value = {static_cast<unsigned char>(stopSize_)};
            break;
        default:
            break;  // SET-CONTROL, PURGE-DATA and the rest: confirmed as asked
    }
    // An answer repeats the command number raised by 100, so a rate command 1 is answered as 101,
    // followed by the value chosen above.
    std::vector<unsigned char> answer{static_cast<unsigned char>(command + kServerOffset)};
    for (unsigned char b : value) answer.push_back(b);
    tn::encodeSubnegotiation(tn::kOptionComPort, answer, reply);
}

}  // namespace sim
