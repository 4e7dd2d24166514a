/*
 * Pins how a zero-based list index becomes a port name or a baud rate, including indexes off
 * either end of the baud list.
 */
#include "app/core/line_choices.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(LineChoices, PortNamesFollowTheComList) {
    EXPECT_EQ(portNameForIndex(0), "COM1:");
    EXPECT_EQ(portNameForIndex(8), "COM9:");
    // Index 9 is port number 10, the first to take the device prefix.
    EXPECT_EQ(portNameForIndex(9), "\\\\.\\COM10");
    EXPECT_EQ(portNameForIndex(98), "\\\\.\\COM99");
    EXPECT_EQ(portNameForIndex(-1), "COM0:");
}

TEST(LineChoices, BaudRatesFollowTheBaudList) {
    EXPECT_EQ(baudRates().size(), 11u);
    EXPECT_EQ(baudRateForIndex(0), 300);
    EXPECT_EQ(baudRateForIndex(3), 2400);
    EXPECT_EQ(baudRateForIndex(8), 56000);
    EXPECT_EQ(baudRateForIndex(10), 115200);
    EXPECT_EQ(baudRateForIndex(11), 0);
    EXPECT_EQ(baudRateForIndex(-1), 0);
}

}  // namespace
}  // namespace app
