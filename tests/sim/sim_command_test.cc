/*
 * Checks the simulator's option parser and usage text by calling them directly, and the built
 * program by running it as a child process. SimProcess starts the program, reads its standard
 * output through a pipe and reaps it with stop. The program tests keep one order: read the first
 * line, which waits until the program has printed or ended, then look at the link where there is
 * one, and last stop the process and compare its exit status. The links they create carry the
 * test's process id, so parallel runs do not collide.
 */
#include "sim/sim_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "scan/scan_worker.h"
#include "sim/samples.h"
#include "tests/scan/test_owner.h"

namespace sim {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(SimOptions, Table) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{}, true},
        {{"--sample", "water", "--id", "12345678", "--fault", "noise"}, true},
        {{"--baud", "9600", "--parity", "none", "--paced", "--link", "/tmp/x"}, true},
        {{"--help"}, true},
        {{"--sample", "gas"}, false},
        {{"--fault", "loud"}, false},
        {{"--id", "12345678x"}, false},
        {{"--baud", "9600"}, true},  // the meters' rate, on any line
        {{"--baud", "0", "--paced"}, false},
        {{"--baud-confirm", "5"}, true},
        {{"--baud-confirm", "0"}, false},
        {{"--baud-confirm", "3601"}, false},
        {{"--baud-confirm", "1.5"}, false},
        {{"--fault", "read-only"}, true},
        {{"--fault", "keeps-rate"}, true},
        {{"--parity", "mark"}, false},
        {{"--reply", "/nonexistent/reply.hex"}, false},
        {{"--link"}, false},
        {{"--verbose"}, false},
        {{"--meter", "heat:1:2", "--meter", "water::250:ELS", "--list"}, true},
        {{"--meter", "gas"}, false},
        {{"--meter", "heat", "--sample", "water"}, false},
        {{"--bus", "/nonexistent/bus.txt"}, false},
        {{"--tcp", "127.0.0.1:0", "--rfc2217", "--baud", "9600", "--echo", "--latency", "50"},
         true},
        {{"--tcp", "[::1]:4001", "--fault", "hang-up"}, true},
        {{"--rfc2217"}, false},  // needs --tcp
        {{"--tcp", "127.0.0.1"}, false},
        {{"--tcp", "127.0.0.1:0", "--link", "/tmp/x"}, false},
        {{"--latency", "-5"}, false},
    };
    for (const Case& c : cases) {
        SimOptions options;
        std::string error;
        EXPECT_EQ(parseSimOptions(c.args, options, error), c.ok)
            << (c.args.empty() ? "" : c.args[0]) << ": " << error;
    }
    // One options object goes through the three parses below, so each group checks only fields
    // that its own arguments set.
    SimOptions options;
    std::string error;
    ASSERT_TRUE(parseSimOptions(
        {"--baud", "9600", "--parity", "none", "--paced", "--fault", "ack-once"}, options, error));
    EXPECT_EQ(options.meter.baudRate, 9600);
    EXPECT_EQ(options.meter.parity, 0);
    EXPECT_TRUE(options.meter.paced);
    EXPECT_EQ(options.meter.fault, FaultMode::AckOnce);
    ASSERT_TRUE(parseSimOptions({"--baud-confirm", "12"}, options, error));
    // The option takes seconds and the field holds milliseconds: 12 becomes 12000.
    EXPECT_EQ(options.meter.baudConfirmMs, 12000);

    ASSERT_TRUE(parseSimOptions({"--tcp", "[::1]:0", "--rfc2217", "--latency", "250", "--echo"},
                                options, error));
    EXPECT_TRUE(options.tcp && options.rfc2217 && options.meter.echo);
    // The brackets only part the IPv6 address from the port: [::1]:0 gives host ::1 and port 0.
    EXPECT_EQ(options.tcpHost, "::1");
    EXPECT_EQ(options.tcpPort, 0);
    EXPECT_EQ(options.meter.latencyMs, 250);
}

TEST(SimUsage, ListsSamplesAndFaults) {
    std::string usage = simUsage();
    for (const Sample& sample : samples())
        EXPECT_NE(usage.find(sample.name + ": "), std::string::npos);
    for (const auto& fault : faultModeNames())
        EXPECT_NE(usage.find(fault.first + ": "), std::string::npos);
}

/// duvaro-sim as a child process with its output on a pipe.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& args) {
        const char* buildDir = std::getenv("DUVARO_BUILD_DIR");
        std::string program = std::string(buildDir ? buildDir : ".") + "/sim/duvaro-sim";
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // The pointers borrow from program and args, which stay in place until execv replaces
            // the process. The list must end in a null pointer.
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // With the parent's copy of the write end closed, only the child holds one, so a child
        // that ends without printing gives end of file instead of a read that blocks forever.
        output_ = ::fdopen(out[0], "r");
    }
    // A test that has called stop itself left pid_ at -1, so the child is not signalled or waited
    // for twice.
    ~SimProcess() {
        if (pid_ > 0) stop();
        if (output_) std::fclose(output_);
    }
    std::string firstLine() {
        // Takes at most 255 characters of a line. End of file before any output gives an empty
        // string, which the tests read as "printed nothing".
        char line[256] = {};
        if (!output_ || !std::fgets(line, sizeof line, output_)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    /// Sends `signal` and returns the exit status (-1 when it did not exit normally).
    int stop(int signal = SIGTERM) {
        ::kill(pid_, signal);
        // A child that has already ended keeps its process id until waitpid, so the signal does
        // nothing to it and the status is still the one it ended with.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

TEST(SimProgram, PrintsItsDeviceLinksItAndEndsOnSigterm) {
    std::string link = "/tmp/duvaro-sim-test-" + std::to_string(::getpid());
    std::string replyFile = link + ".hex";
    // The fixed-structure sample, written out as a hex file with a comment.
    {
        // The inner scope closes the stream, so the whole file is on disk before the simulator
        // starts and reads it.
        std::ofstream hex(replyFile);
        hex << "# fixed meter\n";
        for (unsigned char b : findSample("fixed")->reply) {
            // Two hex digits, a space and the terminator fill the four characters exactly: byte
            // 0x0A becomes "0A ".
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X ", b);
            hex << pair;
        }
    }
    SimProcess sim({"--link", link, "--reply", replyFile, "--id", "424242"});
    std::string device = sim.firstLine();
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    // readlink writes no terminator; the zeroed array and the size less one make sure that there
    // is one.
    char target[PATH_MAX] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(device, target);

    scan::TestOwner owner;
    {
        // The simulator was given the id 424242, and the request asks for the same number padded
        // to eight digits.
        scan::ScanWorker worker(&owner, scan::requestFor(link, u"00424242"));
        worker.Run();
    }
    EXPECT_EQ(owner.messages(),
              (std::vector<std::pair<int, int>>{{scan::SCAN_XML_READY, 0}, {scan::SCAN_DONE, 1}}));

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_NE(::access(link.c_str(), F_OK), 0) << "the link is removed at the end";
    ::unlink(replyFile.c_str());
}

TEST(SimProgram, ASecondSimulatorLeavesTheLinkOfTheFirstAlone) {
    const std::string link = "/tmp/duvaro-sim-test-link-" + std::to_string(::getpid());
    SimProcess first({"--link", link});
    const std::string device = first.firstLine();
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    // Started only after the first has printed its device, so the link already exists when the
    // second one wants it.
    SimProcess second({"--link", link});
    EXPECT_EQ(second.firstLine(), "") << "it prints no device";
    EXPECT_EQ(second.stop(), 1);
    char target[PATH_MAX] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(device, target) << "the first one's link is kept";
    // A closed terminal ends it as SIGTERM does, and its link goes with it.
    EXPECT_EQ(first.stop(SIGHUP), 0);
    EXPECT_NE(::access(link.c_str(), F_OK), 0);
    // access follows a link and would also fail on one whose device is gone; lstat looks at the
    // link itself and so shows that it was removed.
    struct stat left {};
    EXPECT_NE(::lstat(link.c_str(), &left), 0);
}

TEST(SimProgram, ListensOnAFreePortAndPrintsItsUrl) {
    SimProcess sim({"--tcp", "127.0.0.1:0", "--rfc2217"});
    const std::string url = sim.firstLine();
    ASSERT_EQ(url.rfind("rfc2217://127.0.0.1:", 0), 0u) << url;
    // Port 0 asked the system to choose, so the URL must carry the real port: everything after the
    // last colon, and above 0.
    EXPECT_GT(std::stoi(url.substr(url.rfind(':') + 1)), 0);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProgram, BadUsageExits64) {
    SimProcess sim({"--fault", "loud"});
    // Only standard output is on the pipe, so an error message on standard error would not show up
    // here.
    EXPECT_EQ(sim.firstLine(), "");
    EXPECT_EQ(sim.stop(), 64);
}

}  // namespace
}  // namespace sim
