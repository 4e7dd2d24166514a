#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "files/read_file.h"
#include "tests/cli/cli_runner.h"

namespace {

using cli_test::cliPath;
using cli_test::ProgramResult;
using cli_test::runProgram;

// No port, file or broker of these exists: each command must refuse its command line before it
// looks for one.
constexpr const char* kNoPort = "/nonexistent/ttyUSB0";

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  ///< the first line of standard error after "duvaro-cli COMMAND: "
};

void expectRefused(const UsageCase& c) {
    const ProgramResult result = runProgram(cliPath(), c.args);
    const std::string first = "duvaro-cli " + c.args[0] + ": " + c.message + "\n";
    EXPECT_EQ(result.status, 64) << first << result.err;
    EXPECT_EQ(result.err.substr(0, first.size()), first) << result.err;
    EXPECT_NE(result.err.find("usage: duvaro-cli " + c.args[0]), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(OptionChecks, AFlagGivenAValueIsRefusedByEveryCommand) {
    const UsageCase cases[] = {
        {{"scan", "--port", kNoPort, "--primary=yes"}, "--primary takes no value"},
        {{"scan", "--port", kNoPort, "--secondary=no"}, "--secondary takes no value"},
        {{"scan", "--port", kNoPort, "--hex-digits=1"}, "--hex-digits takes no value"},
        {{"read-bus", "--port", kNoPort, "--xls", "bus.xls", "--primary=1"},
         "--primary takes no value"},
        {{"read", "--port", kNoPort, "--id", "06479587", "--show-reply=1"},
         "--show-reply takes no value"},
        {{"poll", "--port", kNoPort, "--bus=yes"}, "--bus takes no value"},
        {{"poll", "--port", kNoPort, "--bus", "--primary=0"}, "--primary takes no value"},
        {{"poll", "--port", kNoPort, "--id", "06479587", "--mqtt", "mqtt://127.0.0.1",
          "--ha-discovery=false"},
         "--ha-discovery takes no value"},
        {{"history", "--help=1"}, "--help takes no value"},
        {{"export", "--help=yes"}, "--help takes no value"},
        {{"decode", "--help=yes"}, "--help takes no value"},
        {{"scan", "--help=no"}, "--help takes no value"},
    };
    for (const UsageCase& c : cases) expectRefused(c);
}

// Every command reads its options by one table, so an unknown name is named as such wherever
// it stands, and an empty value (which would quietly mean the default file, or no file) is
// refused like a missing one.
TEST(OptionChecks, UnknownNamesAndEmptyValuesAreRefusedByEveryCommand) {
    const UsageCase cases[] = {
        {{"scan", "--port", kNoPort, "--frob"}, "unknown option --frob"},
        {{"read-bus", "--port", kNoPort, "--xls", "bus.xls", "--address", "5"},
         "unknown option --address"},
        {{"read-bus", "--port", kNoPort, "--format", "xml"}, "unknown format xml"},
        {{"read-bus", "--port", kNoPort}, "--xls is required (or --format json|csv)"},
        {{"decode", "--frob"}, "unknown option --frob"},
        {{"export", "stray"}, "unexpected argument stray"},
        {{"history", "--db", "", "--format", "csv"}, "--db needs a value, not an empty one"},
        {{"history", "--db", "h.sqlite", "--id=", "--format", "csv"},
         "--id needs a value, not an empty one"},
        {{"export", "--xml", "", "--xls", "out.xls"}, "--xml needs a value, not an empty one"},
        {{"read", "--port", kNoPort, "--id", "06479587", "--xml="},
         "--xml needs a value, not an empty one"},
        {{"scan", "--port", ""}, "--port needs a value, not an empty one"},
    };
    for (const UsageCase& c : cases) expectRefused(c);
}

TEST(OptionChecks, DecodeRefusesStandardInputBeyondTheLimitAsAnInputThatCannotBeRead) {
    const std::string input = cli_test::scratchFolder("decode_large") + "/input";
    std::ofstream(input) << "68 03 03 68 08 01 70 79 16\n";
    // Sparse: the size is there without the disk space.
    ASSERT_EQ(truncate(input.c_str(), static_cast<off_t>(files::kMaxInputSize) + 1), 0);
    const ProgramResult result = cli_test::runProgramWithInput(cliPath(), {"decode"}, input);
    EXPECT_EQ(result.status, 66);
    EXPECT_EQ(result.err,
              "duvaro-cli decode: the standard input holds more than the 256 MiB (268435456 "
              "bytes) that an input may have\n");
    EXPECT_EQ(result.out, "");
}

}  // namespace
