/*
 * Checks how COM names, device paths and gateway addresses are turned into what is opened, and how
 * they are shown to the user. The PortProfile fixture writes a profile into a folder of its own
 * and names it in an environment variable. An override is asked first, then the profile, then the
 * built-in numbering.
 */
#include "app/core/port_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace app {
namespace {

class PortProfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/duvaro-ports-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/Duvaro.ini";
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would reach the
        // tests that run later.
        unsetenv("DUVARO_PROFILE");
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call reads it.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    std::string dir_, path_;
};

TEST_F(PortProfile, PortNamesMapToDevicesAndGateways) {
    setenv("DUVARO_PROFILE", path_.c_str(), 1);
    write("[Ports]\nCOM2=/dev/ttyUSB0\nCOM4=tcp://10.0.0.5:10001\n");
    struct Case {
        std::string name;
        std::string device;
    } cases[] = {
        {"COM1:", "/dev/ttyS0"},
        {"COM2:", "/dev/ttyUSB0"},
        {"\\\\.\\COM12", "/dev/ttyS11"},
        {"com3", "/dev/ttyS2"},
        {"/dev/pts/4", "/dev/pts/4"},
        {"COM4", "tcp://10.0.0.5:10001"},
        {"rfc2217://[::1]:2217", "rfc2217://[::1]:2217"},
        {"COM0:", ""},
        {"COMx:", ""},
        {"ttyS0", ""},
        {"", ""},
    };
    // Without an entry COMn becomes ttyS(n-1), so COM12 gives /dev/ttyS11. An empty result means
    // that there is nothing to open.
    for (const Case& c : cases) EXPECT_EQ(resolvePortName(c.name), c.device) << c.name;

    overridePortDevice("COM2", "/dev/pts/9");
    EXPECT_EQ(resolvePortName("COM2:"), "/dev/pts/9");
    // An empty device removes the override and the profile's entry counts again. With and without
    // the colon it is the same port.
    overridePortDevice("COM2:", "");
    EXPECT_EQ(resolvePortName("COM2:"), "/dev/ttyUSB0");
    unsetenv("DUVARO_PROFILE");
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    EXPECT_EQ(resolvePortName("COM2:"), "/dev/ttyS1");
}

TEST(PortNames, DialogFormsNamesByNumber) {
    EXPECT_EQ(comPortName(9), "COM9:");
    EXPECT_EQ(comPortName(10), "\\\\.\\COM10");
    EXPECT_EQ(comPortName(0), "COM0:");
}

TEST(PortNames, MessagesShowTheNameTheUserKnows) {
    EXPECT_EQ(knownPortName("\\\\.\\COM10"), "COM10");
    EXPECT_EQ(knownPortName("com3:"), "COM3");
    EXPECT_EQ(knownPortName("COM0:"), "COM0");
    EXPECT_EQ(knownPortName("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(knownPortName("tcp://10.0.0.5:10001"), "tcp://10.0.0.5:10001");
}

// Zero stands for a name that is no COM port, even when it ends in a digit.
TEST(PortNames, NumbersOfEveryForm) {
    EXPECT_EQ(comNumber("COM3:"), 3);
    EXPECT_EQ(comNumber("\\\\.\\com12"), 12);
    EXPECT_EQ(comNumber("/dev/ttyS0"), 0);
    EXPECT_EQ(comNumber("tcp://h:1"), 0);
}

}  // namespace
}  // namespace app
