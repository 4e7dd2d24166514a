// The Modbus output of the poll engine, asked through the request handling without sockets.
#include "poll/modbus_output.h"

#include <gtest/gtest.h>

#include "modbus/request_answer.h"
#include "poll/telegram_reading.h"
#include "sim/samples.h"
#include "tests/modbus/request_frames.h"
#include "tests/poll/captured_log.h"

namespace {

using namespace std::chrono_literals;

using mbus::ReadOutcome;

const auto kMorning = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000));
const poll::ReadingSource kHeat = {"/dev/ttyA", {"06479587", {}}};
const poll::ReadingSource kSilent = {"/dev/ttyA", {"", 5}};

// This is 100 s after `kMorning`, so the age register reads 100 once a good reading of that time
// is in.
constexpr std::int64_t kNow = 1'700'000'100;

/// The exception code of a read of `count` registers from `address`, or 0 for a reply.
int exceptionOf(const modbus::SnapshotStore& store, int unit, int address, int count) {
    // Byte 7 is the function code; its top bit marks an exception, whose code follows in byte 8.
    // `at` throws on the empty reply of a closed connection, so that case fails the test instead
    // of passing as 0.
    const modbus_test::Bytes reply =
        modbus_test::replyTo(modbus_test::read(unit, 3, address, count), *store.current(), kNow);
    return (reply.at(7) & 0x80) != 0 ? reply.at(8) : 0;
}

// An exception gives 0 here as well, so the tests compare with nonzero values or ask `exceptionOf`
// first.
std::uint16_t registerAt(const modbus::SnapshotStore& store, int unit, int address) {
    const std::vector<std::uint16_t> words = modbus_test::registersOf(
        modbus_test::replyTo(modbus_test::read(unit, 4, address, 1), *store.current(), kNow));
    return words.empty() ? 0 : words[0];
}

// A good reading is decoded from the simulator's heat telegram and brings 13 records; a failed one
// has none. Failures carry the address `primary-5` even when a test hands them in for `kHeat`, so
// the source given to `take` must pick the unit.
app::Reading reading(ReadOutcome outcome, std::chrono::system_clock::time_point time) {
    if (outcome == ReadOutcome::Ok)
        return poll::readingFromTelegrams({sim::findSample("heat")->reply}, time);
    app::Reading failed;
    failed.time = time;
    failed.outcome = outcome;
    failed.meter.secondaryAddress = "primary-5";
    return failed;
}

class ModbusOutputTest : public testing::Test {
  protected:
    // Without pins the targets take units in this order, heat 1 and silent 2. The output publishes
    // to `store_`, where the helpers above read it through `current()`.
    poll::ModbusOutput output(poll::ModbusOutput::MapWriter writer) {
        poll::PollLine line;
        line.port = "/dev/ttyA";
        line.targets = {kHeat.target, kSilent.target};
        return poll::ModbusOutput(store_, poll::ModbusUnits({line}, {}),
                                  modbus::WordOrder::HighWordFirst, log_.log(), std::move(writer));
    }

    modbus::SnapshotStore store_;
    test_support::CapturedLog log_;
};

TEST_F(ModbusOutputTest, AUnitIsSilentUntilItsFirstReadingThenServesTheLatestWithTheLastGood) {
    std::vector<std::size_t> mapSizes;
    poll::ModbusOutput modbus = output([&](const auto& rows, std::string&) {
        mapSizes.push_back(rows.size());
        return true;
    });
    std::string error;
    ASSERT_TRUE(modbus.start(error));
    EXPECT_EQ(log_.text(),
              "modbus unit 1: 06479587 on /dev/ttyA\n"
              "modbus unit 2: primary address 5 on /dev/ttyA\n");
    EXPECT_EQ(exceptionOf(store_, 1, 10000, 9), 0x0B);

    ASSERT_TRUE(modbus.take(kHeat, reading(ReadOutcome::Ok, kMorning), error));
    // 13 records of two registers each fill 0 to 25, so this reads exactly the whole record block.
    EXPECT_EQ(exceptionOf(store_, 1, 0, 26), 0);
    EXPECT_EQ(registerAt(store_, 1, 10008), 13);
    EXPECT_EQ(registerAt(store_, 1, 10006), 100);  // the age
    const std::uint16_t energyHigh = registerAt(store_, 1, 0);

    // A failed reading keeps the values and their time, and tells its own outcome.
    ASSERT_TRUE(modbus.take(kHeat, reading(ReadOutcome::NoAnswer, kMorning + 60s), error));
    EXPECT_EQ(registerAt(store_, 1, 0), energyHigh);
    // The low word of the last good time is 0xF100; the failed reading's own time, 60 s later,
    // would give 0xF13C.
    EXPECT_EQ(registerAt(store_, 1, 10005), 1'700'000'000 & 0xFFFF);
    EXPECT_EQ(registerAt(store_, 1, 10007), 1);
    EXPECT_EQ(registerAt(store_, 1, 10008), 13);

    // A meter that never answered serves its meter block and no records.
    EXPECT_EQ(exceptionOf(store_, 2, 10000, 9), 0x0B);
    ASSERT_TRUE(modbus.take(kSilent, reading(ReadOutcome::LineFailed, kMorning), error));
    EXPECT_EQ(registerAt(store_, 2, 10007), 6);
    // With no good reading there is no age to tell, and the register holds its top value. The unit
    // now exists with zero records, so a read at 0 gets 0x02 and no longer 0x0B.
    EXPECT_EQ(registerAt(store_, 2, 10006), 65535);
    EXPECT_EQ(exceptionOf(store_, 2, 0, 2), 0x02);

    // The map was written at start and when the heat meter's records came, not for failures.
    EXPECT_EQ(mapSizes, (std::vector<std::size_t>{0, 13}));
    const std::vector<poll::ModbusMapRow> rows = modbus.mapRows();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[12].unit, 1);
    // Twelve records of two registers come before the last one: 12 * 2 = 24.
    EXPECT_EQ(rows[12].firstRegister, 24);
    EXPECT_EQ(rows[12].secondaryAddress, "064795872D2C0804");
    EXPECT_EQ(rows[0].point.quantity, "energy");
}

TEST_F(ModbusOutputTest, AMeterFoundLaterGetsAUnitAndALogLine) {
    poll::ModbusOutput modbus = output({});
    std::string error;
    ASSERT_TRUE(modbus.start(error));
    log_.clear();
    ASSERT_TRUE(modbus.take({"/dev/ttyB", {"064795872D2C0804", 1}},
                            reading(ReadOutcome::Ok, kMorning), error));
    EXPECT_EQ(log_.text(), "modbus unit 3: 064795872D2C0804 on /dev/ttyB\n");
    EXPECT_EQ(registerAt(store_, 3, 10008), 13);
}

TEST_F(ModbusOutputTest, AMapThatCannotBeWrittenIsLoggedAndCountedWhileTheReadingIsServed) {
    poll::ModbusOutput modbus = output([](const auto& rows, std::string& why) {
        why = "No space left on device";
        // The empty map at `start` succeeds, so the failure comes with the first reading, once
        // there are rows. `take` still returns true: a map that is not written does not make the
        // output fail.
        return rows.empty();
    });
    std::string error;
    ASSERT_TRUE(modbus.start(error));
    EXPECT_TRUE(modbus.take(kHeat, reading(ReadOutcome::Ok, kMorning), error));
    EXPECT_EQ(registerAt(store_, 1, 10008), 13);
    EXPECT_EQ(modbus.mapFailures(), 1);
    EXPECT_NE(log_.text().find("modbus: the unit map is not written: No space left on device\n"),
              std::string::npos)
        << log_.text();
}

}  // namespace
