// Feeds arbitrary bytes from a gateway to the RFC 2217 client's receive path, once whole and
// once cut where the input itself says, and checks that the cuts change nothing: the same
// data, the same answers, the same agreement. The same bytes sent as data come back as they
// were.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "line/com_port_client.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Outcome {
    Bytes data, reply;
    line::ComPortClient::Agreement agreement;
    Bytes answers[line::ComPortClient::kCommandCount];
};

Outcome receiveInPieces(const std::uint8_t* bytes, std::size_t size, std::size_t step) {
    line::ComPortClient client;
    Outcome out;
    for (std::size_t pos = 0; pos < size;) {
        std::size_t chunk = step == 0 ? size : 1 + (bytes[pos] + step) % 7;
        if (chunk > size - pos) chunk = size - pos;
        client.receive(bytes + pos, chunk, out.data, out.reply);
        pos += chunk;
    }
    out.agreement = client.comPort();
    for (unsigned char code = 0; code < line::ComPortClient::kCommandCount; ++code)
        out.answers[code] = client.answer(static_cast<line::ComPortClient::Command>(code));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Outcome whole = receiveInPieces(data, size, 0);
    Outcome cut = receiveInPieces(data, size, size == 0 ? 1 : data[0] + 1u);
    if (whole.data != cut.data || whole.reply != cut.reply || whole.agreement != cut.agreement)
        std::abort();
    for (unsigned char code = 0; code < line::ComPortClient::kCommandCount; ++code)
        if (whole.answers[code] != cut.answers[code]) std::abort();

    // What the client sends as data comes back unchanged. Before binary is agreed it sends
    // CR as CR NUL, which a gateway outside binary mode reads as a lone CR.
    line::ComPortClient client;
    Bytes wire, back;
    client.encodeData(data, size, wire);
    line::telnet::Decoder gateway;
    std::vector<line::telnet::Event> events;
    gateway.feed(wire.data(), wire.size(), back, events);
    if (!events.empty() || back != Bytes(data, data + size)) std::abort();
    return 0;
}
