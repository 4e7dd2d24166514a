// The bus search's worker without Qt, so that ThreadSanitizer sees all of it: it runs on its own
// thread against simulated buses on a real pseudo-terminal and is stopped from the test's.
#include "app/core/bus_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "sim/meter_bus.h"
#include "sim/pty_meter.h"
#include "tests/support/hostile_gateway.h"

namespace app {
namespace {

using namespace std::chrono_literals;

/// Records what the worker reports, as the dialog's queue would.
class RecordingListener : public BusSearchListener {
  public:
    // These callbacks run on the worker's thread while the test reads from its own, hence the lock
    // in each. Progress reports notify nobody, as the wait functions look only at rows and ends.
    void addressProbed(int primary) override {
        std::lock_guard lock(mutex_);
        lastAddress_ = primary;
    }
    void selectionsMade(int probes, int) override {
        std::lock_guard lock(mutex_);
        probes_ = probes;
    }
    void rowFound(const FoundMeterRow& row) override {
        std::lock_guard lock(mutex_);
        rows_.push_back(row);
        changed_.notify_all();
    }
    void searchEnded(const BusSearchEnd& end) override {
        std::lock_guard lock(mutex_);
        ends_.push_back(end);
        changed_.notify_all();
    }

    /// Waits until `count` rows have come; false after `limit`.
    bool waitForRows(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping and after each wake-up, so rows that came
        // before the call count and a spurious wake-up does no harm.
        return changed_.wait_for(lock, limit, [&] { return rows_.size() >= count; });
    }
    /// Waits for the end of the search; false after `limit`.
    bool waitForEnd(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return !ends_.empty(); });
    }
    // Returns a copy made under the lock, so a test can inspect it while the worker goes on adding
    // rows.
    std::vector<FoundMeterRow> rows() {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    std::vector<BusSearchEnd> ends() {
        std::lock_guard lock(mutex_);
        return ends_;
    }
    int lastAddress() {
        std::lock_guard lock(mutex_);
        return lastAddress_;
    }
    int probes() {
        std::lock_guard lock(mutex_);
        return probes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FoundMeterRow> rows_;
    std::vector<BusSearchEnd> ends_;
    // Stays -1 until an address is reported, which no real primary address can be mistaken for.
    int lastAddress_ = -1;
    int probes_ = 0;
};

/// A simulated bus of `descriptions` ("heat:12345678:5") at 38400 baud, for a short reply
/// window; `paced` keeps the pace of 2400 baud instead.
class SimulatedBus {
  public:
    // Uses EXPECT, since the ASSERT macros return from the function and cannot be used in a
    // constructor. A failed start therefore shows up as a test failure but lets the test go on.
    explicit SimulatedBus(const std::vector<std::string>& descriptions, bool paced = false) {
        sim::MeterConfig config;
        config.paced = paced;
        config.baudRate = paced ? 2400 : 38400;
        std::string error;
        EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
        EXPECT_TRUE(meter_.start(config, error)) << error;
    }
    /// The line settings of a search at the meters' rate.
    BusSearchSettings settings(bool paced = false) const {
        // Pass the same `paced` as to the constructor: otherwise the search would run at 38400
        // baud against meters set to 2400, or the reverse.
        return {meter_.devicePath(), paced ? 2400 : 38400, 2};
    }

  private:
    sim::PtyMeter meter_;
};

// Keeps just the displayed texts, so a whole result list can be compared at once; the collision
// flag, primary address and number need checks of their own.
std::vector<std::vector<std::string>> columnsOf(const std::vector<FoundMeterRow>& rows) {
    std::vector<std::vector<std::string>> columns;
    for (const FoundMeterRow& row : rows) columns.push_back(row.columns);
    return columns;
}

// Two of the meters share primary address 5, yet each gets a row, because a secondary search tells
// them apart by their own identities.
TEST(BusSearchWorker, SecondarySearchListsEachMeterAsFound) {
    SimulatedBus bus({"heat:12345678:5", "water:22222222:5", "heat:33333333:9"});
    RecordingListener listener;
    // Declared after the listener and the bus, so it is destroyed before them even when an ASSERT
    // leaves the test early.
    BusSearchWorker worker(listener, bus.settings(), BusSearchMethod::Secondary);
    worker.start();
    // The limit is only a ceiling for slow machines; the wait returns as soon as the end is
    // reported.
    ASSERT_TRUE(listener.waitForEnd(120s));
    worker.join();
    // The first column is the secondary address: number, maker, version and medium. In
    // 2222222277041407 the version byte is 14 hex, shown as 20 in the fourth column.
    EXPECT_EQ(columnsOf(listener.rows()),
              (std::vector<std::vector<std::string>>{
                  {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "5"},
                  {"2222222277041407", "22222222", "ACW", "20", "Water", "5"},
                  {"333333332D2C0804", "33333333", "KAM", "8", "Heat: Outlet", "9"}}));
    EXPECT_EQ(listener.rows()[1].number, "22222222");
    EXPECT_GT(listener.probes(), 3) << "the selections made are reported on the way";
    ASSERT_EQ(listener.ends().size(), 1u);
    const BusSearchEnd end = listener.ends()[0];
    EXPECT_EQ(end.kind, BusSearchEnd::Kind::Complete);
    EXPECT_EQ(busSearchSummary(end), "搜索完成, 找到 3 个表");
}

TEST(BusSearchWorker, StoppedPrimaryScanKeepsItsCollisionAndCountsItsMeters) {
    // Two meters share address 5: the scan shows one row for them, and counts two.
    SimulatedBus bus({"heat:12345678:5", "water:22222222:5", "heat:33333333:200"});
    RecordingListener listener;
    BusSearchWorker worker(listener, bus.settings(), BusSearchMethod::Primary);
    worker.start();
    // Address 5 is the lowest one occupied, so the first row has to be the collision.
    ASSERT_TRUE(listener.waitForRows(1, 60s));
    worker.stop();  // from another thread than the search's
    ASSERT_TRUE(listener.waitForEnd(30s));
    worker.join();
    const std::vector<FoundMeterRow> rows = listener.rows();
    // A single row also shows that the meter at address 200 was not reached before the stop.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].collision);
    EXPECT_EQ(rows[0].primary, 5);
    EXPECT_EQ(rows[0].columns, (std::vector<std::string>{"冲突: 多个表", "", "", "", "", "5"}));
    EXPECT_TRUE(rows[0].number.empty()) << "a collision names no meter to read";
    // The scan must have got to the collision, and must have ended before the last meter, or the
    // stop would have proved nothing.
    EXPECT_GE(listener.lastAddress(), 5);
    EXPECT_LT(listener.lastAddress(), 200);
    const BusSearchEnd end = listener.ends().at(0);
    EXPECT_EQ(end.kind, BusSearchEnd::Kind::Cancelled);
    // One row but two meters: a collision counts as the two it takes at least, which is why the
    // summary says "at least".
    EXPECT_EQ(end.meters, 2);
    EXPECT_EQ(busSearchSummary(end), "已取消, 找到至少 2 个表 (地址 5 冲突)");
}

// A failed open does not surface from start(): it comes through searchEnded() like other endings,
// with a readable cause followed by the system's message in brackets.
TEST(BusSearchWorker, PortThatDoesNotOpenEndsTheSearchWithItsCause) {
    RecordingListener listener;
    BusSearchWorker worker(listener, {"/dev/duvaro-missing", 2400, 2}, BusSearchMethod::Primary);
    worker.start();
    ASSERT_TRUE(listener.waitForEnd(10s));
    worker.join();
    const BusSearchEnd end = listener.ends().at(0);
    EXPECT_EQ(end.kind, BusSearchEnd::Kind::Failed);
    EXPECT_EQ(end.cause,
              "没有这个设备 (cannot open /dev/duvaro-missing: No such file or directory)");
    EXPECT_TRUE(listener.rows().empty());
}

// A gateway that never settles its negotiation holds the open until the connect time-out; a
// cancel must not wait for it, nor be reported as a failure of the line.
TEST(BusSearchWorker, StoppedWhileTheGatewayStillNegotiatesEndsAsCancelled) {
    test_support::HostileGateway gateway(test_support::repeatSlowlyScript());
    RecordingListener listener;
    BusSearchWorker worker(listener, {gateway.url("rfc2217"), 2400, 2}, BusSearchMethod::Primary);
    worker.start();
    // Gives the worker time to get into the open, so that the stop arrives during the negotiation
    // and not before it.
    std::this_thread::sleep_for(300ms);
    worker.stop();
    ASSERT_TRUE(listener.waitForEnd(30s));
    worker.join();
    const BusSearchEnd end = listener.ends().at(0);
    // The cause is printed on failure, because a wrong Failed would carry the reason there.
    EXPECT_EQ(end.kind, BusSearchEnd::Kind::Cancelled) << end.cause;
    EXPECT_TRUE(end.cause.empty());
    EXPECT_TRUE(listener.rows().empty());
}

// Neither stop() nor join() is called here, so leaving the inner scope makes the destructor end
// the thread by itself.
TEST(BusSearchWorker, DestroyedWhileSearchingEndsItsThreadFirst) {
    // Paced at 2400 baud, so the search is still under way when the worker is destroyed 200 ms
    // later.
    SimulatedBus bus({"heat:10000000", "water:90000000", "heat:99999999"}, true);
    RecordingListener listener;
    {
        BusSearchWorker worker(listener, bus.settings(true), BusSearchMethod::Secondary);
        worker.start();
        std::this_thread::sleep_for(200ms);
    }
    // Counted once the worker is gone and compared after a pause: a thread that outlived it could
    // still report in between.
    const std::size_t ends = listener.ends().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(listener.ends().size(), ends) << "nothing comes after the worker has gone";
    // Zero or one is accepted, so the test does not demand that a destroyed worker report its end.
    EXPECT_LE(ends, 1u);
}

TEST(BusSearchSummary, CountsCollisionsAsTheMetersTheyTakeAtLeast) {
    struct Case {
        BusSearchEnd end;
        std::string text;
    };
    // Fills in the fields the cases vary and leaves the others, such as the cause, at their
    // defaults.
    auto end = [](BusSearchEnd::Kind kind, int meters, std::vector<int> colliding, int unresolved) {
        BusSearchEnd e;
        e.kind = kind;
        e.meters = meters;
        e.collidingAddresses = std::move(colliding);
        e.unresolved = unresolved;
        return e;
    };
    using Kind = BusSearchEnd::Kind;
    // Either a colliding address or an unresolved collision turns the count into "at least". The
    // count is printed as given, with nothing added for collisions: 5 meters with addresses 5 and
    // 7 colliding stay 5.
    const Case cases[] = {
        {end(Kind::Complete, 3, {}, 0), "搜索完成, 找到 3 个表"},
        {end(Kind::Complete, 3, {5}, 0), "搜索完成, 找到至少 3 个表 (地址 5 冲突)"},
        {end(Kind::Cancelled, 5, {5, 7}, 0), "已取消, 找到至少 5 个表 (地址 5, 7 冲突)"},
        {end(Kind::Complete, 4, {}, 1), "搜索完成, 找到至少 4 个表 (1 处冲突未能分开)"},
        {end(Kind::Failed, 0, {}, 0), "搜索失败, 找到 0 个表"},
    };
    for (const Case& c : cases) EXPECT_EQ(busSearchSummary(c.end), c.text);
}

}  // namespace
}  // namespace app
