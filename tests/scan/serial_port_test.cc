/*
 * Exercises SerialPort on pseudo-terminals, so that no serial hardware is needed. The fixture
 * tests share one pattern: a simulated meter supplies the device path, portOn wraps a SerialLine
 * on it, and the test walks the port through open, configure and close. Two other tests open a
 * bare master side themselves, to leave it unread or to play the meter byte by byte. The failure
 * paths come last: a device that cannot be opened, a file that is no terminal, and a port without
 * a line. A port has to be open before it writes or exchanges frames, and those last cases fix
 * what it reports otherwise.
 */
#include "scan/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "line/serial_line.h"
#include "sim/pty_meter.h"

namespace scan {
namespace {

/// A port on the device at `path` with the prescribed time-out and the echo check.
std::unique_ptr<SerialPort> portOn(const std::string& path, line::LineSettings settings = {}) {
    // Each call builds its own SerialLine, owned by the port. Two ports on one path are therefore
    // two separate openers, which the test of the second opener depends on.
    return std::make_unique<SerialPort>(std::make_unique<line::SerialLine>(path), settings, 1500,
                                        true);
}

TEST(SerialPort, ReadIntervalTimeoutIs35BitTimes) {
    // The expected values are 35 bit times in milliseconds with the fraction cut off: 35000 / 300
    // = 116.67 gives 116 and 35000 / 9600 = 3.65 gives 3. From 38400 baud on the result is below
    // one millisecond and becomes 0.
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
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // meter that did not start.
        ASSERT_TRUE(meter_.start({}, error)) << error;
    }
    sim::PtyMeter meter_;
};

TEST_F(PortOnMeter, OpenConfiguresOnceUntilClosed) {
    for (int baud : {300, 2400, 56000, 115200}) {
        // A new port for each rate, so the settings come from the constructor and nothing is
        // carried over from the rate before.
        auto port = portOn(meter_.devicePath(), {.baudRate = baud});
        ASSERT_TRUE(port->open()) << baud;
        EXPECT_EQ(port->readIntervalTimeoutMs(), readIntervalTimeoutFor(baud));
        EXPECT_FALSE(port->needsConfig());
        EXPECT_TRUE(port->open()) << "open again: purged, not configured anew";
        port->close();
        // Closing drops the configured state, so the next open has to apply the settings again.
        EXPECT_TRUE(port->needsConfig());
    }
}

TEST_F(PortOnMeter, SecondOpenerIsRefused) {
    auto port = portOn(meter_.devicePath());
    ASSERT_TRUE(port->open());
    auto other = portOn(meter_.devicePath());
    EXPECT_FALSE(other->open());
    // The refusal must leave the second port closed, or its later open would count as opening
    // again instead of a first attempt.
    EXPECT_FALSE(other->isOpen());
    EXPECT_EQ(other->lastError().fault, line::LineFault::Busy);
    port->close();
    EXPECT_TRUE(other->open()) << "free again once closed";
}

TEST_F(PortOnMeter, ParityOutsideTheListFailsButStaysOpen) {
    // No enumerator is used here: the cast carries the number 7 into the settings, and the other
    // fields keep their defaults.
    auto port = portOn(meter_.devicePath(), {.parity = static_cast<line::Parity>(7)});
    EXPECT_FALSE(port->open());
    // Opening the device and applying the settings are separate steps. The first succeeded, so the
    // port stays open while needsConfig still holds, and the next open goes through the
    // configuration again.
    EXPECT_TRUE(port->isOpen());
    EXPECT_TRUE(port->needsConfig());
    EXPECT_EQ(port->lastError().fault, line::LineFault::BadSettings);
    EXPECT_FALSE(port->open()) << "configured again on the next open, and refused again";
}

TEST(SerialPort, WriteGivesUpWhenTheLineTakesNothing) {
    // A pseudo-terminal whose master nobody reads: its queue fills and writes stop moving.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a pointer to storage that a later call may overwrite; the conversion to
    // std::string copies the path at once.
    auto port = portOn(ptsname(master));
    ASSERT_TRUE(port->open());
    // One mebibyte is far more than a pseudo-terminal queues, so the write must stall part of the
    // way.
    std::vector<unsigned char> bytes(1 << 20, 0x55);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(port->writeAll(bytes.data(), bytes.size()));
    auto took = std::chrono::steady_clock::now() - begin;
    // The wait has to last the whole time-out of 1500 ms, yet stay under twice that, so giving up
    // may not cost a second full time-out.
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    port->close();
    close(master);
}

// A pseudo-terminal whose master side the test plays: the reply is queued before the exchange,
// and what the port wrote is read back from the master afterwards.
TEST(SerialPort, TransactWritesTheRequestAndAppendsWholeChunks) {
    using Bytes = std::vector<unsigned char>;
    // 68 12 12 68, C A CI and 15 data bytes, checksum, 16: the smallest reply taken as whole.
    Bytes sound = {0x68, 0x12, 0x12, 0x68, 0x08, 0x01, 0x72};
    // The length byte 0x12 is 18: three header bytes plus these 15. With the four bytes before
    // them, the checksum and the stop byte the frame is 24 bytes long.
    for (unsigned char b = 1; b <= 15; ++b) sound.push_back(b);
    unsigned char sum = 0;
    // Summing starts at index 4, after 68 12 12 68. The header gives 0x7B and 1 to 15 give 120, so
    // the checksum is 123 + 120 = 243, or 0xF3.
    for (std::size_t i = 4; i < sound.size(); ++i) sum = static_cast<unsigned char>(sum + sound[i]);
    sound.push_back(sum);
    sound.push_back(0x16);
    Bytes noiseThenSound = {0x00, 0xFF, 0x10};
    noiseThenSound.insert(noiseThenSound.end(), sound.begin(), sound.end());
    Bytes soundAndMore = sound;
    soundAndMore.push_back(0x00);

    struct Case {
        const char* what;
        bool selection;
        Bytes held;    ///< already in the reply buffer, as an earlier exchange left it
        Bytes queued;  ///< waiting on the line when the exchange starts
        Bytes reply;
        ScanStatus classified;
    } cases[] = {
        {"selection acknowledged", true, {}, {0xE5}, {0xE5}, ScanStatus::Success},
        {"kept E5 and noise dropped", false, {0xE5}, noiseThenSound, sound, ScanStatus::Success},
        // The chunk goes in whole, so a byte past the frame moves the checksum position.
        {"byte past the frame in the same chunk",
         false,
         {},
         soundAndMore,
         soundAndMore,
         ScanStatus::BadReply},
    };
    for (const Case& c : cases) {
        // Every case gets a new pseudo-terminal, so bytes left unread by one case cannot show up
        // in the next.
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        auto port = portOn(ptsname(master));
        ASSERT_TRUE(port->open()) << c.what;
        // The reply is queued between open and transact. It must survive the sending of the
        // request, so transact may not throw away waiting input first.
        ASSERT_EQ(write(master, c.queued.data(), c.queued.size()),
                  static_cast<ssize_t>(c.queued.size()));

        AckReplyBuffer ackRequest, ackReply;
        DataReplyBuffer dataRequest, dataReply;
        // The two buffer classes have no common type for the conditional operator, so one side is
        // cast to the base and the other converts to it. Both references point into the locals
        // above, which must outlive the exchange.
        FrameBuffer& request = c.selection ? static_cast<FrameBuffer&>(ackRequest) : dataRequest;
        FrameBuffer& reply = c.selection ? static_cast<FrameBuffer&>(ackReply) : dataReply;
        if (c.selection)
            ASSERT_TRUE(buildSelectFrame(u"06479587", request));
        else
            buildDataRequest(request);
        // In the second case the buffer starts with E5 and the line adds 00 FF 10 before the
        // frame; the result has to begin at the 68.
        for (unsigned char b : c.held) reply.pushByte(b);

        EXPECT_TRUE(port->transact(request, reply)) << c.what;
        EXPECT_EQ(reply.status, ScanStatus::Success) << c.what;
        EXPECT_EQ(Bytes(reply.buf, reply.buf + reply.len), c.reply) << c.what;
        // transact reports that an exchange took place, while classify judges the bytes. In the
        // last case the 25 bytes count as a successful exchange and are still a bad reply.
        EXPECT_EQ(reply.classify(), c.classified) << c.what;

        Bytes wire(64);
        pollfd written{master, POLLIN, 0};
        // The poll is limited to one second, so a request that was not written shows as an empty
        // result and a failed comparison instead of a test that hangs. A failed read ends as empty
        // too.
        ssize_t n = poll(&written, 1, 1000) == 1 ? read(master, wire.data(), wire.size()) : 0;
        wire.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(wire, Bytes(request.buf, request.buf + request.len)) << c.what;
        port->close();
        close(master);
    }
}

TEST(SerialPort, MissingDeviceNoLineAndClosedPortFail) {
    for (const char* path : {"/dev/duvaro-missing", "/etc/hostname"}) {  // the second no tty
        auto port = portOn(path);
        EXPECT_FALSE(port->open()) << path;
        EXPECT_NE(port->lastError().message.find(path), std::string::npos);
        const unsigned char byte = 0x10;
        EXPECT_FALSE(port->writeAll(&byte, 1));
        DataReplyBuffer request, reply;
        buildDataRequest(request);
        EXPECT_FALSE(port->transact(request, reply));
        // Even without an open device transact sets the status of the reply, so a caller can read
        // it after a false return.
        EXPECT_EQ(reply.status, ScanStatus::BadReply);
    }
    // A null line is accepted by the constructor and is reported at open as a device that was not
    // found.
    SerialPort none(nullptr, {}, 1500, true);
    EXPECT_FALSE(none.open());
    EXPECT_EQ(none.lastError().fault, line::LineFault::NotFound);
}

}  // namespace
}  // namespace scan
