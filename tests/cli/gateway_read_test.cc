// duvaro-cli read through Ethernet gateways on loopback: the simulator's own (raw and
// RFC 2217), and Debian's ser2net in front of the simulator's pseudo-terminal.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/core/reading_report.h"
#include "cli_runner.h"
#include "expected_reading.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"
#include "sim/tcp_meter.h"
#include "tests/support/loopback.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// An absolute path is needed, because execl does not search PATH.
const char* const kSer2net = "/usr/sbin/ser2net";

// The exact standard output of a successful reading here: the heat sample's reply, decoded in this
// process and formatted as a table.
std::string heatTable() {
    const ExpectedReading expected = expectedReading(sim::findSample("heat")->reply);
    return app::formatReading(expected.identification, expected.points, expected.meanings,
                              app::ReportFormat::Table);
}

// Reads the meter 06479587 at the given port. Extra options follow the fixed ones, so a case adds
// only what sets it apart.
ProgramResult readAt(const std::string& port, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"read", "--port", port, "--id", "06479587"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(cliPath(), args);
}

TEST(GatewayRead, ReadsThroughTheSimulatedGateways) {
    struct Case {
        const char* what;
        bool rfc2217;
        sim::MeterConfig meter;
        std::vector<std::string> options;
        int status;
        const char* errorPart;  ///< in standard error; null: standard error is empty
    };
    sim::MeterConfig at9600;
    at9600.baudRate = 9600;
    sim::MeterConfig echoing;
    echoing.echo = true;
    sim::MeterConfig slow;
    // The default time-out runs out before a reply this late, while 3000 ms outlasts it. The same
    // meter therefore serves the failing and the succeeding case below.
    slow.latencyMs = 1800;
    sim::MeterConfig hangingUp;
    hangingUp.fault = sim::FaultMode::HangUp;
    // The echo cases differ only in --no-echo-check: without it the echoed request is dropped and
    // the reading succeeds, with it the echo is taken for the reply and status 3 follows.
    const Case cases[] = {
        {"raw", false, {}, {}, 0, nullptr},
        {"rfc2217 at the meter's rate", true, at9600, {"--baud", "9600"}, 0, nullptr},
        {"rfc2217 at another rate", true, at9600, {"--timeout", "300"}, 2, "请求超时"},
        {"echo", false, echoing, {}, 0, nullptr},
        {"echo kept", false, echoing, {"--no-echo-check"}, 3, "返回的报文不正确"},
        {"slow gateway", false, slow, {}, 2, "请求超时"},
        {"slow gateway, --timeout", false, slow, {"--timeout", "3000"}, 0, nullptr},
        {"hang-up", false, hangingUp, {}, 3, "closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::TcpMeter gateway;
        std::string error;
        // Port 0 lets the system pick a free port, so the address has to come from url() after the
        // start.
        ASSERT_TRUE(gateway.start(c.meter, "127.0.0.1", 0, c.rfc2217, error)) << error;
        const ProgramResult result = readAt(gateway.url(), c.options);
        EXPECT_EQ(result.status, c.status) << result.err;
        // A success must match the whole table and leave standard error empty; a failure is
        // checked for a fragment of its message only.
        if (c.errorPart == nullptr) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, heatTable());
        } else {
            EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
        }
    }
}

TEST(GatewayRead, UnreachableGatewayIsAPortFailureWithItsAddress) {
    // Bound but never listening: connecting is refused, and no other socket can take the
    // port in the meantime.
    const test_support::ReservedPort closed;
    ASSERT_NE(closed.port(), 0);
    struct Case {
        std::string port;
        std::string reason;
    } cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(closed.port()), "Connection refused"},
        {"rfc2217://[::1]:" + std::to_string(closed.port()), "Connection refused"},
        {std::string("tcp://") + test_support::kUnresolvableHost + ":10001",
         std::string("cannot resolve ") + test_support::kUnresolvableHost},
    };
    for (const Case& c : cases) {
        const ProgramResult result = readAt(c.port);
        EXPECT_EQ(result.status, 1) << c.port;
        // The message must repeat the port exactly as it was given, with scheme and any brackets.
        EXPECT_NE(result.err.find("cannot connect to " + c.port), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(GatewayRead, BadTimeoutsAndPortsAreUsageErrors) {
    // Zero, a trailing letter, too large a number, and a value for an option that takes none. The
    // first list names its type because the compiler cannot deduce one from nested braces alone.
    for (std::vector<std::string> options : {std::vector<std::string>{"--timeout", "0"},
                                             {"--timeout", "5x"},
                                             {"--timeout=600001"},
                                             {"--no-echo-check=yes"}}) {
        // Status 64 rather than a port failure shows that the options are judged before the port
        // matters.
        const ProgramResult result = readAt("/dev/null", options);
        EXPECT_EQ(result.status, 64) << options[0];
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
    // An incomplete address, by contrast, counts as a port failure with status 1, not as a usage
    // error.
    const ProgramResult result = readAt("tcp://host");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("needs HOST:PORT"), std::string::npos) << result.err;
}

/// ser2net (4.x) on 127.0.0.1 with one connection, started and stopped by the test.
class Ser2net {
  public:
    /// `accepter` without its address: "tcp" or "telnet(rfc2217),tcp".
    Ser2net(const std::string& accepter, const std::string& device) {
        // The port is chosen first because the configuration has to name it.
        port = test_support::freePort();
        folder_ = scratchFolder("ser2net");
        const std::string config = folder_ + "/ser2net.yaml";
        // The stream closes with this statement, so the file is complete before the child process
        // reads it. 2400e81 stands for 2400 baud, even parity, 8 data bits and 1 stop bit.
        std::ofstream(config) << "connection: &meter\n"
                              << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
                              << "  connector: serialdev," << device << ",2400e81,local\n";
        pid_ = fork();
        if (pid_ == 0) {
            const std::string log = folder_ + "/ser2net.log";
            // Standard output truncates the log and standard error then appends to it. Opening
            // them the other way round could wipe what was already logged.
            freopen(log.c_str(), "w", stdout);
            freopen(log.c_str(), "a", stderr);
            // -n stays in the foreground, -u takes no UUCP lock, -P keeps the pid file here.
            const std::string pidFile = folder_ + "/ser2net.pid";
            execl(kSer2net, kSer2net, "-n", "-u", "-P", pidFile.c_str(), "-c", config.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and the buffered output
            // inherited from the test process, which would otherwise run or be printed twice.
            _exit(127);
        }
    }
    ~Ser2net() {
        // After a failed fork pid_ is -1, and kill(-1, ...) would signal every process this user
        // may signal.
        if (pid_ <= 0) return;
        // Waiting after the signal reaps the child and makes sure ser2net has let go of the device
        // before the destructor returns.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    /// True once the accepter takes connections (ser2net needs a moment to start).
    bool ready() const {
        // 100 attempts with 50 ms between them give ser2net about 5 seconds to start.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (test_support::accepting(port)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    std::string log() const { return fileBytes(folder_ + "/ser2net.log"); }
    int port = 0;

  private:
    std::string folder_;
    pid_t pid_ = -1;
};

TEST(GatewayRead, ReadsThroughSer2netRawAndRfc2217) {
    if (access(kSer2net, X_OK) != 0)
        GTEST_SKIP() << "ser2net is not installed (" << kSer2net << ")";
    struct Case {
        const char* accepter;
        const char* scheme;
    } cases[] = {{"tcp", "tcp://"}, {"telnet(rfc2217),tcp", "rfc2217://"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepter);
        // Declared before the gateway and so destroyed after it: ser2net is stopped while its
        // device still exists.
        sim::PtyMeter meter;  // its own line each, as ser2net holds a device while connected
        std::string error;
        ASSERT_TRUE(meter.start({}, error)) << error;
        Ser2net gateway(c.accepter, meter.devicePath());
        // A successful probe is itself a connection, which makes ser2net open the device; hence
        // the pause before the real reading.
        ASSERT_TRUE(gateway.ready()) << gateway.log();
        const std::string url = std::string(c.scheme) + "127.0.0.1:" + std::to_string(gateway.port);
        // ser2net opens the device for each connection; give it back between readings.
        std::this_thread::sleep_for(200ms);
        const ProgramResult result = readAt(url);
        EXPECT_EQ(result.status, 0) << result.err << gateway.log();
        EXPECT_EQ(result.out, heatTable());
        // One request shows that the reading succeeded at the first try, without a repeat hidden
        // behind a correct table.
        EXPECT_EQ(meter.dataRequests(), 1);
        if (std::string(c.scheme) == "rfc2217://") {
            // A pseudo-terminal has no modem lines: said once, and the reading goes on.
            EXPECT_NE(result.err.find("DTR/RTS"), std::string::npos) << result.err;
            // The first and the last occurrence are the same, so the remark appears exactly once.
            EXPECT_EQ(result.err.find("DTR/RTS"), result.err.rfind("DTR/RTS"));
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

}  // namespace
}  // namespace cli_test
