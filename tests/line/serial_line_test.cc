#include "line/serial_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "line/tty_settings.h"
#include "sim/pty_meter.h"
#include "tests/support/scratch_folder.h"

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

// A pseudo-terminal keeps the rate but not the parity (it forces CS8 without it); another
// descriptor of it (the simulator's) reads the rate back.
TEST_F(SerialLineOnMeter, EveryRateOfTheListIsSetThroughTermios2) {
    SerialLine serial(meter_.devicePath());
    ASSERT_TRUE(serial.open());
    EXPECT_TRUE(serial.carriesSettings());
    const int other = ::open(meter_.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    for (int baud : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200}) {
        LineSettings settings;
        settings.baudRate = baud;
        ASSERT_TRUE(serial.configure(settings)) << baud;
        struct termios2 tty {};
        ASSERT_EQ(ioctl(serial.fileDescriptor(), TCGETS2, &tty), 0);
        EXPECT_EQ(tty.c_ospeed, static_cast<speed_t>(baud));
        EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tty.c_lflag & (ICANON | ECHO), 0u) << "raw";
        int readBack = 0;
        ASSERT_TRUE(readBaudRate(other, readBack));
        EXPECT_EQ(readBack, baud);
    }
    ::close(other);
    int none = 0;
    EXPECT_FALSE(readBaudRate(-1, none)) << "no descriptor";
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

// A killed client clears nothing, and the meter's end keeps the slave open: a TIOCEXCL of the
// client's would stay behind, and every later open by a user other than root fail as busy.
TEST_F(SerialLineOnMeter, ExclusiveUseEndsWithAKilledClient) {
    // Opened before the client, to read the flag with.
    const int watcher = ::open(meter_.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watcher, 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Made before the fork: the child only opens it, which allocates nothing, as a child of a
    // process with threads must.
    SerialLine client(meter_.devicePath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char opened = client.open() ? 'y' : 'n';
        (void)!::write(ready[1], &opened, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char opened = 0;
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ::close(ready[0]);
    SerialLine meanwhile(meter_.devicePath());
    EXPECT_FALSE(meanwhile.open()) << "the client has it";
    EXPECT_EQ(meanwhile.lastError().fault, LineFault::Busy);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(opened, 'y');

    int exclusive = 0;
    EXPECT_EQ(::ioctl(watcher, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "no exclusive-use flag left behind";
    ::close(watcher);
    SerialLine next(meter_.devicePath());
    EXPECT_TRUE(next.open()) << next.lastError().message;
}

TEST(SerialLine, MissingDeviceAndFileThatIsNoTerminal) {
    // A file of the test's own, so that opening it for writing is allowed to anyone.
    const std::string plainFile = test_support::scratchFolder("serial") + "/plain";
    std::ofstream(plainFile) << "no terminal\n";
    struct Case {
        std::string path;
        LineFault fault;
        const char* reason;
    } cases[] = {{"/dev/duvaro-missing", LineFault::NotFound, "No such file"},
                 {plainFile, LineFault::NotFound, "not a serial device"}};
    for (const Case& c : cases) {
        SerialLine serial(c.path);
        EXPECT_FALSE(serial.open()) << c.path;
        EXPECT_EQ(serial.lastError().fault, c.fault) << c.path;
        EXPECT_NE(serial.lastError().message.find(c.path), std::string::npos);
        EXPECT_NE(serial.lastError().message.find(c.reason), std::string::npos)
            << serial.lastError().message;
        std::size_t count = 0;
        EXPECT_FALSE(serial.bytesWaiting(count));
        EXPECT_EQ(serial.lastError().fault, LineFault::NotOpen);
    }
}

}  // namespace
}  // namespace line
