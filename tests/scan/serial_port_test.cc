#include "scan/serial_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "sim/pty_meter.h"

namespace scan {
namespace {

TEST(SerialPort, ReadIntervalTimeoutIs35BitTimes) {
    struct Case {
        int baud, ms;
    } cases[] = {{300, 116}, {600, 58},  {1200, 29}, {2400, 14}, {4800, 7},  {9600, 3},
                 {19200, 1}, {38400, 0}, {56000, 0}, {57600, 0}, {115200, 0}};
    for (const Case& c : cases) EXPECT_EQ(readIntervalTimeoutFor(c.baud), c.ms) << c.baud;
}

class PortOnMeter : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(meter_.start({}, error)) << error;
        port_.portName = meter_.devicePath();
    }
    sim::PtyMeter meter_;
    SerialPort port_;
};

// A pseudo-terminal keeps the rate but not the parity (it forces CS8 without it).
TEST_F(PortOnMeter, EveryRateOfTheListIsSetThroughTermios2) {
    for (int baud : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200}) {
        port_.baudRate = baud;
        ASSERT_TRUE(port_.open()) << baud;
        struct termios2 line {};
        ASSERT_EQ(ioctl(port_.handle, TCGETS2, &line), 0);
        EXPECT_EQ(line.c_ospeed, static_cast<speed_t>(baud));
        EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u) << "raw";
        EXPECT_EQ(port_.readIntervalTimeoutMs, readIntervalTimeoutFor(baud));
        EXPECT_EQ(port_.needsConfig, 0);
        port_.close();
        EXPECT_EQ(port_.needsConfig, 1);
    }
}

TEST_F(PortOnMeter, SecondOpenerIsRefused) {
    ASSERT_TRUE(port_.open());
    SerialPort other;
    other.portName = port_.portName;
    EXPECT_FALSE(other.open());
    EXPECT_FALSE(other.isOpen());
    port_.close();
    EXPECT_TRUE(other.open()) << "free again once closed";
}

TEST_F(PortOnMeter, ParityOutsideTheListFailsButStaysOpen) {
    port_.parity = 7;
    EXPECT_FALSE(port_.open());
    EXPECT_TRUE(port_.isOpen());
    EXPECT_EQ(port_.needsConfig, 1);
    port_.parity = 0;
    EXPECT_TRUE(port_.open()) << "reconfigured on the next open";
}

TEST(SerialPort, WriteGivesUpWhenTheLineTakesNothing) {
    // A pseudo-terminal whose master nobody reads: its queue fills and writes stop moving.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    SerialPort port;
    port.portName = ptsname(master);
    ASSERT_TRUE(port.open());
    std::vector<unsigned char> bytes(1 << 20, 0x55);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.writeAll(bytes.data(), bytes.size()));
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    port.close();
    close(master);
}

TEST(SerialPort, MissingDeviceAndClosedPortFail) {
    SerialPort port;
    port.portName = "/dev/duvaro-missing";
    EXPECT_FALSE(port.open());
    port.portName = "/etc/hostname";  // a file that is not a terminal
    EXPECT_FALSE(port.open());
    const unsigned char byte = 0x10;
    EXPECT_FALSE(port.writeAll(&byte, 1));
    DataReplyBuffer request, reply;
    buildDataRequest(request);
    EXPECT_FALSE(port.transact(request, reply));
    EXPECT_EQ(reply.status, 3);
}

}  // namespace
}  // namespace scan
