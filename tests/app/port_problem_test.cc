/*
 * Compares whole messages about a port that did not open or a line that broke off. Each case pairs
 * a port name with a LineError, and the message joins the name the user knows, the device behind
 * it, the cause and at times some advice. As the functions look up the device themselves, COM4 is
 * mapped to a gateway through overridePortDevice before the calls and released after them.
 */
#include "app/core/port_problem.h"

#include <gtest/gtest.h>

#include "app/core/port_names.h"

namespace app {
namespace {

// The arrow appears only where the name and the device differ, so /dev/ttyUSB7 is not shown twice
// in a row. Advice follows the fault: PermissionDenied names the group and Busy names another
// program, while NotFound and Refused add nothing to the line's own text.
TEST(PortProblem, NamesTheDeviceTheReasonAndWhatHelps) {
    struct Case {
        std::string port;
        line::LineError error;
        std::string text;
    };
    const Case cases[] = {
        {"COM2",
         {line::LineFault::PermissionDenied, "cannot open /dev/ttyS1: Permission denied"},
         "COM2 → /dev/ttyS1: cannot open /dev/ttyS1: Permission denied; serial ports are for "
         "members of the group dialout: sudo usermod -aG dialout $USER, then log in again"},
        {"/dev/ttyUSB7",
         {line::LineFault::Busy, "cannot have exclusive use of /dev/ttyUSB7: Device busy"},
         "cannot have exclusive use of /dev/ttyUSB7: Device busy; another program is using the "
         "port"},
        {"\\\\.\\COM12",
         {line::LineFault::NotFound, "cannot open /dev/ttyS11: No such file"},
         "COM12 → /dev/ttyS11: cannot open /dev/ttyS11: No such file"},
        {"COM4",
         {line::LineFault::Refused, "cannot connect to tcp://127.0.0.1:9: Connection refused"},
         "COM4 → tcp://127.0.0.1:9: cannot connect to tcp://127.0.0.1:9: Connection refused"},
        {"COM3",
         {},
         "COM3 → /dev/ttyS2: it opens now; it may have been in use or refused the line settings "
         "then"},
    };
    // Set before the loop, because the gateway in the expected text comes from the lookup and not
    // from the error. The override lasts for the whole process, so it is removed at the end.
    // EXPECT lets the test run on after a mismatch, so that last line is reached.
    overridePortDevice("COM4", "tcp://127.0.0.1:9");
    for (const Case& c : cases) EXPECT_EQ(describePortFailure(c.port, c.error), c.text);
    overridePortDevice("COM4", "");
}

// Here the cause is in Chinese and the line's own words follow it in brackets. COM0 has no device,
// so its message has neither an arrow nor the line's words, only the name.
TEST(PortProblem, CauseLinesAreChineseWithTheLinesOwnWordsAndTheKnownPortName) {
    struct Case {
        std::string port;
        line::LineError error;
        std::string text;
    };
    const Case cases[] = {
        // The name the user picked, not the one formed for the system.
        {"\\\\.\\COM10",
         {line::LineFault::NotFound, "cannot open /dev/ttyS9: No such file or directory"},
         "COM10 → /dev/ttyS9: 没有这个设备 (cannot open /dev/ttyS9: No such file or directory)"},
        {"COM2:",
         {line::LineFault::PermissionDenied, "cannot open /dev/ttyS1: Permission denied"},
         "COM2 → /dev/ttyS1: 没有打开这个设备的权限; 串口只对 dialout 组的成员开放: sudo usermod "
         "-aG dialout $USER, 然后重新登录 (cannot open /dev/ttyS1: Permission denied)"},
        {"COM2:",
         {line::LineFault::Busy, "cannot have exclusive use of /dev/ttyS1: Device busy"},
         "COM2 → /dev/ttyS1: 另一个程序正在使用这个串口 (cannot have exclusive use of "
         "/dev/ttyS1: Device busy)"},
        {"COM4:",
         {line::LineFault::Refused, "cannot connect to tcp://127.0.0.1:9: Connection refused"},
         "COM4 → tcp://127.0.0.1:9: 网关拒绝连接, 该端口上没有服务在等待 (cannot connect to "
         "tcp://127.0.0.1:9: Connection refused)"},
        {"COM4:",
         {line::LineFault::Unreachable, "cannot connect to tcp://127.0.0.1:9: no answer"},
         "COM4 → tcp://127.0.0.1:9: 网关不可达, 或在连接时限内没有应答 (cannot connect to "
         "tcp://127.0.0.1:9: no answer)"},
        {"COM3:", {}, "COM3 → /dev/ttyS2: 现在可以打开; 当时它可能正被占用, 或不接受这些通信参数"},
        {"COM0:", {line::LineFault::NotFound, "no line address to open"}, "没有名为 COM0 的串口"},
    };
    overridePortDevice("COM4", "tcp://127.0.0.1:9");
    for (const Case& c : cases) EXPECT_EQ(portFailureCause(c.port, c.error), c.text) << c.port;
    // A line that was open and then broke off goes through lineFailureCause, which uses the same
    // prefix.
    EXPECT_EQ(lineFailureCause(
                  "COM4:", {line::LineFault::HungUp, "tcp://127.0.0.1:9 closed the connection"}),
              "COM4 → tcp://127.0.0.1:9: 网关断开了连接 (tcp://127.0.0.1:9 closed the connection)");
    // No fault gives an empty text here, whereas portFailureCause answers the same empty error
    // with a sentence.
    EXPECT_EQ(lineFailureCause("COM4:", {}), "");
    overridePortDevice("COM4", "");
}

}  // namespace
}  // namespace app
