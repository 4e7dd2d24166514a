/*
 * Checks the one-line text made from a port name and an open error: the name with its device, the
 * error's own message, and a hint that depends on the kind of fault.
 */
#include "app/core/port_problem.h"

#include <gtest/gtest.h>

#include "app/core/port_names.h"

namespace app {
namespace {

TEST(PortProblem, NamesTheDeviceTheReasonAndWhatHelps) {
    struct Case {
        std::string port;
        line::LineError error;
        std::string text;
    };
    // The arrow appears only where the name differs from its device, so /dev/ttyUSB7 goes without.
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
         "\\\\.\\COM12 → /dev/ttyS11: cannot open /dev/ttyS11: No such file"},
        {"COM4",
         {line::LineFault::Refused, "cannot connect to tcp://127.0.0.1:9: Connection refused"},
         "COM4 → tcp://127.0.0.1:9: cannot connect to tcp://127.0.0.1:9: Connection refused"},
        {"COM3",
         {},
         "COM3 → /dev/ttyS2: it opens now; it may have been in use or refused the line settings "
         "then"},
    };
    // The mapping must be in place before the loop because the text shows the resolved device. It
    // is lifted afterwards since overrides outlast a single test.
    overridePortDevice("COM4", "tcp://127.0.0.1:9");
    for (const Case& c : cases) EXPECT_EQ(describePortFailure(c.port, c.error), c.text);
    overridePortDevice("COM4", "");
}

}  // namespace
}  // namespace app
