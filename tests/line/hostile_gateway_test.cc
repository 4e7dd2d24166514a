// Lines to gateways on 127.0.0.1 that flood, drip or negotiate without end: every call of the
// line and every exchange must end, within its bounds of bytes and time.

#include "tests/support/hostile_gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "line/exchange.h"
#include "line/rfc2217_line.h"
#include "line/tcp_line.h"

namespace line {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::Bytes;
using test_support::GatewayPeer;
using test_support::HostileGateway;

const Bytes kDataRequest = {0x10, 0x5B, 0xFD, 0x58, 0x16};

constexpr unsigned char kIac = 255, kWill = 251, kDo = 253, kSb = 250;

/// Drops every byte, as a data reply drops what comes before its 0x68; never whole.
class DroppingCollector final : public ReplyCollector {
  public:
    bool append(const unsigned char*, std::size_t count) override {
        dropped += count;
        return true;
    }
    bool isComplete() override { return false; }
    std::size_t dropped = 0;
};

/// Quick timing at a rate where the longest reply takes about 300 ms on the wire.
ExchangeOptions quick() {
    ExchangeOptions options;
    options.timing.silenceTimeoutMs = 200;
    options.timing.baudRate = 38400;
    return options;
}

std::unique_ptr<ByteLine> lineTo(const HostileGateway& gateway, bool rfc2217,
                                 NetworkOptions options = {}) {
    options.warn = [](const std::string&) {};
    TcpEndpoint endpoint{"127.0.0.1", gateway.port()};
    if (rfc2217) return std::make_unique<Rfc2217Line>(endpoint, gateway.url("rfc2217"), options);
    return std::make_unique<TcpLine>(endpoint, gateway.url(), options);
}

const Bytes kAgreement = test_support::comPortAgreement();

/// The gateway agrees to the offer of an RFC 2217 client, then plays `then`.
HostileGateway::Script agreeingThen(HostileGateway::Script then) {
    return [then](GatewayPeer& peer) {
        // The client's five offers first.
        if (peer.awaitReceived(15, 2000) && peer.send(kAgreement)) then(peer);
    };
}

TEST(HostileGateway, AFloodNeitherHoldsACallNorGrowsWhatWaits) {
    HostileGateway gateway(test_support::floodScript({0x00}));
    auto line = lineTo(gateway, false);
    ASSERT_TRUE(line->open()) << line->lastError().message;
    std::this_thread::sleep_for(200ms);  // the socket's buffers fill meanwhile
    for (int call = 0; call < 50; ++call) {
        const auto begin = Clock::now();
        std::size_t waiting = 0;
        ASSERT_TRUE(line->bytesWaiting(waiting));
        EXPECT_LT(Clock::now() - begin, 200ms) << "call " << call;
        EXPECT_LE(waiting, 8192u) << "call " << call;
        unsigned char bytes[512];
        std::size_t got = 0;
        ASSERT_TRUE(line->read(bytes, sizeof bytes, got));
    }
}

TEST(HostileGateway, AnExchangeOverAFloodEndsAsNoise) {
    struct Case {
        const char* what;
        bool rfc2217;
        HostileGateway::Script script;
    } cases[] = {
        {"zeros over raw TCP", false, test_support::floodScript({0x00})},
        {"0xE5 over raw TCP", false, test_support::floodScript({0xE5, 0x00})},
        {"data over RFC 2217", true, agreeingThen(test_support::floodScript({0x10, 0x20}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileGateway gateway(c.script);
        auto line = lineTo(gateway, c.rfc2217);
        ASSERT_TRUE(line->open()) << line->lastError().message;
        DroppingCollector collector;
        const auto begin = Clock::now();
        EXPECT_EQ(exchange(*line, kDataRequest, collector, quick()), ExchangeStatus::Noise);
        EXPECT_LT(Clock::now() - begin, 1500ms);
        EXPECT_LE(collector.dropped, kMaxReplyBytes + kDataRequest.size() + 4096);
        EXPECT_EQ(exchangeError(ExchangeStatus::Noise, *line).message,
                  line->description() + ": the line sends without stop: noise or a wrong rate?");
    }
}

TEST(HostileGateway, ADripEndsTheExchangeAtItsDeadline) {
    // One byte every 50 ms keeps any silence time-out from ending it.
    HostileGateway gateway(test_support::dripScript(kDataRequest.size(), {}, 0x00, 50));
    auto line = lineTo(gateway, false);
    ASSERT_TRUE(line->open());
    DroppingCollector collector;
    const ExchangeOptions options = quick();
    const auto begin = Clock::now();
    EXPECT_EQ(exchange(*line, kDataRequest, collector, options), ExchangeStatus::Noise);
    const auto took = Clock::now() - begin;
    const auto deadline =
        std::chrono::milliseconds(exchangeDeadlineMs(options.timing, kDataRequest.size()));
    EXPECT_GE(took, deadline);
    EXPECT_LT(took, deadline + 1s);
}

/// IAC SB COM-PORT, then `A` without end.
HostileGateway::Script endlessSubnegotiation() {
    return [](GatewayPeer& peer) {
        if (peer.send({kIac, kSb, 44})) test_support::floodScript({0x41})(peer);
    };
}

TEST(HostileGateway, TelnetCommandsWithoutEndFailTheLine) {
    // After the agreement and the first request the gateway sends nothing but repeated
    // requests, or one sub-negotiation without end: no data byte ever comes, and the client
    // answers a repeated request once at most.
    struct Case {
        const char* what;
        HostileGateway::Script flood;
        const char* reason;
    } cases[] = {
        {"WILL and DO again and again", test_support::floodScript(test_support::negotiationStorm()),
         "repeated requests): is it an RFC 2217 gateway?"},
        {"IAC SB without SE", endlessSubnegotiation(), "a sub-negotiation without end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileGateway gateway(agreeingThen([flood = c.flood](GatewayPeer& peer) {
            if (peer.awaitReceived(15 + kDataRequest.size(), 2000)) flood(peer);
        }));
        auto line = lineTo(gateway, true);
        ASSERT_TRUE(line->open()) << line->lastError().message;
        DroppingCollector collector;
        const auto begin = Clock::now();
        EXPECT_EQ(exchange(*line, kDataRequest, collector, quick()), ExchangeStatus::ReadFailed);
        EXPECT_LT(Clock::now() - begin, 1500ms);
        EXPECT_EQ(collector.dropped, 0u);
        EXPECT_NE(line->lastError().message.find(gateway.url("rfc2217") +
                                                 " does not settle its Telnet negotiation"),
                  std::string::npos)
            << line->lastError().message;
        EXPECT_NE(line->lastError().message.find(c.reason), std::string::npos)
            << line->lastError().message;
        std::this_thread::sleep_for(100ms);
        // The offer, the request and one refusal of each kind.
        EXPECT_LE(gateway.bytesReceived(), 15 + kDataRequest.size() + 6);
    }
}

TEST(HostileGateway, ANegotiationThatDoesNotSettleFailsTheOpen) {
    struct Case {
        const char* what;
        HostileGateway::Script script;
        bool wholeTimeOut;  ///< too slow to pass the counts: the connect time-out ends it
    } cases[] = {
        {"repeats from the start", test_support::floodScript(test_support::negotiationStorm()),
         false},
        {"repeats with the agreement",
         [](GatewayPeer& peer) {
             Bytes first = kAgreement;
             const Bytes storm = test_support::negotiationStorm();
             first.insert(first.end(), storm.begin(), storm.end());
             if (peer.awaitReceived(15, 2000) && peer.send(first))
                 test_support::floodScript(storm)(peer);
         },
         false},
        {"one repeat every 50 ms", test_support::repeatSlowlyScript(), true},
        // The sub-negotiation begins in the agreement's bytes: a client that read the agreement
        // alone would rightly find the gateway settled.
        {"a sub-negotiation without end",
         [](GatewayPeer& peer) {
             Bytes first = kAgreement;
             first.insert(first.end(), {kIac, kSb, 44});
             if (peer.awaitReceived(15, 2000) && peer.send(first))
                 test_support::floodScript({0x41})(peer);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileGateway gateway(c.script);
        NetworkOptions options;
        options.connectTimeoutMs = 600;
        options.negotiationTimeoutMs = 200;
        auto line = lineTo(gateway, true, options);
        const auto begin = Clock::now();
        EXPECT_FALSE(line->open());
        if (c.wholeTimeOut) {
            EXPECT_GE(Clock::now() - begin, 600ms);
        }
        EXPECT_LT(Clock::now() - begin, 5s);
        EXPECT_FALSE(line->isOpen());
        EXPECT_NE(line->lastError().message.find(gateway.url("rfc2217") +
                                                 " does not settle its Telnet negotiation"),
                  std::string::npos)
            << line->lastError().message;
        EXPECT_LE(gateway.bytesReceived(), 15u + 6u) << "the offer and one refusal of each kind";
    }
}

TEST(HostileGateway, DataAheadOfTheSettingsAnswersDoNotHideThem) {
    // A noisy bus behind the gateway: 16 KiB of data come before the answers to SET-BAUDRATE,
    // -DATASIZE, -PARITY and -STOPSIZE, and each SET-CONTROL is answered as it comes.
    constexpr unsigned char kSe = 240, kComPort = 44;
    HostileGateway gateway(agreeingThen([](GatewayPeer& peer) {
        // The four settings commands: 10 bytes for the rate, 7 for each of the others.
        if (!peer.send(Bytes(16 * 1024, 0x41)) || !peer.awaitReceived(15 + 31, 2000)) return;
        const Bytes answers = {kIac, kSb,  kComPort, 101,      0x00,     0x00, 0x09, 0x60,
                               kIac, kSe,  kIac,     kSb,      kComPort, 102,  8,    kIac,
                               kSe,  kIac, kSb,      kComPort, 103,      3,    kIac, kSe,
                               kIac, kSb,  kComPort, 104,      1,        kIac, kSe};
        if (!peer.send(answers)) return;
        for (std::size_t seen = 15 + 31; peer.awaitReceived(seen + 7, 2000);) {
            seen = peer.received().size();
            const unsigned char control = peer.received()[seen - 3];
            if (!peer.send({kIac, kSb, kComPort, 105, control, kIac, kSe})) return;
        }
    }));
    std::vector<std::string> warnings;
    NetworkOptions options;
    options.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
    Rfc2217Line line({"127.0.0.1", gateway.port()}, gateway.url("rfc2217"), options);
    ASSERT_TRUE(line.open()) << line.lastError().message;
    ASSERT_TRUE(line.comPortAgreed());
    std::this_thread::sleep_for(200ms);  // the data wait in the socket meanwhile
    ASSERT_TRUE(line.configure({})) << line.lastError().message;
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST(HostileGateway, AStopEndsAnOpenInTheMiddleOfANegotiation) {
    HostileGateway gateway(test_support::repeatSlowlyScript());
    std::stop_source stop;
    NetworkOptions options;
    options.stop = stop.get_token();
    // Far beyond the bound below: only the stop can end the open in time.
    options.connectTimeoutMs = 60000;
    auto line = lineTo(gateway, true, options);
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto begin = Clock::now();
    EXPECT_FALSE(line->open());
    EXPECT_LT(Clock::now() - begin, 20s);
    EXPECT_EQ(line->lastError().fault, LineFault::Stopped);
}

}  // namespace
}  // namespace line
