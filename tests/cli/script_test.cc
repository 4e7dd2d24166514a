/*
 * Runs the read-simulated-meter script as a user would, with the build folder and an output
 * folder, and checks the address it prints, the two files it leaves and that its simulator has
 * ended; without arguments it must show its usage and exit with 64.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_runner.h"
#include "expected_reading.h"
#include "sim/samples.h"

namespace cli_test {
namespace {

TEST(ReadSimulatedMeterScript, ReadsTheDefaultMeterAndStopsTheSimulator) {
    const ExpectedReading expected = expectedReading(sim::findSample("heat")->reply);
    const std::string out = scratchFolder("script") + "/out";
    const ProgramResult result =
        runProgram(sourceDir() + "/scripts/read-simulated-meter", {buildDir(), out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(
        result.out.find("Address       " + std::string(expected.identification.address.begin(),
                                                       expected.identification.address.end())),
        std::string::npos)
        << result.out;
    EXPECT_EQ(fileBytes(out + "/MBus.xml"), expected.xml);
    EXPECT_EQ(readWorkbook(out + "/MBus.xls"), expectedWorkbook(expected.points));
    // The simulator that the script started is gone again.
    const std::string simulator = buildDir() + "/sim/duvaro-sim";
    // pgrep returns non-zero when nothing matches. With -f and -x the whole command line must
    // equal the simulator's path, so the shell that runs this command does not match itself.
    EXPECT_NE(std::system(("pgrep -f -x '" + simulator + "' >/dev/null").c_str()), 0);
}

TEST(ReadSimulatedMeterScript, WithoutArgumentsExitsWith64) {
    const ProgramResult result = runProgram(sourceDir() + "/scripts/read-simulated-meter", {});
    EXPECT_EQ(result.status, 64);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace cli_test
