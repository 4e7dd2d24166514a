#include "app/core/port_problem.h"

#include <gtest/gtest.h>

namespace app {
namespace {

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
         "\\\\.\\COM12 → /dev/ttyS11: cannot open /dev/ttyS11: No such file"},
        {"COM3",
         {},
         "COM3 → /dev/ttyS2: it opens now; it may have been in use or refused the line settings "
         "then"},
    };
    for (const Case& c : cases) EXPECT_EQ(describePortFailure(c.port, c.error), c.text);
}

TEST(PortProblem, ProbeReportsWhyADeviceDoesNotOpen) {
    EXPECT_EQ(probePort("/dev/duvaro-missing", {}).message,
              "cannot open /dev/duvaro-missing: No such file or directory");
    EXPECT_EQ(probePort("COM0", {}).fault, line::LineFault::NotFound);
}

}  // namespace
}  // namespace app
