/*
 * Runs request and reply exchanges over loopback TCP against a simulated meter, and sets up
 * closed, silent and refusing peers for the failure paths. In the meter tests startGateway starts
 * the simulator, parses the URL it reports and lets makeLine choose the line from it. A test then
 * opens the line, usually configures it, and selects the meter before asking for data.
 * FrameCollector decides when a reply is whole, and with that when an exchange can end as
 * Complete.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "line/exchange.h"
#include "line/line_address.h"
#include "line/rfc2217_line.h"
#include "sim/tcp_meter.h"
#include "tests/support/hostile_gateway.h"
#include "tests/support/loopback.h"
#include "tests/support/unanswered_gateway.h"

namespace line {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

// The length 0x0B counts the 11 bytes from 0x53 to the last 0xFF. They add up to 1799, which is 7
// modulo 256, hence the 0x07 before the stop byte; a change to one of them needs a new checksum.
const Bytes kSelect = {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0x87, 0x95,
                       0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x16};
// The checksum covers the two bytes after 0x10: 0x5B + 0xFD = 0x158, of which 0x58 is kept.
const Bytes kDataRequest = {0x10, 0x5B, 0xFD, 0x58, 0x16};

/// Whole once a long frame's length is in, or with a lone E5.
class FrameCollector final : public ReplyCollector {
  public:
    // Bytes are stored before the bound is checked, so the call that passes 1024 returns false but
    // leaves its bytes in the collector.
    bool append(const unsigned char* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
        return bytes.size() <= 1024;
    }
    bool isComplete() override {
        if (bytes.size() == 1 && bytes[0] == 0xE5) return true;
        // Six bytes lie outside the counted length: four of header, the checksum and the stop
        // byte. A length of 0x05 thus makes a frame of 11 bytes. Neither checksum nor stop byte is
        // checked here.
        return bytes.size() >= 6 && bytes[0] == 0x68 && bytes.size() >= bytes[1] + 6u;
    }
    Bytes bytes;
};

// Members are destroyed in reverse order, so the line goes before the meter it is connected to.
struct Gateway {
    sim::TcpMeter meter;
    std::unique_ptr<ByteLine> line;
    std::vector<std::string> warnings;
};

/// Starts the simulated gateway and a closed line to it that records its warnings.
void startGateway(Gateway& gateway, sim::MeterConfig config, bool rfc2217) {
    std::string error;
    // Port 0 lets the system pick a free port, so the address has to be taken from the meter's URL
    // after the start.
    ASSERT_TRUE(gateway.meter.start(config, "127.0.0.1", 0, rfc2217, error)) << error;
    LineAddress address;
    ASSERT_TRUE(parseLineAddress(gateway.meter.url(), address, error)) << error;
    NetworkOptions options;
    // The callback keeps a reference to the struct, which must therefore stay in place for as long
    // as the line may warn.
    options.warn = [&gateway](const std::string& text) { gateway.warnings.push_back(text); };
    gateway.line = makeLine(address, options);
}

// Tests that expect no answer pass a shorter silence, since they wait it out in full.
ExchangeStatus select(ByteLine& line, FrameCollector& reply, int silenceMs = 1500) {
    ExchangeOptions options;
    options.timing.silenceTimeoutMs = silenceMs;
    return exchange(line, kSelect, reply, options);
}

TEST(TcpLine, SelectsAndReadsAMeterBehindARawGateway) {
    for (bool echo : {false, true}) {
        sim::MeterConfig config;
        config.echo = echo;
        Gateway gateway;
        startGateway(gateway, config, false);
        ASSERT_TRUE(gateway.line->open()) << gateway.line->lastError().message;
        ASSERT_TRUE(gateway.line->configure({}));
        FrameCollector ack;
        ASSERT_EQ(select(*gateway.line, ack), ExchangeStatus::Complete) << echo;
        EXPECT_EQ(ack.bytes, Bytes{0xE5}) << "echo " << echo;
        // A fresh collector for each exchange: a leftover 0xE5 in front would keep the first byte
        // from being 0x68, and the data reply would never count as whole.
        FrameCollector data;
        ExchangeOptions options;
        ASSERT_EQ(exchange(*gateway.line, kDataRequest, data, options), ExchangeStatus::Complete);
        EXPECT_EQ(data.bytes[0], 0x68);
        EXPECT_EQ(data.bytes.back(), 0x16);
        EXPECT_TRUE(gateway.warnings.empty());
        EXPECT_FALSE(gateway.line->carriesSettings()) << "the gateway's serial side keeps its own";
    }
}

TEST(TcpLine, GatewayClosingMidReplyIsAHangUp) {
    sim::MeterConfig config;
    config.fault = sim::FaultMode::HangUp;
    Gateway gateway;
    startGateway(gateway, config, false);
    ASSERT_TRUE(gateway.line->open());
    FrameCollector ack, data;
    // The fault spares the selection and strikes at the data request, so this first exchange still
    // completes.
    ASSERT_EQ(select(*gateway.line, ack), ExchangeStatus::Complete);
    ExchangeOptions options;
    EXPECT_EQ(exchange(*gateway.line, kDataRequest, data, options), ExchangeStatus::HungUp);
    EXPECT_EQ(gateway.line->lastError().fault, LineFault::HungUp);
    EXPECT_NE(gateway.line->lastError().message.find(gateway.meter.url()), std::string::npos);
    // The gateway takes the next client once this one has left.
    gateway.line->close();
    // The same line object must work again after close. The count of two clients below shows that
    // the second selection ran over a new connection.
    ASSERT_TRUE(gateway.line->open());
    FrameCollector again;
    EXPECT_EQ(select(*gateway.line, again), ExchangeStatus::Complete);
    EXPECT_EQ(gateway.meter.clientsAccepted(), 2);
}

TEST(TcpLine, ConnectFailuresNameTheAddress) {
    // Bound but never listening: connecting is refused, and no other socket can take the
    // port in the meantime.
    const test_support::ReservedPort closed;
    ASSERT_NE(closed.port(), 0);
    struct Case {
        std::string url;
        LineFault fault;
        std::string reason;
    } cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(closed.port()), LineFault::Refused, "refused"},
        {"rfc2217://127.0.0.1:" + std::to_string(closed.port()), LineFault::Refused, "refused"},
        {std::string("tcp://") + test_support::kUnresolvableHost + ":4001", LineFault::NotFound,
         "cannot resolve"},
    };
    for (const Case& c : cases) {
        LineAddress address;
        std::string error;
        // Parsing succeeds even for the host that cannot be resolved; the lookup, and so the
        // NotFound fault, belongs to open.
        ASSERT_TRUE(parseLineAddress(c.url, address, error)) << error;
        auto line = makeLine(address, {});
        EXPECT_FALSE(line->open()) << c.url;
        EXPECT_EQ(line->lastError().fault, c.fault) << c.url;
        EXPECT_NE(line->lastError().message.find(c.url), std::string::npos)
            << line->lastError().message;
        EXPECT_NE(line->lastError().message.find(c.reason), std::string::npos)
            << line->lastError().message;
        EXPECT_EQ(line->description(), c.url);
    }
}

TEST(TcpLine, ConnectThatGetsNoAnswerEndsAtItsOwnTimeOut) {
    // A listener that never accepts, with its queue full: the next SYN goes unanswered.
    test_support::UnansweredGateway listener;
    ASSERT_NE(listener.port(), 0);
    std::vector<std::unique_ptr<TcpLine>> queued;
    NetworkOptions options;
    options.connectTimeoutMs = 300;
    bool timedOut = false;
    // How many connections the system queues is not fixed, so the test goes on until an open
    // fails, eight attempts at most.
    for (int attempt = 0; attempt < 8 && !timedOut; ++attempt) {
        auto line = std::make_unique<TcpLine>(TcpEndpoint{"127.0.0.1", listener.port()},
                                              "tcp://blackhole", options);
        const auto begin = std::chrono::steady_clock::now();
        if (line->open()) {
            queued.push_back(std::move(line));  // taken into the queue; keep it there
            continue;
        }
        timedOut = true;
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
        EXPECT_EQ(line->lastError().fault, LineFault::Unreachable);
        EXPECT_EQ(line->lastError().message,
                  "cannot connect to tcp://blackhole: no answer within 300 ms");
    }
    EXPECT_TRUE(timedOut) << "the listener's queue never filled";
}

TEST(Rfc2217Line, NegotiatesTheSettingsAndTheMeterHearsOnlyItsOwn) {
    // The meter stays at 9600 baud with even parity. The second row changes only the rate and the
    // third only the parity, so each time-out shows that this one setting took effect.
    struct Case {
        int baud;
        Parity parity;
        ExchangeStatus status;
    } cases[] = {
        {9600, Parity::Even, ExchangeStatus::Complete},
        {2400, Parity::Even, ExchangeStatus::Timeout},
        {9600, Parity::None, ExchangeStatus::Timeout},
    };
    for (const Case& c : cases) {
        sim::MeterConfig config;
        config.baudRate = 9600;
        config.parity = 2;
        Gateway gateway;
        startGateway(gateway, config, true);
        ASSERT_TRUE(gateway.line->open()) << gateway.line->lastError().message;
        // The cast relies on startGateway having been asked for RFC 2217, which makes makeLine
        // build this type.
        EXPECT_TRUE(static_cast<Rfc2217Line&>(*gateway.line).comPortAgreed());
        EXPECT_TRUE(gateway.line->carriesSettings());
        LineSettings settings;
        settings.baudRate = c.baud;
        settings.parity = c.parity;
        ASSERT_TRUE(gateway.line->configure(settings));
        EXPECT_EQ(gateway.meter.negotiatedBaudRate(), c.baud);
        EXPECT_TRUE(gateway.line->purge(PurgeQueue::Both));
        FrameCollector ack;
        EXPECT_EQ(select(*gateway.line, ack, 300), c.status) << c.baud;
        // The streamed message is evaluated only on failure, when there is at least one warning,
        // so the index is not used on an empty vector.
        EXPECT_TRUE(gateway.warnings.empty()) << gateway.warnings[0];
    }
}

TEST(Rfc2217Line, DataWithFfBytesPassBothWays) {
    // A reply holding 0xFF bytes (wildcards, a value) must arrive undoubled.
    sim::MeterConfig config;
    // Telnet doubles a data byte of 0xFF, so these 11 bytes travel as 13. The four 0xFF in kSelect
    // cover the other direction.
    config.reply = {0x68, 0x05, 0x05, 0x68, 0x08, 0xFF, 0x72, 0xFF, 0x0D, 0x85, 0x16};
    Gateway gateway;
    startGateway(gateway, config, true);
    ASSERT_TRUE(gateway.line->open());
    ASSERT_TRUE(gateway.line->configure({}));
    FrameCollector ack, data;
    ASSERT_EQ(select(*gateway.line, ack), ExchangeStatus::Complete);
    ExchangeOptions options;
    ASSERT_EQ(exchange(*gateway.line, kDataRequest, data, options), ExchangeStatus::Complete);
    EXPECT_EQ(data.bytes, config.reply);
}

/// A telnet server that refuses the COM port option and then takes what comes.
test_support::HostileGateway::Script refusingScript() {
    return [](test_support::GatewayPeer& peer) {
        if (!peer.send({0xFF, 0xFE, 0x2C})) return;  // IAC DONT COM-PORT-OPTION
        // Keeps the connection up until pause returns false, so that the client meets a refusal
        // and not a hang-up.
        while (peer.pause(20)) {
        }
    };
}

TEST(Rfc2217Line, RefusedComPortOptionMeansARawLineWithAWarning) {
    std::vector<std::string> warnings;
    NetworkOptions options;
    options.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
    {
        test_support::HostileGateway gateway(refusingScript());
        Rfc2217Line line({"127.0.0.1", gateway.port()}, "rfc2217://127.0.0.1", options);
        ASSERT_TRUE(line.open()) << line.lastError().message;
        EXPECT_FALSE(line.comPortAgreed());
        // A refused option is no error: open and configure both succeed, and the warning alone
        // tells the caller about it.
        EXPECT_TRUE(line.configure({}));
        std::size_t written = 0;
        ASSERT_TRUE(line.write(kDataRequest.data(), kDataRequest.size(), written));
        std::this_thread::sleep_for(100ms);
        line.close();
    }
    // Line and gateway are gone by now, so the single warning is the total for open, configure,
    // write and close together.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("COM port option"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace line
