// duvaro-cli against gateways on 127.0.0.1 that hang up, flood, drip or negotiate without
// end: every command ends, in bounded time, with the same status and words for the same fault
// on both kinds of read, and a signal ends it within a second.

#include "tests/support/hostile_gateway.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli_runner.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;
using test_support::GatewayPeer;
using test_support::HostileGateway;

/// Acknowledges the first request (SND_NKE or the selection), then plays `then` at the next.
HostileGateway::Script acknowledgeThen(HostileGateway::Script then) {
    return [then](GatewayPeer& peer) {
        if (!peer.awaitReceived(1, 5000) || !peer.pause(20)) return;
        const std::size_t first = peer.received().size();
        if (peer.send({0xE5}) && peer.awaitReceived(first + 1, 5000) && peer.pause(20)) then(peer);
    };
}

ProgramResult cli(std::vector<std::string> args, RunLimit limit = {}) {
    return runProgram(cliPath(), args, limit);
}

TEST(HostileGatewayCli, TheSameFaultGivesTheSameStatusAndWordsOnBothKindsOfRead) {
    struct Fault {
        const char* what;
        HostileGateway::Script script;
        const char* words;  ///< after the gateway's address
    } faults[] = {
        {"a close before any reply",
         [](GatewayPeer& peer) {
             if (peer.awaitReceived(1, 5000)) peer.hangUp();
         },
         " closed the connection"},
        {"a flood after the acknowledgement", acknowledgeThen(test_support::floodScript({0x00})),
         ": the line sends without stop: noise or a wrong rate?"},
    };
    const std::vector<std::vector<std::string>> reads = {
        {"--id", "06479587"},          // the dialog's reading: selection, REQ_UD2
        {"--address", "5"},            // the bus master by primary address
        {"--id", "064795872D2C0804"},  // the bus master by secondary address
    };
    for (const Fault& fault : faults) {
        for (const std::vector<std::string>& target : reads) {
            SCOPED_TRACE(std::string(fault.what) + ", " + target[0] + " " + target[1]);
            HostileGateway gateway(fault.script);
            std::vector<std::string> args = {"read", "--port", gateway.url(), "--baud", "38400"};
            args.insert(args.end(), target.begin(), target.end());
            const ProgramResult result = cli(args);
            EXPECT_EQ(result.status, 3) << result.err;
            EXPECT_NE(result.err.find(gateway.url() + fault.words), std::string::npos)
                << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_LT(result.took, 10s);
        }
    }
}

TEST(HostileGatewayCli, ADripAfterTheAcknowledgementEndsTheDialogsReading) {
    // After the selection's 0xE5 a 0x00 every 100 ms: shorter than any silence time-out.
    HostileGateway gateway(test_support::dripScript(17, {0xE5}, 0x00, 100, 20000));
    const ProgramResult result = cli({"read", "--port", gateway.url(), "--baud", "38400",
                                      "--timeout", "300", "--id", "06479587"},
                                     {.limit = 30s});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(
        result.err.find(gateway.url() + ": the line sends without stop: noise or a wrong rate?"),
        std::string::npos)
        << result.err;
    EXPECT_LT(result.took, 5s);
}

struct SearchCase {
    std::string name;
    std::vector<std::string> command;
    const char* stopped;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchOfADrippingGateway : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOfADrippingGateway, StopsWithTheReason) {
    const SearchCase& c = GetParam();
    // The first request is acknowledged, as a meter would; then a 0x00 every 100 ms.
    HostileGateway gateway(test_support::dripScript(1, {0xE5}, 0x00, 100, 60000));
    std::vector<std::string> args = c.command;
    for (const char* arg : {"--baud", "38400", "--port"}) args.push_back(arg);
    args.push_back(gateway.url());
    if (args[0] == "read-bus") {
        args.push_back("--xls");
        args.push_back(scratchFolder("hostile-read-bus") + "/bus.xls");
    }
    const ProgramResult result = cli(args, {.limit = 60s});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(
        result.err.find(std::string(c.stopped) + gateway.url() + ": 20 garbled answers in a row"),
        std::string::npos)
        << result.err;
    EXPECT_LT(result.took, 20s);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SearchOfADrippingGateway,
    ::testing::Values(
        SearchCase{
            "scan_secondary", {"scan", "--secondary"}, "duvaro-cli scan: the search stopped: "},
        SearchCase{"scan_primary", {"scan", "--primary"}, "duvaro-cli scan: the scan stopped: "},
        SearchCase{"read_bus", {"read-bus"}, "duvaro-cli read-bus: the search stopped: "}),
    [](const auto& info) { return info.param.name; });

/// A gateway in one hostile state, and how to reach it.
struct HostileState {
    const char* name;
    const char* scheme;
    HostileGateway::Script script;
};

const HostileState kStates[] = {
    {"flood", "tcp", test_support::floodScript({0x00}, 20000)},
    {"flood_of_acknowledgements", "tcp", test_support::floodScript({0xE5}, 20000)},
    {"drip", "tcp", test_support::dripScript(1, {0xE5}, 0x00, 30, 20000)},
    {"negotiation_storm", "rfc2217",
     test_support::floodScript(test_support::negotiationStorm(), 20000)},
    // The open waits for the negotiation to settle until the connect time-out, unless a
    // signal ends it.
    {"slow_negotiation", "rfc2217", test_support::repeatSlowlyScript()},
};

struct SignalCase {
    std::string name;
    const HostileState* state;
    std::vector<std::string> command;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalInHostileState : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalInHostileState, EndsTheCommandWithinASecond) {
    const SignalCase& c = GetParam();
    HostileGateway gateway(c.state->script);
    std::vector<std::string> args = c.command;
    for (const char* arg : {"--baud", "2400", "--port"}) args.push_back(arg);
    args.push_back(gateway.url(c.state->scheme));
    if (args[0] == "read-bus") {
        args.push_back("--xls");
        args.push_back(scratchFolder("signal-read-bus") + "/bus.xls");
    }
    if (args[0] == "poll") {
        args.push_back("--db");
        args.push_back(scratchFolder("signal-poll") + "/readings.sqlite");
    }
    const auto signalAfter = 500ms;
    const ProgramResult result =
        cli(args, {.limit = 20s, .signal = c.signal, .signalAfter = signalAfter});
    EXPECT_NE(result.signal, SIGKILL) << "still running long after the signal: " << result.err;
    // A second, and room for a loaded machine under sanitizers.
    EXPECT_LT(result.took, signalAfter + 2s) << result.err;
    // Commands that were still opening the line when the signal came end as interrupted; a
    // poll stopped by SIGTERM (a service stop) ends as a poll always does then.
    if (std::string(c.state->name) == "slow_negotiation" && args[0] != "read") {
        const bool serviceStop = args[0] == "poll" && c.signal == SIGTERM;
        EXPECT_EQ(result.status, serviceStop ? 0 : 130) << result.err;
    }
}

std::vector<SignalCase> signalCases() {
    const std::vector<std::vector<std::string>> commands = {
        {"read", "--id", "06479587"},
        {"scan", "--secondary"},
        {"read-bus"},
        {"poll", "--id", "06479587", "--every", "1s"}};
    std::vector<SignalCase> cases;
    for (const HostileState& state : kStates) {
        for (const std::vector<std::string>& command : commands) {
            const int signal = cases.size() % 2 == 0 ? SIGINT : SIGTERM;
            cases.push_back({std::string(state.name) + "_" +
                                 (command[0] == "read-bus" ? "read_bus" : command[0]) +
                                 (signal == SIGINT ? "_SIGINT" : "_SIGTERM"),
                             &state, command, signal});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Gateways, SignalInHostileState, ::testing::ValuesIn(signalCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace cli_test
