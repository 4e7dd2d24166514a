/*
 * Checks the Telnet byte layer in both directions, and the parsing of line addresses. The decoder
 * tests go through decodeInPieces, which feeds one decoder in two parts, so state lost between two
 * reads shows up as different data or events. The encoder test sends its output back through the
 * same helper to prove the round trip. The address test stands apart and compares parseLineAddress
 * with a table of accepted and refused texts.
 */
#include "line/telnet_codec.h"

#include <gtest/gtest.h>

#include "line/line_address.h"

namespace line {
namespace {

using Bytes = std::vector<unsigned char>;
namespace tn = telnet;

struct Decoded {
    Bytes data;
    std::vector<tn::Event> events;
};

// Both feeds append to the same Decoded, so the caller sees the stream as a whole. A cut at or
// past the end of the wire gives a single feed.
Decoded decodeInPieces(const Bytes& wire, std::size_t cut, bool peerBinary = true) {
    tn::Decoder decoder;
    decoder.setPeerBinary(peerBinary);
    Decoded out;
    decoder.feed(wire.data(), std::min(cut, wire.size()), out.data, out.events);
    if (cut < wire.size()) decoder.feed(wire.data() + cut, wire.size() - cut, out.data, out.events);
    return out;
}

TEST(TelnetDecoder, SequencesCutAtEveryPointDecodeTheSame) {
    // Data with a doubled FF, a negotiation, a NOTIFY-LINESTATE with an FF in its payload, a
    // NOP, then more data.
    const Bytes wire = {0x68, 0xFF, 0xFF, 0x16, 0xFF, 0xFB, 0x2C, 0xFF, 0xFA,
                        0x2C, 0x6A, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xF1, 0xE5};
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
        Decoded d = decodeInPieces(wire, cut);
        EXPECT_EQ(d.data, (Bytes{0x68, 0xFF, 0x16, 0xE5})) << "cut at " << cut;
        // Asserted, because the lines below index both events. The NOP (FF F1) yields neither data
        // nor an event.
        ASSERT_EQ(d.events.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(d.events[0].kind, tn::Event::Kind::Will);
        EXPECT_EQ(d.events[0].option, tn::kOptionComPort);
        EXPECT_EQ(d.events[1].kind, tn::Event::Kind::Subnegotiation);
        EXPECT_EQ(d.events[1].payload, (Bytes{0x6A, 0xFF})) << "cut at " << cut;
    }
}

TEST(TelnetDecoder, BinaryAgreedMidStreamCountsFromThatByte) {
    // Before WILL BINARY, CR NUL is a lone CR; after it, both bytes are data.
    const Bytes wire = {0x0D, 0x00, 0xFF, 0xFB, 0x00, 0x0D, 0x00};
    // The decoder starts without binary and switches by itself on reading FF FB 00, even in the
    // middle of a feed. The first 0D 00 gives 0D, the second stays 0D 00.
    for (std::size_t cut = 0; cut <= wire.size(); ++cut)
        EXPECT_EQ(decodeInPieces(wire, cut, false).data, (Bytes{0x0D, 0x0D, 0x00})) << cut;
}

TEST(TelnetDecoder, MalformedAndOverlongSubnegotiations) {
    struct Case {
        const char* what;
        Bytes wire;
        Bytes data;
        // In the first case the one event is the DO (FF FD 00) that broke in, not the
        // sub-negotiation.
        std::size_t events;
    } cases[] = {
        // A sub-negotiation broken off by a negotiation: the gathered bytes are dropped.
        {"broken off", {0xFF, 0xFA, 0x2C, 0x01, 0xFF, 0xFD, 0x00, 0x41}, {0x41}, 1},
        {"empty", {0xFF, 0xFA, 0xFF, 0xF0, 0x42}, {0x42}, 0},
        {"never ended", {0xFF, 0xFA, 0x2C, 0x01, 0x02}, {}, 0},
    };
    for (const Case& c : cases) {
        Decoded d = decodeInPieces(c.wire, c.wire.size());
        EXPECT_EQ(d.data, c.data) << c.what;
        EXPECT_EQ(d.events.size(), c.events) << c.what;
    }
    // The payload is cut at the limit and the event is still delivered. The option byte 2C does
    // not count towards the limit.
    Bytes overlong = {0xFF, 0xFA, 0x2C};
    overlong.insert(overlong.end(), tn::kMaxSubnegotiation + 50, 0x01);
    overlong.insert(overlong.end(), {0xFF, 0xF0});
    Decoded d = decodeInPieces(overlong, overlong.size());
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].payload.size(), tn::kMaxSubnegotiation);
}

TEST(TelnetCodec, IacDoubledAndCrNulOnlyWithoutBinary) {
    const Bytes data = {0x68, 0xFF, 0x0D, 0x16};
    Bytes binary, text;
    tn::encodeData(data.data(), data.size(), true, binary);
    tn::encodeData(data.data(), data.size(), false, text);
    EXPECT_EQ(binary, (Bytes{0x68, 0xFF, 0xFF, 0x0D, 0x16}));
    EXPECT_EQ(text, (Bytes{0x68, 0xFF, 0xFF, 0x0D, 0x00, 0x16}));
    // The cuts fall inside the pairs the encoder made: 2 splits FF FF, and 4 splits 0D 00.
    EXPECT_EQ(decodeInPieces(binary, 2, true).data, data);
    EXPECT_EQ(decodeInPieces(text, 4, false).data, data);

    Bytes sub;
    tn::encodeSubnegotiation(tn::kOptionComPort, {0x01, 0x00, 0x00, 0x09, 0xFF}, sub);
    // The payload's own FF is doubled, so that the single FF before F0 can mark the end.
    EXPECT_EQ(sub, (Bytes{0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x09, 0xFF, 0xFF, 0xFF, 0xF0}));
}

TEST(LineAddress, Table) {
    struct Case {
        std::string text;
        bool ok;
        // For refused texts the kind, host and port are fillers: the loop moves on before
        // comparing them.
        LineKind kind;
        std::string host;
        int port;
    } cases[] = {
        {"/dev/ttyUSB0", true, LineKind::Serial, "", 0},
        {"tcp://10.0.0.5:10001", true, LineKind::Tcp, "10.0.0.5", 10001},
        {"TCP://gateway.example:4001/", true, LineKind::Tcp, "gateway.example", 4001},
        {"rfc2217://[::1]:2217", true, LineKind::Rfc2217, "::1", 2217},
        {"rfc2217://[fe80::1", false, LineKind::Serial, "", 0},
        {"tcp://::1:4001", false, LineKind::Serial, "", 0},  // IPv6 needs brackets
        {"tcp://host", false, LineKind::Serial, "", 0},
        {"tcp://:4001", false, LineKind::Serial, "", 0},
        {"tcp://host:0", false, LineKind::Serial, "", 0},
        {"tcp://host:65536", false, LineKind::Serial, "", 0},
        {"tcp://host:40x1", false, LineKind::Serial, "", 0},
        {"udp://host:4001", false, LineKind::Serial, "", 0},
        {"ttyUSB0", false, LineKind::Serial, "", 0},
    };
    for (const Case& c : cases) {
        LineAddress address;
        std::string error;
        ASSERT_EQ(parseLineAddress(c.text, address, error), c.ok) << c.text << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.endpoint.host, c.host) << c.text;
        EXPECT_EQ(address.endpoint.port, c.port) << c.text;
        // The text stays as typed, with the capital TCP and the closing slash, though the host and
        // port are taken out of it.
        EXPECT_EQ(address.text, c.text);
        if (c.kind == LineKind::Serial) {
            EXPECT_EQ(address.device, c.text);
        }
    }
}

}  // namespace
}  // namespace line
