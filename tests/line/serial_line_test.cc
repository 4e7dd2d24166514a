#include "line/serial_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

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

// A device that was someone's terminal (a shell's pseudo-terminal, say) gets its settings
// back when the line closes: cooked, echoing, at its own rate, a rate without a B-constant
// included.
TEST(SerialLine, ClosingPutsTheTerminalSettingsBackAsTheOpenFoundThem) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    char name[64] = {};
    ASSERT_TRUE(::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
                ::ptsname_r(master, name, sizeof name) == 0);
    // The terminal's own handle: it stays open beside the line, as a shell's would.
    const int terminal = ::open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    auto settingsOf = [terminal] {
        struct termios2 tty {};
        EXPECT_EQ(ioctl(terminal, TCGETS2, &tty), 0);
        return tty;
    };
    auto same = [](const termios2& a, const termios2& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag && a.c_ispeed == b.c_ispeed && a.c_ospeed == b.c_ospeed &&
               std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
    };
    for (const speed_t rate : {speed_t{9600}, speed_t{56000}}) {
        struct termios2 found = settingsOf();
        found.c_iflag = ICRNL | IXON;
        found.c_oflag = OPOST | ONLCR;
        found.c_lflag = ICANON | ECHO | ECHOE | ISIG;
        found.c_cflag = (found.c_cflag & ~CBAUD) | (rate == 9600 ? B9600 : BOTHER);
        found.c_ispeed = found.c_ospeed = rate;
        found.c_cc[VMIN] = 1;
        ASSERT_EQ(ioctl(terminal, TCSETS2, &found), 0);
        found = settingsOf();  // as the driver keeps them
        {
            SerialLine serial(name);
            ASSERT_TRUE(serial.open()) << serial.lastError().message;
            LineSettings settings;  // raw, even parity, at another rate
            settings.baudRate = rate == 9600 ? 2400 : 115200;
            ASSERT_TRUE(serial.configure(settings));
            EXPECT_FALSE(same(settingsOf(), found)) << rate << ": the line had its own settings";
            serial.close();
            EXPECT_TRUE(same(settingsOf(), found)) << rate;
            EXPECT_EQ(settingsOf().c_ospeed, rate);
            EXPECT_NE(settingsOf().c_lflag & ECHO, 0u) << rate;
            ASSERT_TRUE(serial.open());
            ASSERT_TRUE(serial.configure(settings));
        }
        EXPECT_TRUE(same(settingsOf(), found)) << rate << ": also when the line goes open";
    }
    ::close(terminal);
    ::close(master);
}

}  // namespace
}  // namespace line
