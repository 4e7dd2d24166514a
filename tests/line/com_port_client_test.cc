#include "line/com_port_client.h"

#include <gtest/gtest.h>

namespace line {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr unsigned char kBinary = 0, kEcho = 1, kGoAhead = 3, kComPort = 44;

Bytes times(int count, const Bytes& bytes) {
    Bytes all;
    for (int i = 0; i < count; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

/// A client that has sent its offer and heard it agreed to.
struct AgreedClient {
    AgreedClient() {
        Bytes offer;
        client.offer(offer);
        const Bytes agreement = {kIac,    kDo,  kComPort, kIac,     kDo,  kBinary, kIac,    kWill,
                                 kBinary, kIac, kDo,      kGoAhead, kIac, kWill,   kGoAhead};
        EXPECT_EQ(answer(agreement), Bytes{}) << "agreement to an offer needs no answer";
        EXPECT_EQ(client.comPort(), ComPortClient::Agreement::Agreed);
    }
    /// What the client sends back for `received`.
    Bytes answer(const Bytes& received) {
        Bytes data, reply;
        client.receive(received.data(), received.size(), data, reply);
        return reply;
    }
    ComPortClient client;
};

TEST(ComPortClient, RepeatedRequestsAreAnsweredOnce) {
    AgreedClient agreed;
    // A gateway that asks for an option Duvaro does not take and repeats what is agreed,
    // five times over: each refusal goes out once, repeats of an agreed state get nothing.
    const Bytes storm = {kIac,    kWill, kEcho, kIac,    kDo,  kEcho, kIac,    kWill,
                         kBinary, kIac,  kDo,   kBinary, kIac, kDo,   kComPort};
    EXPECT_EQ(agreed.answer(times(5, storm)), (Bytes{kIac, kDont, kEcho, kIac, kWont, kEcho}));
    EXPECT_EQ(agreed.client.repeatedRequests(), 5 * 5 - 2);
    EXPECT_EQ(agreed.answer(times(100, storm)), Bytes{});
    EXPECT_EQ(agreed.client.comPort(), ComPortClient::Agreement::Agreed);
}

TEST(ComPortClient, AChangeOfStateIsAnsweredAndFollowed) {
    AgreedClient agreed;
    // Binary withdrawn on our side: confirmed once, and a CR goes out as CR NUL again.
    EXPECT_EQ(agreed.answer({kIac, kDont, kBinary, kIac, kDont, kBinary}),
              (Bytes{kIac, kWont, kBinary}));
    Bytes wire;
    const unsigned char cr = 0x0D;
    agreed.client.encodeData(&cr, 1, wire);
    EXPECT_EQ(wire, (Bytes{0x0D, 0x00}));
    // Asked for again: agreed again.
    EXPECT_EQ(agreed.answer({kIac, kDo, kBinary}), (Bytes{kIac, kWill, kBinary}));
    // The COM port option withdrawn.
    EXPECT_EQ(agreed.answer({kIac, kDont, kComPort}), (Bytes{kIac, kWont, kComPort}));
    EXPECT_EQ(agreed.client.comPort(), ComPortClient::Agreement::Refused);

    // A refusal of the offer itself needs no answer.
    ComPortClient refused;
    Bytes offer, data, reply;
    refused.offer(offer);
    const Bytes no = {kIac, kDont, kComPort, kIac, kDont, kComPort};
    refused.receive(no.data(), no.size(), data, reply);
    EXPECT_EQ(reply, Bytes{});
    EXPECT_EQ(refused.comPort(), ComPortClient::Agreement::Refused);
    EXPECT_EQ(refused.repeatedRequests(), 1);
}

TEST(ComPortClient, TellsASubnegotiationLeftOpen) {
    AgreedClient agreed;
    Bytes data, reply;
    const Bytes open = {kIac, 250, kComPort, 101, 0, 0};
    agreed.client.receive(open.data(), open.size(), data, reply);
    EXPECT_TRUE(agreed.client.inSubnegotiation());
    const Bytes end = {0x25, 0x80, kIac, 240};
    agreed.client.receive(end.data(), end.size(), data, reply);
    EXPECT_FALSE(agreed.client.inSubnegotiation());
    EXPECT_TRUE(agreed.client.answered(ComPortClient::kSetBaudRate));
}

}  // namespace
}  // namespace line
