#include "line/serial_line.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include "sim/pty_meter.h"

namespace line {
namespace {

class SerialLineOnMeter : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(meter_.start({}, error)) << error;
    }
    sim::PtyMeter meter_;
};

// A pseudo-terminal keeps the rate but not the parity (it forces CS8 without it).
TEST_F(SerialLineOnMeter, EveryRateOfTheListIsSetThroughTermios2) {
    SerialLine serial(meter_.devicePath());
    ASSERT_TRUE(serial.open());
    for (int baud : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200}) {
        LineSettings settings;
        settings.baudRate = baud;
        ASSERT_TRUE(serial.configure(settings)) << baud;
        struct termios2 tty {};
        ASSERT_EQ(ioctl(serial.fileDescriptor(), TCGETS2, &tty), 0);
        EXPECT_EQ(tty.c_ospeed, static_cast<speed_t>(baud));
        EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tty.c_lflag & (ICANON | ECHO), 0u) << "raw";
    }
}

TEST_F(SerialLineOnMeter, ExclusiveUseAndRefusedSettingsAreFaultsOfTheirOwn) {
    SerialLine first(meter_.devicePath()), second(meter_.devicePath());
    ASSERT_TRUE(first.open());
    EXPECT_FALSE(second.open());
    EXPECT_EQ(second.lastError().fault, LineFault::Busy);
    EXPECT_NE(second.lastError().message.find(meter_.devicePath()), std::string::npos)
        << second.lastError().message;

    LineSettings settings;
    settings.parity = static_cast<Parity>(7);
    EXPECT_FALSE(first.configure(settings));
    EXPECT_EQ(first.lastError().fault, LineFault::BadSettings);
    settings.parity = Parity::None;
    settings.stopBits = StopBits::OnePointFive;  // termios has no 1.5
    EXPECT_FALSE(first.configure(settings));
    EXPECT_TRUE(first.isOpen());
}

TEST(SerialLine, MissingDeviceAndFileThatIsNoTerminal) {
    struct Case {
        const char* path;
        LineFault fault;
    } cases[] = {{"/dev/duvaro-missing", LineFault::NotFound},
                 {"/etc/hostname", LineFault::NotFound}};
    for (const Case& c : cases) {
        SerialLine serial(c.path);
        EXPECT_FALSE(serial.open()) << c.path;
        EXPECT_EQ(serial.lastError().fault, c.fault) << c.path;
        EXPECT_NE(serial.lastError().message.find(c.path), std::string::npos);
        std::size_t count = 0;
        EXPECT_FALSE(serial.bytesWaiting(count));
        EXPECT_EQ(serial.lastError().fault, LineFault::NotOpen);
    }
}

}  // namespace
}  // namespace line
