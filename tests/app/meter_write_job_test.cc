// A write to a meter of the bus search's list on the write's own thread, Qt-free, so that
// ThreadSanitizer sees all of it; against simulated meters on a real pseudo-terminal.
#include "app/core/meter_write_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "sim/pty_meter.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The simulated meters, the port settings and the row all start at this rate.
constexpr int kFast = 38400;

/// Waits for the outcome the worker hands over on its thread.
class OutcomeWaiter {
  public:
    // The callback holds a pointer to this waiter, so the waiter must outlive the worker that
    // calls it. The tests declare the waiter first and join the worker before the waiter goes out
    // of scope. The outcome is copied under the lock, so it stays valid after the callback has
    // returned.
    MeterWriteWorker::Done done() {
        return [this](const bus::WriteOutcome& outcome) {
            std::lock_guard lock(mutex_);
            outcome_ = outcome;
            arrived_.notify_all();
        };
    }
    // The predicate covers an outcome that came before the wait began as well as a wake-up without
    // one. After the limit the result is empty, which the tests check before they read it.
    std::optional<bus::WriteOutcome> wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, limit, [this] { return outcome_.has_value(); });
        return outcome_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<bus::WriteOutcome> outcome_;
};

bus::SecondaryAddress address(const char* text) {
    bus::SecondaryAddress parsed;
    EXPECT_TRUE(bus::parseSecondaryAddress(text, parsed)) << text;
    return parsed;
}

TEST(MeterWriteWorker, WritesTheRowsMeterAndTheRowTakesTheResult) {
    sim::MeterConfig config;
    std::string error;
    ASSERT_TRUE(sim::parseBusMeterDescriptions({"heat:12345678:5"}, config.busMeters, error));
    config.baudRate = kFast;
    sim::PtyMeter meter;
    ASSERT_TRUE(meter.start(config, error)) << error;
    const BusSearchSettings settings{meter.devicePath(), kFast, 2};

    // The same meter that the simulator was given: identification 12345678 at primary address 5.
    // The digits after it are manufacturer 2D2C, version 08 and medium 04, which the row shows as
    // KAM, 8 and Heat: Outlet.
    FoundMeterRow row = foundMeterRow(address("123456782D2C0804"), true, 5, kFast);
    struct Step {
        const char* what;
        bus::MeterWrite write;
        std::vector<std::string> columns;  // the row after the write
        int baudRate;
    } steps[] = {
        {"a new primary address",
         bus::MeterWrite::primaryAddressOf(9),
         {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "9"},
         kFast},
        {"a new rate",
         bus::MeterWrite::baudRateOf(9600),
         {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "9"},
         9600},
        {"a reset at the new rate",
         bus::MeterWrite::reset(),
         {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "9"},
         9600},
    };
    // The steps build on each other and cannot be reordered. The row carries the new address 9 and
    // then the rate 9600 into the next request, while settings still names kFast.
    for (const Step& step : steps) {
        MeterWriteRequest request;
        ASSERT_TRUE(writeRequestFor(row, settings, step.write, request)) << step.what;
        EXPECT_FALSE(request.target.byPrimary) << "the whole secondary address names it alone";
        std::string problem;
        // Address 253 reaches the meter that was selected by its secondary address, so the frame
        // does not name the primary address.
        EXPECT_NE(plannedFramesText(request, problem).find("write: SND_UD to 253 (FCB 1)"),
                  std::string::npos)
            << step.what;
        // A new waiter for each step: one that still held the outcome of the step before would end
        // the wait at once.
        OutcomeWaiter waiter;
        MeterWriteWorker worker(request, waiter.done());
        worker.start();
        const std::optional<bus::WriteOutcome> outcome = waiter.wait(60s);
        // Joined before the ASSERT, which may leave the test and destroy the waiter that the
        // worker's callback points to.
        worker.join();
        ASSERT_TRUE(outcome.has_value()) << step.what;
        EXPECT_EQ(outcome->status, bus::WriteStatus::Verified) << outcome->message;
        applyWriteOutcome(*outcome, row);
        EXPECT_EQ(row.columns, step.columns) << step.what;
        EXPECT_EQ(row.baudRate, step.baudRate) << step.what;
        EXPECT_EQ(writeOutcomeTitle(outcome->status), "写入并已验证");
    }
}

// A port that cannot be opened must still lead to an outcome through the callback, with the device
// in its message, and not to a wait that runs out. The row is compared with a copy taken before
// the outcome is applied.
TEST(MeterWriteWorker, APortThatCannotOpenAndRowsWithoutAMeter) {
    FoundMeterRow row = foundMeterRow(address("123456782D2C0804"), true, 5, 2400);
    MeterWriteRequest request;
    ASSERT_TRUE(writeRequestFor(row, {"/nonexistent/ttyUSB9", 2400, 2},
                                bus::MeterWrite::primaryAddressOf(6), request));
    OutcomeWaiter waiter;
    MeterWriteWorker worker(request, waiter.done());
    worker.start();
    const std::optional<bus::WriteOutcome> outcome = waiter.wait(30s);
    worker.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, bus::WriteStatus::LineFailed);
    EXPECT_NE(outcome->message.find("/nonexistent/ttyUSB9"), std::string::npos) << outcome->message;
    const FoundMeterRow before = row;
    applyWriteOutcome(*outcome, row);
    EXPECT_EQ(row.columns, before.columns) << "a failed write leaves the row";

    // In a collision several meters answer at once, so no single one can be the target and no
    // request is made. The row after it has no secondary address but knows primary address 7,
    // which is enough for a request. No worker is started for either, so COM1 is not opened here.
    FoundMeterRow collision = foundMeterRow({}, false, 0, 2400);
    collision.collision = true;
    EXPECT_FALSE(writeRequestFor(collision, {"COM1", 2400, 2}, bus::MeterWrite::reset(), request));
    FoundMeterRow byPrimary = foundMeterRow({}, false, 7, 2400);
    ASSERT_TRUE(writeRequestFor(byPrimary, {"COM1", 2400, 2}, bus::MeterWrite::reset(), request));
    EXPECT_TRUE(request.target.byPrimary);
    EXPECT_EQ(request.target.primaryAddress, 7);
}

}  // namespace
}  // namespace app
