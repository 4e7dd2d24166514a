// Which unit serves which meter: given order, pins, meters found later, two lines alike.
#include "poll/modbus_units.h"

#include <gtest/gtest.h>

namespace {

using poll::ModbusPin;
using poll::ModbusUnits;
using poll::PollLine;
using poll::ReadingSource;

PollLine line(const std::string& port, std::vector<poll::PollTarget> targets) {
    PollLine result;
    result.port = port;
    result.targets = std::move(targets);
    return result;
}

int unitOf(ModbusUnits& units, const ReadingSource& source, bool expectAssigned = false) {
    // The flag starts as the opposite of what is expected, so `unitOf` has to set it in both
    // cases.
    bool assigned = !expectAssigned;
    const int unit = units.unitOf(source, assigned);
    EXPECT_EQ(assigned, expectAssigned) << poll::meterText(source);
    return unit;
}

TEST(ModbusUnits, MetersTakeUnitsInTheOrderGivenAroundThePinnedOnes) {
    // The pins hold 1 and 40. The other two meters take the lowest units left, in the order given:
    // 06479587 gets 2 and primary address 5 gets 3. The pin by primary address names its port as
    // well.
    ModbusUnits units({line("/dev/ttyA", {{"06479587", {}}, {"12345678", {}}}),
                       line("/dev/ttyB", {{"", 5}, {"", 6}})},
                      {{"12345678", {}, "", 1}, {"", 6, "/dev/ttyB", 40}});
    EXPECT_EQ(unitOf(units, {"/dev/ttyA", {"06479587", {}}}), 2);
    EXPECT_EQ(unitOf(units, {"/dev/ttyA", {"12345678", {}}}), 1);
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"", 5}}), 3);
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"", 6}}), 40);
    ASSERT_EQ(units.entries().size(), 4u);
    EXPECT_EQ(poll::meterText(units.entries()[2].source), "primary address 5 on /dev/ttyB");
}

TEST(ModbusUnits, TheSamePrimaryAddressOnTwoLinesIsTwoMeters) {
    // The order of the lines fixes the units, not the order of the questions: the second line is
    // asked first and still gets 2.
    ModbusUnits units({line("/dev/ttyA", {{"", 5}}), line("/dev/ttyB", {{"", 5}})}, {});
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"", 5}}), 2);
    EXPECT_EQ(unitOf(units, {"/dev/ttyA", {"", 5}}), 1);
}

TEST(ModbusUnits, MetersFoundBySearchGetTheNextFreeUnitOrTheirPinOnce) {
    // Unit 1 goes to the given target and 2 stays reserved for the pin, so the first meter found
    // gets 3. The pin's eight digits match the start of 064795872D2C0804. Once that meter holds
    // the unit, asking again returns 2 without a new assignment.
    ModbusUnits units({line("/dev/ttyA", {{"", 1}})}, {{"06479587", {}, "", 2}});
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"1234567877041407", 3}}, true), 3);
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"064795872D2C0804", 7}}, true), 2);
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"064795872D2C0804", 7}}), 2);
    // A second meter of the same number, of another maker, does not share the pin.
    EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"0647958777041407", {}}}, true), 4);
}

TEST(ModbusUnits, WhenEveryUnitIsTakenAMeterGetsNone) {
    std::vector<poll::PollTarget> targets;
    for (int address = 0; address < 250; ++address) targets.push_back({"", address});
    // The 250 targets take 1 to 250, the five meters found later 251 to 255, and the next one gets
    // 0.
    ModbusUnits units({line("/dev/ttyA", targets)}, {});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(unitOf(units, {"/dev/ttyB", {"1000000" + std::to_string(i), {}}}, true), 251 + i);
    }
    bool assigned = true;
    EXPECT_EQ(units.unitOf({"/dev/ttyB", {"20000000", {}}}, assigned), 0);
    EXPECT_FALSE(assigned);
}

}  // namespace
