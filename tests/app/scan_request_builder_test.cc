/*
 * Checks how a reading choice becomes a scan request: the timeout text is parsed within bounds,
 * and the port name is resolved through a profile file. The second test writes that profile to a
 * temporary path, and DUVARO_PROFILE has to name the path before scanRequestFor runs.
 */
#include "app/core/scan_request_builder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace app {
namespace {

TEST(ReplyTimeout, ReadsMillisecondsWithinBounds) {
    struct Case {
        const char* text;
        bool ok;
        int ms;
    } cases[] = {{"1500", true, 1500}, {"1", true, 1},       {"600000", true, 600000},
                 {"0", false, 0},      {"600001", false, 0}, {"5x", false, 0},
                 {"", false, 0},       {"-20", false, 0},    {"99999999", false, 0}};
    for (const Case& c : cases) {
        // No accepted text gives -1, so the second check proves that a refused text leaves the
        // output alone: after "600001" ms is still -1.
        int ms = -1;
        EXPECT_EQ(parseReplyTimeout(c.text, ms), c.ok) << c.text;
        EXPECT_EQ(ms, c.ok ? c.ms : -1) << c.text;
    }
}

TEST(ScanRequestFor, ResolvesThePortOnceAndTakesTheTimeoutFromChoiceProfileOrDefault) {
    char path[] = "/tmp/duvaro-request-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("DUVARO_PROFILE", path, 1);
    struct Case {
        const char* profile;
        int chosen;
        int expected;
    } cases[] = {
        {"[Duvaro]\nReplyTimeout=4000\n[Ports]\nCOM3=tcp://10.0.0.5:10001\n", 0, 4000},
        {"[Duvaro]\nReplyTimeout=4000\n[Ports]\nCOM3=tcp://10.0.0.5:10001\n", 250, 250},
        {"[Duvaro]\nReplyTimeout=5x\n[Ports]\nCOM3=tcp://10.0.0.5:10001\n", 0, 1500},
        {"[Ports]\nCOM3=tcp://10.0.0.5:10001\n", 0, 1500},
    };
    for (const Case& c : cases) {
        // The unnamed stream closes at the end of the statement, so the text is on disk before it
        // is read, and opening it drops the previous case's profile.
        std::ofstream(path) << c.profile;
        ReadingChoice choice;
        // The trailing colon is deliberate: "COM3:" must still find the profile's COM3 key.
        choice.portName = "COM3:";
        choice.settings.baudRate = 9600;
        choice.meterId = u"06479587";
        // Zero means no choice: 0 yields the profile's 4000, while 250 overrides it. An unreadable
        // "5x" or a missing entry falls back to 1500.
        choice.replyTimeoutMs = c.chosen;
        choice.echoCheck = false;
        const scan::ScanRequest request = scanRequestFor(choice);
        EXPECT_EQ(request.lineAddress, "tcp://10.0.0.5:10001");
        EXPECT_EQ(request.settings.baudRate, 9600);
        EXPECT_EQ(request.meterId, u"06479587");
        EXPECT_EQ(request.replyTimeoutMs, c.expected) << c.profile;
        EXPECT_FALSE(request.echoCheck);
    }
    unsetenv("DUVARO_PROFILE");
    unlink(path);
}

}  // namespace
}  // namespace app
