// The bus master over gateways on 127.0.0.1 that flood, drip or hang up: readouts end with the
// line's fault, and a search or scan of a line that gives nothing but garbage stops.

#include <gtest/gtest.h>

#include <chrono>

#include "bus/bus_master.h"
#include "line/tcp_line.h"
#include "tests/bus/sim_bus.h"
#include "tests/support/hostile_gateway.h"

namespace bus {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::GatewayPeer;
using test_support::HostileGateway;

/// A master at 38400 baud (a reply window of 59 ms) on a raw line to `gateway`.
struct MasterOnGateway {
    explicit MasterOnGateway(const HostileGateway& gateway)
        : line({"127.0.0.1", gateway.port()}, gateway.url(), {}) {
        EXPECT_TRUE(line.open()) << line.lastError().message;
        BusSettings settings;
        settings.timing.baudRate = 38400;
        master = std::make_unique<BusMaster>(line, settings);
    }
    line::TcpLine line;
    std::unique_ptr<BusMaster> master;
};

TEST(HostileBus, AReadoutEndsWithTheLinesFault) {
    struct Case {
        const char* what;
        HostileGateway::Script script;
        mbus::ReadOutcome status;
        std::string message;  ///< after the gateway's address
    } cases[] = {
        {"a flood after the acknowledgement",
         [](GatewayPeer& peer) {
             // SND_NKE acknowledged, then zeros for the data request.
             if (peer.awaitReceived(5, 2000) && peer.send({0xE5}) && peer.awaitReceived(10, 2000))
                 test_support::floodScript({0x00})(peer);
         },
         mbus::ReadOutcome::BadReply, ": the line sends without stop: noise or a wrong rate?"},
        {"a hang-up at the first request",
         [](GatewayPeer& peer) {
             if (peer.awaitReceived(5, 2000)) peer.hangUp();
         },
         mbus::ReadOutcome::LineFailed, " closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileGateway gateway(c.script);
        MasterOnGateway bus(gateway);
        const auto begin = Clock::now();
        const MeterReadout readout = bus.master->readMeter(MeterTarget::primary(5));
        EXPECT_LT(Clock::now() - begin, 2s);
        EXPECT_EQ(readout.status, c.status) << readout.message;
        EXPECT_EQ(readout.message, gateway.url() + c.message);
        EXPECT_FALSE(readout.settingsRefused);
    }
}

TEST(HostileBus, ASearchOrScanOfALineThatGivesOnlyGarbageStops) {
    // Every request is answered by a byte that is no frame.
    for (bool primary : {false, true}) {
        SCOPED_TRACE(primary ? "primary scan" : "secondary search");
        HostileGateway gateway(test_support::answerEveryRequestScript({0x00}));
        MasterOnGateway bus(gateway);
        const auto begin = Clock::now();
        // A search that went on regardless would be cut here.
        auto inTime = [&begin] { return Clock::now() - begin < 15s; };
        bool stopped = false;
        if (primary) {
            stopped =
                bus.master->scanPrimary([&](const PrimaryProgress&) { return inTime(); }).stopped;
        } else {
            stopped =
                bus.master->searchSecondary({}, [&](const SearchProgress&) { return inTime(); })
                    .stopped;
        }
        EXPECT_TRUE(stopped);
        EXPECT_LT(Clock::now() - begin, 10s);
        EXPECT_EQ(bus.master->failure(),
                  gateway.url() +
                      ": 20 garbled answers in a row (collisions, damaged frames or noise) and no "
                      "acknowledgement or sound frame between: noise on the line or a wrong rate?");
    }
}

TEST(HostileBus, MetersThatCollideDoNotCountAsGarbage) {
    // Colliding meters acknowledge each selection cleanly, so the count starts afresh each
    // time: under 123456FF..., and again under 1234567F..., two garbled data replies with
    // only silence between them but an acknowledgement before each.
    BusSettings settings;
    settings.maxGarbledInARow = 2;
    bus_test::PtyBus bus({"heat:12345670", "heat:12345678", "water:12345679"}, settings);
    BusMaster& master = bus.master();
    SearchOptions options;
    ASSERT_TRUE(parseSecondaryAddress("123456FFFFFFFFFF", options.mask));
    const SearchResult result = master.searchSecondary(options);
    EXPECT_FALSE(result.stopped) << master.failure();
    EXPECT_EQ(result.meters.size(), 3u);
}

}  // namespace
}  // namespace bus
