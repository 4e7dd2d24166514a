// The Modbus server in-process beside a poll over the simulator's bus, read by pymodbus: a
// client we did not write.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "modbus/modbus_server.h"
#include "poll/modbus_output.h"
#include "poll/poll_engine.h"
#include "sim/pty_meter.h"
#include "tests/modbus/modbus_client.h"
#include "tests/poll/captured_log.h"
#include "tests/poll/poll_process.h"

namespace {

using namespace std::chrono_literals;

/// Keeps the last reading of each meter, for the telegrams the server's values came from.
class LastReadings final : public poll::ReadingOutput {
  public:
    // Each reading, failed ones included, replaces the meter's last one and raises the count. The
    // lock is needed because the test thread asks for the count while a poll runs on another
    // thread.
    bool take(const poll::ReadingSource& source, const app::Reading& reading,
              std::string&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        readings_[poll::meterText(source)] = reading;
        ++count_;
        return true;
    }
    std::int64_t finish(std::stop_token) override { return 0; }

    app::Reading of(const poll::ReadingSource& source) {
        std::lock_guard<std::mutex> lock(mutex_);
        // `operator[]` adds an empty reading for a meter not seen yet. The result is a copy, so
        // the caller can use it after the lock is released.
        return readings_[poll::meterText(source)];
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, app::Reading> readings_;
    int count_ = 0;
};

/// A simulated bus of four meters at primary addresses 1 to 4 (the last sends three
/// telegrams), polled by address with a Modbus output and server on 127.0.0.1.
class ModbusServingTest : public testing::Test {
  protected:
    // The simulator has to run before its device path is taken for the line. The server starts
    // before any poll, with nothing in `store_` yet; port 0 lets the system choose a free port,
    // which is read back for the client.
    void SetUp() override {
        sim::MeterConfig config;
        config.busMeters = {{"heat", "06479587", 1, ""},
                            {"water", "12345678", 2, ""},
                            {"electricity", "20261222", 3, ""},
                            {"multi", "76543210", 4, ""}};
        std::string error;
        ASSERT_TRUE(meter_.start(config, error)) << error;
        line_.port = meter_.devicePath();
        for (int address = 1; address <= 4; ++address) line_.targets.push_back({"", address});
        ASSERT_TRUE(server_.start({"127.0.0.1", 0}, error)) << error;
        port_ = std::to_string(server_.address().port);
    }

    // Every call builds a fresh output over the same `store_`, so the running server serves new
    // values, and another word order, without a restart. With no pins, address 1 becomes unit 1
    // and so on up to 4. The output is gone on return, yet the server goes on answering from
    // `store_`.
    poll::PollSummary poll(const poll::PollPlan& plan, modbus::WordOrder order,
                           std::stop_token stop = {}) {
        poll::ModbusOutput modbus(store_, poll::ModbusUnits(plan.lines, {}), order, log_.log());
        std::string error;
        EXPECT_TRUE(modbus.start(error));
        return poll::runPoll(plan, poll::makeBusMeterReader, {&readings_, &modbus}, log_.log(),
                             stop);
    }

    sim::PtyMeter meter_;
    poll::PollLine line_;
    modbus::SnapshotStore store_;
    test_support::CapturedLog log_;
    // Declared after `store_` and `log_`, which it uses: members are destroyed in reverse order,
    // so the server ends before them.
    modbus::ModbusServer server_{store_,
                                 [this](const std::string& line) { log_.log().line(line); }};
    std::string port_;
    LastReadings readings_;
};

TEST_F(ModbusServingTest, EveryFloatIsTheJsonValueOfItsRecordRoundedToFloat32) {
    for (const auto& [order, name] : {std::pair{modbus::WordOrder::HighWordFirst, "abcd"},
                                      std::pair{modbus::WordOrder::LowWordFirst, "cdab"}}) {
        const poll::PollSummary summary = poll({{line_}, 1h, 1, std::nullopt}, order);
        ASSERT_EQ(summary.readings, 4) << log_.text();
        for (int unit = 1; unit <= 4; ++unit) {
            const app::Reading reading = readings_.of({line_.port, {"", unit}});
            ASSERT_EQ(reading.outcome, mbus::ReadOutcome::Ok) << log_.text();
            std::vector<std::string> args = {"values", port_, std::to_string(unit), name,
                                             poll_test::cliPath()};
            // A reading can span several telegrams, as the meter at address 4 sends three; the
            // client gets each of them as hex text.
            for (const auto& telegram : reading.telegrams)
                args.push_back(modbus_test::hexText(telegram));
            const modbus_test::ClientRun run = modbus_test::modbusClient(args);
            EXPECT_EQ(run.status, 0) << run.output;
            // The count ties the client's result to the reading: a run that reports fewer records
            // fails even with status 0.
            EXPECT_EQ(run.output, "ok " + std::to_string(reading.records.size()) + " records\n");
        }
    }
}

TEST_F(ModbusServingTest, WritesUnknownUnitsOutOfRangeRegistersAndLongReadsGetTheirExceptions) {
    ASSERT_EQ(poll({{line_}, 1h, 1, std::nullopt}, modbus::WordOrder::HighWordFirst).readings, 4);
    // 13 is the number of records of unit 1, the heat meter, so its record registers end at 25.
    // The poll has ended by now, and the server answers from what it left in the store.
    const modbus_test::ClientRun run = modbus_test::modbusClient({"exceptions", port_, "1", "13"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "write register: 0x01\n"
              "write registers: 0x01\n"
              "write coil: 0x01\n"
              "read coils: 0x01\n"
              "unit 0: 0x0B\n"
              "unit 200: 0x0B\n"
              "past the records: 0x02\n"
              "below the meter block: 0x02\n"
              "past the meter block: 0x02\n"
              "126 registers: 0x03\n"
              "0 registers: 0x03\n");
}

TEST_F(ModbusServingTest, GarbageCutFramesAndCrowdsDisturbNeitherOtherClientsNorThePolling) {
    std::stop_source stop;
    // Polls once a second on its own thread until `stop` is requested; the round count of 0 sets
    // no end.
    std::jthread polling([&] {
        poll({{line_}, 1s, 0, std::nullopt}, modbus::WordOrder::HighWordFirst, stop.get_token());
    });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (readings_.count() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(readings_.count(), 4) << log_.text();
    const int before = readings_.count();
    const auto started = std::chrono::steady_clock::now();
    const modbus_test::ClientRun run = modbus_test::modbusClient({"hostile", port_, "1"});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.starts_with("ok ")) << run.output;
    // The rounds went on at their pace meanwhile: one a second, none late.
    std::this_thread::sleep_for(1500ms);
    // Four readings make a round, and the division drops an unfinished one. A client run of 5.3 s
    // gives a window of 6.8 s in which 5 rounds are asked for, so the extra 1.5 s is the slack.
    const int rounds = (readings_.count() - before) / 4;
    EXPECT_GE(rounds, std::chrono::duration_cast<std::chrono::seconds>(took).count())
        << log_.text();
    stop.request_stop();
    polling.join();
    EXPECT_EQ(log_.text().find("past the start of the next"), std::string::npos) << log_.text();
    // These two lines show that a connection was cut and that the limit on connections was met;
    // without them the test could pass though neither had happened.
    EXPECT_NE(log_.text().find("modbus: closed the connection of 127.0.0.1:"), std::string::npos);
    EXPECT_NE(log_.text().find("connections are in use"), std::string::npos) << log_.text();
}

}  // namespace
