// Whole readings through simulated Ethernet gateways on loopback: raw TCP and RFC 2217.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "scan/scan_worker.h"
#include "sim/tcp_meter.h"
#include "tests/scan/test_owner.h"
#include "tests/support/hostile_gateway.h"
#include "tests/support/loopback.h"

namespace scan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct GatewayCase {
    const char* what;
    bool rfc2217;
    sim::MeterConfig meter;
    /// What the scan asks for besides the address.
    line::LineSettings settings;
    int replyTimeoutMs = kDefaultReplyTimeoutMs;
    bool echoCheck = true;
    ScanStatus status;
    line::LineFault fault = line::LineFault::None;
};

void PrintTo(const GatewayCase& c, std::ostream* os) { *os << c.what; }

sim::MeterConfig meter(sim::FaultMode fault = sim::FaultMode::None, bool echo = false,
                       int latencyMs = 0) {
    sim::MeterConfig config;
    config.fault = fault;
    config.echo = echo;
    config.latencyMs = latencyMs;
    config.baudRate = 9600;
    config.parity = 2;
    return config;
}

const line::LineSettings k9600Even{.baudRate = 9600, .parity = line::Parity::Even};
const line::LineSettings k2400Even{.baudRate = 2400, .parity = line::Parity::Even};

class GatewayScan : public ::testing::TestWithParam<GatewayCase> {};

TEST_P(GatewayScan, EndsWithItsStatus) {
    const GatewayCase& c = GetParam();
    sim::TcpMeter gateway;
    std::string error;
    ASSERT_TRUE(gateway.start(c.meter, "127.0.0.1", 0, c.rfc2217, error)) << error;
    ScanRequest request = requestFor(gateway.url());
    request.settings = c.settings;
    request.replyTimeoutMs = c.replyTimeoutMs;
    request.echoCheck = c.echoCheck;
    TestOwner owner;
    ScanWorker worker(&owner, request);
    worker.Run();
    const ScanResult result = owner.done();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.lineError.fault, c.fault) << result.lineError.message;
    if (c.fault != line::LineFault::None) {
        EXPECT_NE(result.lineError.message.find(gateway.url()), std::string::npos)
            << result.lineError.message;
    }
    if (c.status == ScanStatus::Success) {
        EXPECT_NE(result.xmlText.find(u"<MBusData>"), std::u16string::npos);
    }
    if (c.rfc2217) {
        EXPECT_EQ(gateway.negotiatedBaudRate(), c.settings.baudRate);
    }
    EXPECT_TRUE(result.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    OverLoopback, GatewayScan,
    ::testing::Values(
        GatewayCase{"raw", false, meter(), k9600Even, 1500, true, ScanStatus::Success},
        GatewayCase{"rfc2217 with the meter's settings", true, meter(), k9600Even, 1500, true,
                    ScanStatus::Success},
        // The gateway's serial side runs at 2400 baud, which the meter does not hear.
        GatewayCase{"rfc2217 at a wrong baud rate", true, meter(), k2400Even, 300, true,
                    ScanStatus::Timeout},
        GatewayCase{"rfc2217 with wrong parity",
                    true,
                    meter(),
                    {.baudRate = 9600, .parity = line::Parity::None},
                    300,
                    true,
                    ScanStatus::Timeout},
        GatewayCase{"converter that echoes", false, meter(sim::FaultMode::None, true), k9600Even,
                    1500, true, ScanStatus::Success},
        GatewayCase{"echo over rfc2217", true, meter(sim::FaultMode::None, true), k9600Even, 1500,
                    true, ScanStatus::Success},
        // Without the check, the echoed selection is taken for the acknowledgement.
        GatewayCase{"echo with the check off", false, meter(sim::FaultMode::None, true), k9600Even,
                    1500, false, ScanStatus::BadReply},
        GatewayCase{"gateway closing mid-reply", false, meter(sim::FaultMode::HangUp), k9600Even,
                    1500, true, ScanStatus::BadReply, line::LineFault::HungUp},
        GatewayCase{"noise, bursts", false, meter(sim::FaultMode::Bursts), k9600Even, 1500, true,
                    ScanStatus::Success},
        GatewayCase{"oversize", true, meter(sim::FaultMode::Oversize), k9600Even, 1500, true,
                    ScanStatus::BadReply, line::LineFault::Oversize},
        GatewayCase{"lone E5 twice", false, meter(sim::FaultMode::AckAlways), k9600Even, 1500, true,
                    ScanStatus::AckOnly},
        // A gateway whose answers take 1.8 s needs a longer reply time-out than the default.
        GatewayCase{"slow gateway, default time-out", false,
                    meter(sim::FaultMode::None, false, 1800), k9600Even, 1500, true,
                    ScanStatus::Timeout},
        GatewayCase{"slow gateway, time-out raised", false,
                    meter(sim::FaultMode::None, false, 1800), k9600Even, 3000, true,
                    ScanStatus::Success}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(GatewayScan, UnreachableGatewaysAreAPortFailureNamingTheAddress) {
    // Bound but never listening: connecting is refused, and no other socket can take the
    // port in the meantime.
    const test_support::ReservedPort closed;
    ASSERT_NE(closed.port(), 0);
    struct Case {
        std::string address;
        line::LineFault fault;
    } cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(closed.port()), line::LineFault::Refused},
        {"rfc2217://[::1]:" + std::to_string(closed.port()), line::LineFault::Refused},
        {std::string("tcp://") + test_support::kUnresolvableHost + ":10001",
         line::LineFault::NotFound},
        {"tcp://127.0.0.1:99999", line::LineFault::NotFound},  // not an address at all
    };
    for (const Case& c : cases) {
        TestOwner owner;
        ScanWorker worker(&owner, requestFor(c.address));
        const auto begin = Clock::now();
        EXPECT_EQ(worker.Run(), 0) << c.address;
        EXPECT_LT(Clock::now() - begin, 3s) << "within the connect time-out";
        const ScanResult result = owner.done();
        EXPECT_EQ(result.status, ScanStatus::PortFailed) << c.address;
        EXPECT_EQ(result.lineError.fault, c.fault) << c.address << ": " << result.lineError.message;
        EXPECT_NE(result.lineError.message.find(c.address), std::string::npos)
            << result.lineError.message;
    }
}

TEST(GatewayScan, ADripAfterTheAcknowledgementEndsAsABadReplyAtTheDeadline) {
    // One 0x00 every 100 ms after the selection's 0xE5: the data reply drops each one, and no
    // silence ever lasts the time-out.
    test_support::HostileGateway gateway(test_support::dripScript(17, {0xE5}, 0x00, 100));
    ScanRequest request = requestFor(gateway.url());
    request.settings.baudRate = 38400;
    request.replyTimeoutMs = 300;
    TestOwner owner;
    ScanWorker worker(&owner, request);
    const auto begin = Clock::now();
    worker.start();
    ASSERT_TRUE(owner.waitForDone(4s)) << "the scan never ended";
    // 300 ms for the first byte, 1029 bytes at 38400 baud (295 ms), 300 ms margin.
    EXPECT_GE(Clock::now() - begin, 895ms);
    const ScanResult result = owner.done();
    EXPECT_EQ(result.status, ScanStatus::BadReply);
    EXPECT_EQ(result.lineError.fault, line::LineFault::Noise);
    EXPECT_EQ(result.lineError.message,
              gateway.url() + ": the line sends without stop: noise or a wrong rate?");
}

TEST(GatewayScan, ShutDownEndsAScanInAFloodOrAnUnsettledNegotiation) {
    struct Case {
        const char* what;
        std::string scheme;
        test_support::HostileGateway::Script script;
    } cases[] = {
        {"a flood of zeros", "tcp", test_support::floodScript({0x00})},
        {"a negotiation that does not settle", "rfc2217", test_support::repeatSlowlyScript()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::HostileGateway gateway(c.script);
        TestOwner owner;
        ScanWorker worker(&owner, requestFor(gateway.url(c.scheme)));
        worker.start();
        std::this_thread::sleep_for(300ms);
        // A flood may end the scan first (its exchanges are short); either way the worker
        // must not be held.
        const auto begin = Clock::now();
        worker.shutDown();
        EXPECT_LT(Clock::now() - begin, 101 * 20ms);
    }
}

}  // namespace
}  // namespace scan
