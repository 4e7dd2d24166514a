// duvaro-cli set-address, set-baud, set-clock, set-id, reset and send against simulated
// meters on a pseudo-terminal and behind a simulated gateway (raw and RFC 2217), with the
// simulator's log of the writes it heard.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "cli_runner.h"
#include "sim/pty_meter.h"
#include "sim/tcp_meter.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// The meters talk at 38400 baud: a short reply window keeps silent probes cheap.
constexpr int kFastRate = 38400;

// The kind of line decides what set-baud can do: the tests expect it to work over a
// pseudo-terminal and RFC 2217, and to be refused on a raw gateway, which cannot change its rate.
enum class Line { Pty, RawGateway, Rfc2217Gateway };

const char* lineName(Line line) {
    switch (line) {
        case Line::Pty:
            return "a pseudo-terminal";
        case Line::RawGateway:
            return "a raw gateway";
        case Line::Rfc2217Gateway:
            return "an RFC 2217 gateway";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out an enumerator added later.
    return "";
}

/// A simulated bus on one kind of line, for one test, with the log of the writes it heard.
class WriteBench {
  public:
    // Starts one simulator, on a pseudo-terminal or behind a TCP gateway, and keeps the port name
    // that run() hands to the program. Failures are reported with EXPECT because ASSERT returns
    // from the function, which a constructor does not allow; a bench that failed to start
    // therefore still reaches the test body.
    WriteBench(Line line, const std::vector<std::string>& descriptions,
               sim::FaultMode fault = sim::FaultMode::None, int baudConfirmMs = 0) {
        sim::MeterConfig config;
        std::string error;
        // Each description gives a kind of meter, its identification and its primary address:
        // "heat:12345678:5" is the meter that the tests reach with --address 5 or --id 12345678.
        EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
        config.baudRate = kFastRate;
        config.fault = fault;
        config.baudConfirmMs = baudConfirmMs;
        // The callback captures this and can be called while the test reads the log, hence the
        // lock. The bench must stay at one address for as long as its simulator runs.
        config.log = [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(text);
        };
        if (line == Line::Pty) {
            pty_ = std::make_unique<sim::PtyMeter>();
            EXPECT_TRUE(pty_->start(config, error)) << error;
            port_ = pty_->devicePath();
        } else {
            gateway_ = std::make_unique<sim::TcpMeter>();
            // Port 0 leaves the choice of a free port to the system, so url() is read only after
            // the start.
            EXPECT_TRUE(
                gateway_->start(config, "127.0.0.1", 0, line == Line::Rfc2217Gateway, error))
                << error;
            port_ = gateway_->url();
        }
    }
    // Stops the gateway before the members go, while the log and its mutex are still there for a
    // last call of the log callback. On a pseudo-terminal gateway_ is null.
    ~WriteBench() {
        if (gateway_) gateway_->stop();
    }

    /// `duvaro-cli COMMAND --port PORT --baud RATE ...`.
    ProgramResult run(const std::string& command, const std::vector<std::string>& options,
                      int rate = kFastRate) {
        // The rate is the one at which the program opens the line, not a setting of the meter.
        // After a successful set-baud to 9600 the caller has to pass 9600 here, since the default
        // stays 38400. The options go last, so the hexadecimal bytes of send follow its --ci.
        std::vector<std::string> args = {command, "--port", port_, "--baud", std::to_string(rate)};
        args.insert(args.end(), options.begin(), options.end());
        return runProgram(cliPath(), args);
    }
    /// The writes heard so far, as the simulator logs them.
    std::vector<std::string> writes() {
        // Returns a copy made under the lock, so a test can index it while the simulator goes on
        // logging.
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    /// False once anything reached the meters: a frame on the pseudo-terminal, a client at the
    /// gateway.
    bool untouched() const {
        // Exactly one of the two simulators exists. The gateway counts connections, so opening it
        // is enough to be noticed; the pseudo-terminal counts frames, so opening it without
        // sending is not.
        return pty_ ? pty_->framesReceived() == 0 : gateway_->clientsAccepted() == 0;
    }

  private:
    // The mutex and the log are declared before the simulators, so they are destroyed after them.
    // Moving them below would let a late log call use destroyed members.
    std::mutex mutex_;
    std::vector<std::string> log_;
    std::unique_ptr<sim::PtyMeter> pty_;
    std::unique_ptr<sim::TcpMeter> gateway_;
    std::string port_;
};

// With a start position of 0, rfind can match only at the very beginning, so the rest of the text
// is not searched.
bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// The steps share one bench and build on each other: set-address moves the meter from 5 to 9, so
// the later steps address 9, and set-id finds it by its old identification before changing that.
// Reordering the table breaks both the addresses and the log indexes checked at the end.
TEST(WriteCommands, EachCommandWritesAndProvesItOnEveryLine) {
    for (Line line : {Line::Pty, Line::RawGateway, Line::Rfc2217Gateway}) {
        SCOPED_TRACE(lineName(line));
        WriteBench bench(line, {"heat:12345678:5", "water:22222222:7"});
        struct Step {
            const char* command;
            std::vector<std::string> options;
            int status;
            const char* out;  // the start of standard output
        } steps[] = {
            {"set-address",
             {"--address", "5", "--to", "9"},
             0,
             "verified: 123456782D2C0804 answers at primary address 9 now\n"},
            {"set-clock",
             {"--address", "9", "--to", "2030-01-02T03:04"},
             0,
             "verified: the meter's clock shows 2030-01-02T03:0"},
            {"set-id",
             {"--id", "12345678", "--to", "87654321"},
             0,
             "verified: the meter answers as 876543212D2C0804 now\n"},
            {"reset",
             {"--address", "9", "--subcode", "01"},
             0,
             "verified: the meter answers after its reset\n"},
            {"send", {"--address", "9", "--ci", "50"}, 0, "answer: acknowledgement: E5\n"},
        };
        for (const Step& step : steps) {
            const ProgramResult result = bench.run(step.command, step.options);
            EXPECT_EQ(result.status, step.status) << step.command << ": " << result.err;
            // Only the start is compared. For the clock the expected text stops at "03:0", so a
            // meter set to 03:04 whose clock has run on to 03:05 before it is read back still
            // passes.
            EXPECT_TRUE(startsWith(result.out, step.out)) << step.command << ": " << result.out;
        }
        // Runs after the other steps because it takes the meter to 9600 baud, where a run at the
        // default rate would no longer reach it.
        const ProgramResult baud = bench.run("set-baud", {"--address", "9", "--to", "9600"});
        if (line == Line::RawGateway) {
            EXPECT_EQ(baud.status, 7) << baud.err;
            EXPECT_NE(baud.err.find("refused: nothing written: the line cannot change its rate"),
                      std::string::npos)
                << baud.err;
        } else {
            EXPECT_EQ(baud.status, 0) << baud.err;
            EXPECT_EQ(baud.out, "verified: the meter answers at 9600 baud now\n");
            // A separate program run at 9600 shows that the meter really changed its rate, and
            // that the identification written by set-id is still there.
            const ProgramResult read = bench.run("read", {"--address", "9"}, 9600);
            EXPECT_EQ(read.status, 0) << read.err;
            EXPECT_NE(read.out.find("87654321"), std::string::npos) << read.out;
        }
        const std::vector<std::string> writes = bench.writes();
        // The five steps log one write each and set-baud adds the sixth, except on the raw
        // gateway, where it is refused before writing. ASSERT stops the test here, since the lines
        // below index the list.
        ASSERT_EQ(writes.size(), line == Line::RawGateway ? 5u : 6u);
        // The last byte, 09, is the new address. The entry order follows the steps: 0 is
        // set-address, 1 set-clock and 2 set-id.
        EXPECT_EQ(writes[0], "123456782D2C0804: CI 51 01 7A 09: acknowledged: primary address 9");
        // The identification travels with its lowest byte first, so 87654321 is sent as 21 43 65
        // 87. The entry still begins with the old identification, under which the meter took the
        // write.
        EXPECT_EQ(writes[2],
                  "123456782D2C0804: CI 51 0C 79 21 43 65 87: acknowledged: identification "
                  "87654321");
    }
}

// All cases run on one bench and none of them may write, so a single look at the log after the
// loop covers them all.
TEST(WriteCommands, RefusalsAndBadValuesSendNoWrite) {
    for (Line line : {Line::Pty, Line::RawGateway}) {
        SCOPED_TRACE(lineName(line));
        // The second and third meters are there to be in the way: one holds primary address 7, the
        // other identification 12345679, and the refused cases aim at exactly these.
        WriteBench bench(line, {"heat:12345678:5", "water:22222222:7", "heat:12345679:8"});
        struct Case {
            const char* command;
            std::vector<std::string> options;
            int status;
            const char* err;  // in standard error
        } cases[] = {
            {"set-address",
             {"--address", "5", "--to", "7"},
             7,
             "duvaro-cli set-address: refused: nothing written: primary address 7 is taken: "
             "2222222277041407 answers there (--force writes anyway)"},
            {"set-address",
             {"--address", "5", "--to", "251"},
             64,
             "duvaro-cli set-address: --to takes a primary address from 0 to 250, not 251\n"},
            {"set-address",
             {"--address", "5", "--to", "seven"},
             64,
             "--to takes a primary address from 0 to 250, not seven"},
            {"set-address", {"--to", "9"}, 64, "--address or --id is required"},
            {"set-address",
             {"--address", "5", "--id", "12345678", "--to", "9"},
             64,
             "--address and --id exclude each other"},
            {"set-id",
             {"--address", "5", "--to", "12345679"},
             7,
             "refused: nothing written: 123456792D2C0804 is taken: 123456792D2C0804 answers its "
             "selection"},
            {"set-id",
             {"--address", "5", "--to", "1234567A"},
             64,
             "--to takes eight decimal digits, not 1234567A"},
            {"set-baud",
             {"--address", "5", "--to", "56000"},
             64,
             "--to takes 300, 600, 1200, 2400, 4800, 9600, 19200 or 38400, not 56000"},
            {"set-clock",
             {"--address", "5", "--to", "2027-02-29T00:00"},
             64,
             "--to takes now or a time YYYY-MM-DDTHH:MM (2000 to 2099), not 2027-02-29T00:00"},
            {"reset",
             {"--address", "5", "--subcode", "100"},
             64,
             "--subcode takes one byte as two hexadecimal digits, not 100"},
            {"send",
             {"--address", "5", "--ci", "5G"},
             64,
             "--ci takes one byte as two hexadecimal digits, not 5G"},
            {"send", {"--address", "5", "--ci", "51", "01", "7AX"}, 64, "is not hexadecimal bytes"},
            {"send", {"--address", "5"}, 64, "--ci is required"},
        };
        for (const Case& c : cases) {
            const ProgramResult result = bench.run(c.command, c.options);
            // Status 64 stands for a command line that is wrong in itself, 7 for a valid one that
            // is refused because of what the bus answered. The last option goes into the failure
            // message, as most cases differ only there.
            EXPECT_EQ(result.status, c.status)
                << c.command << " " << c.options.back() << ": " << result.err;
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "") << c.command;
        }
        // The first log entry is read only when the expectation fails, which means that there is
        // one; on an empty log the streamed part is not evaluated.
        EXPECT_TRUE(bench.writes().empty()) << bench.writes()[0];
        // --force writes where another meter answers.
        const ProgramResult forced =
            bench.run("set-address", {"--address", "5", "--to", "7", "--force"});
        // This run comes after the check of the log because it does write. The meter from address
        // 5 joins the water meter at 7, so the write is acknowledged but the reading that should
        // prove it fails, which gives 6 and not 0.
        EXPECT_EQ(forced.status, 6) << "two meters answer at 7 now: " << forced.err;
        EXPECT_NE(
            forced.err.find("not verified: acknowledged, but the reading at primary address 7 "
                            "since gives"),
            std::string::npos)
            << forced.err;
    }
}

// Covers three ways to status 2: a meter that takes no writes, a value that the meter rejects, and
// an address where nobody answers. Only in the last case does the program stop before writing.
TEST(WriteCommands, AMeterThatDoesNotAcknowledgeExits2) {
    for (Line line : {Line::Pty, Line::RawGateway}) {
        WriteBench readOnly(line, {"heat:12345678:5"}, sim::FaultMode::ReadOnly);
        const ProgramResult refused = readOnly.run("set-address", {"--address", "5", "--to", "9"});
        EXPECT_EQ(refused.status, 2) << lineName(line);
        // The message speaks of the write, so the reading that set-address does beforehand has
        // succeeded; a meter that was silent altogether would give the "nothing written" text
        // expected further down.
        EXPECT_NE(refused.err.find("duvaro-cli set-address: not acknowledged: no acknowledgement "
                                   "of the write (primary address 9)"),
                  std::string::npos)
            << refused.err;
    }

    WriteBench bench(Line::Pty, {"heat:12345678:5"});
    // Address 251, sent raw: the meter does not take it.
    const ProgramResult raw = bench.run("send", {"--address", "5", "--ci", "51", "01", "7A", "FB"});
    // FB is 251, one above the highest primary address. set-address rejects that number on its
    // command line with 64, so only send can bring it to the meter.
    EXPECT_EQ(raw.status, 2) << raw.err;
    // For send the silence is a result, printed on standard output, even though the status reports
    // a failure.
    EXPECT_EQ(raw.out, "answer: silence\n");
    const ProgramResult nobody = bench.run("set-clock", {"--address", "30"});
    EXPECT_EQ(nobody.status, 2);
    EXPECT_NE(nobody.err.find("nothing written: the meter does not answer at primary address 30"),
              std::string::npos)
        << nobody.err;
    const std::vector<std::string> writes = bench.writes();
    // Only the first entry is looked at, so the test does not fix how many times a write without
    // an acknowledgement is sent.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(
        writes[0],
        "123456782D2C0804: CI 51 01 7A FB: not acknowledged: primary address 251 is above 250");
}

// The simulated meter acknowledges the change but stays at 38400. The program has to switch its
// line to 9600, give up after the confirmation time, return to 38400 and find the meter there. A
// raw gateway is left out because set-baud is refused on it.
TEST(WriteCommands, AnUnconfirmedBaudChangeGoesBackAndExits6) {
    for (Line line : {Line::Pty, Line::Rfc2217Gateway}) {
        SCOPED_TRACE(lineName(line));
        WriteBench bench(line, {"heat:12345678:5"}, sim::FaultMode::KeepsRate);
        // No answer can come at 9600, so the whole confirmation time is spent on each line; one
        // second keeps that short.
        const ProgramResult result =
            bench.run("set-baud", {"--address", "5", "--to", "9600", "--confirm-within", "1"});
        EXPECT_EQ(result.status, 6) << result.err;
        EXPECT_NE(result.err.find("duvaro-cli set-baud: not verified: acknowledged, but no reading "
                                  "at 9600 baud answered within 1 s"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("back at 38400 baud the meter answers"), std::string::npos)
            << result.err;
        // Runs at the default 38400, so an answer proves that the meter was not lost at another
        // rate.
        EXPECT_EQ(bench.run("read", {"--address", "5"}).status, 0) << "still at its rate";
    }
}

TEST(WriteCommands, AMeterGoesBackToItsRateWhenNobodyTalksAtTheNewOne) {
    // Three seconds to go back: room for the first read to come in before, on a loaded machine.
    WriteBench bench(Line::Pty, {"heat:12345678:5"}, sim::FaultMode::None, 3000);
    // A raw baud change does not switch the line: the meter is alone at 9600.
    const ProgramResult sent = bench.run("send", {"--address", "5", "--ci", "BD"});
    // Without an acknowledged change the checks below would prove nothing, so the test ends here
    // if it failed.
    ASSERT_EQ(sent.status, 0) << sent.err;
    // This read uses 38400 while the meter listens at 9600, so it gets no answer. It also does not
    // count as traffic at the new rate, and the meter's time to go back keeps running.
    EXPECT_EQ(bench.run("read", {"--address", "5"}).status, 2) << "it is at 9600 now";
    // The 3000 ms began with the change, before the failed read, so a further 3500 ms is past
    // their end however quickly that read returned.
    std::this_thread::sleep_for(3500ms);
    const ProgramResult back = bench.run("read", {"--address", "5"});
    EXPECT_EQ(back.status, 0) << back.err;
    const std::vector<std::string> writes = bench.writes();
    // The first entry is the change itself, the second the meter's own return to its rate.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1],
              "123456782D2C0804: back at 38400 baud: nothing came to it at 9600 baud within 3000 "
              "ms");
}

// The whole table is compared for set-address, while the other commands are only checked for the
// heading and a write frame. Neither loop needs an answer from the meters, which are there to show
// that nothing reaches them.
TEST(WriteCommands, ADryRunPrintsTheFramesAndSendsNothing) {
    for (Line line : {Line::Pty, Line::Rfc2217Gateway}) {
        SCOPED_TRACE(lineName(line));
        WriteBench bench(line, {"heat:12345678:5", "water:22222222:7"});
        const ProgramResult address =
            bench.run("set-address", {"--address", "5", "--to", "9", "--dry-run"});
        EXPECT_EQ(address.status, 0) << address.err;
        // The byte before the final 16 is the low byte of a sum. In the short frame 40 + 05 gives
        // 45; in the long one 73 + 05 + 51 + 01 + 7A + 09 is 14D, which leaves 4D. The length 06
        // counts the same six bytes. The verifying frames go to 9, where the meter would answer
        // after the write.
        EXPECT_EQ(
            address.out,
            "dry run, nothing sent: primary address 9 to primary address 5\n"
            "Step                       Frame                                 Bytes\n"
            "read the meter             SND_NKE to 5                          10 40 05 45 16\n"
            "read the meter             REQ_UD2 to 5 (FCB 1)                  10 7B 05 80 16\n"
            "check the address is free  SND_NKE to 9                          10 40 09 49 16\n"
            "write                      SND_NKE to 5                          10 40 05 45 16\n"
            "write                      SND_UD to 5 (FCB 1), CI 51: 01 7A 09  68 06 06 68 73 "
            "05 51 01 7A 09 4D 16\n"
            "verify                     SND_NKE to 9                          10 40 09 49 16\n"
            "verify                     REQ_UD2 to 9 (FCB 1)                  10 7B 09 84 16\n");
        for (const std::vector<std::string>& run : std::vector<std::vector<std::string>>{
                 {"set-baud", "--id", "12345678", "--to", "9600", "--dry-run"},
                 {"set-clock", "--address", "5", "--dry-run"},
                 {"set-id", "--address", "5", "--to", "11111111", "--dry-run"},
                 {"reset", "--address", "5", "--dry-run"},
                 {"send", "--address", "5", "--ci", "51", "01", "7A", "09", "--dry-run"},
             }) {
            // The first element is the command and the rest are its options, so each row needs at
            // least the command.
            const ProgramResult result = bench.run(run[0], {run.begin() + 1, run.end()});
            EXPECT_EQ(result.status, 0) << run[0] << ": " << result.err;
            EXPECT_TRUE(startsWith(result.out, "dry run, nothing sent: ")) << result.out;
            // A plan that listed only the reading steps would pass the check above; this one
            // requires the frame that carries the write.
            EXPECT_NE(result.out.find("SND_UD to "), std::string::npos) << result.out;
        }
        // An empty log alone would still allow reading, since the log holds writes, so untouched()
        // is asked as well.
        EXPECT_TRUE(bench.writes().empty());
        EXPECT_TRUE(bench.untouched()) << "the port was not even opened";
    }
}

// Needs no meter: --help is answered without a port. A new or renamed option has to be changed in
// this table too.
TEST(WriteCommands, TheUsageComesFromTheTableOfOptions) {
    struct Case {
        const char* command;
        const char* synopsis;
        std::vector<const char*> options;  // listed besides the common ones
    } cases[] = {
        {"set-address",
         "--port PORT (--address N | --id 16HEX) --to M [OPTIONS]",
         {"--to M", "--force"}},
        {"set-baud",
         "--port PORT (--address N | --id 16HEX) --to RATE [OPTIONS]",
         {"--to RATE", "--confirm-within S"}},
        {"set-clock",
         "--port PORT (--address N | --id 16HEX) [OPTIONS]",
         {"--to now|YYYY-MM-DDTHH:MM"}},
        {"set-id",
         "--port PORT (--address N | --id 16HEX) --to NNNNNNNN [OPTIONS]",
         {"--to NNNNNNNN", "--force"}},
        {"reset", "--port PORT (--address N | --id 16HEX) [OPTIONS]", {"--subcode XX"}},
        {"send",
         "--port PORT (--address N | --id 16HEX) --ci XX [OPTIONS] [HEX...]",
         {"--ci XX", "HEX"}},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runProgram(cliPath(), {c.command, "--help"});
        EXPECT_EQ(result.status, 0) << c.command;
        // The expected text ends with a line break, so the synopsis must be the complete first
        // line, with nothing added behind it.
        EXPECT_TRUE(startsWith(
            result.out, std::string("usage: duvaro-cli ") + c.command + " " + c.synopsis + "\n"))
            << result.out;
        std::vector<const char*> listed = {"--baud RATE",  "--parity none|odd|even",
                                           "--timeout MS", "--no-echo-check",
                                           "--dry-run",    "--show-frames"};
        listed.insert(listed.end(), c.options.begin(), c.options.end());
        // The line break and two blanks before the option, and the two blanks after it, match only
        // an entry of the option list. "--to M" in the synopsis does not count, and neither does a
        // longer option that merely begins the same way.
        for (const char* option : listed)
            EXPECT_NE(result.out.find(std::string("\n  ") + option + "  "), std::string::npos)
                << c.command << " lists " << option << "\n"
                << result.out;
        // These are the statuses that the tests above expect from unverified and refused writes,
        // so the help has to explain them.
        EXPECT_NE(result.out.find("6 acknowledged but not verified"), std::string::npos);
        EXPECT_NE(result.out.find("7 refused before sending"), std::string::npos);
    }
}

TEST(WriteCommands, ShowFramesShowsEveryFrameSentAndReceived) {
    WriteBench bench(Line::Pty, {"heat:12345678:5"});
    const ProgramResult result =
        bench.run("set-address", {"--address", "5", "--to", "9", "--show-frames"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The silence at 9 is what shows the address to be free. The frames go to standard error,
    // which leaves standard output to the result.
    EXPECT_NE(result.err.find("> SND_NKE to 9: 10 40 09 49 16\n< silence\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("> SND_UD to 5 (FCB 1), CI 51: 01 7A 09: 68 06 06 68 73 05 51 01 7A "
                              "09 4D 16\n< acknowledgement: E5\n"),
              std::string::npos)
        << result.err;
    // The reply is compared only up to 68, the start of a long frame, so the meter's data can
    // change without breaking this test.
    EXPECT_NE(result.err.find("> REQ_UD2 to 9 (FCB 1): 10 7B 09 84 16\n< frame: 68 "),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace cli_test
