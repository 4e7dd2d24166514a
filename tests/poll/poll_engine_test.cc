// The poll engine in-process: rounds run against a scripted reader and a real SQLite history.
#include "poll/poll_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "history/history_database.h"
#include "poll/history_output.h"
#include "tests/files/child_process.h"
#include "tests/poll/captured_log.h"
#include "tests/poll/sqlite_rows.h"
#include "tests/support/private_mount.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using mbus::ReadOutcome;

// Bounds for a loaded 2-core machine under sanitizers; the waits normally take milliseconds.
constexpr auto kPrompt = 5s;

using poll_test::query;

// The meters' lines of a log, without their " N ms", which depends on the machine's pace.
std::string meterLines(const std::string& log) {
    // Only text that ends in a newline is looked at: a last fragment without one is dropped,
    // because the loop stops when find() returns npos.
    std::string lines;
    std::size_t start = 0;
    for (std::size_t end = log.find('\n'); end != std::string::npos;
         start = end + 1, end = log.find('\n', start)) {
        std::string line = log.substr(start, end - start);
        // The test is on the prefix alone, so a line about a failed bus search, which also begins
        // with the port, passes through unchanged unless it holds a duration.
        if (!line.starts_with("/dev/")) continue;
        const std::size_t ms = line.find(" ms");
        // Walks back from the first " ms" over the digits before it. For "a 37 ms", ms is 4 and
        // digits ends at 2; the character before is a space, so six characters go from index 1 and
        // "a" is left.
        std::size_t digits = ms;
        while (ms != std::string::npos && digits > 0 &&
               std::isdigit(static_cast<unsigned char>(line[digits - 1])))
            --digits;
        // All three parts must hold before anything is cut: " ms" was found, at least one digit
        // precedes it, and a space precedes the digits. Otherwise the line is compared as it was
        // logged, and the digits > 0 check keeps the index from wrapping below zero.
        if (ms != std::string::npos && digits < ms && digits > 0 && line[digits - 1] == ' ')
            line.erase(digits - 1, ms + 3 - (digits - 1));
        lines += line + "\n";
    }
    return lines;
}

// Asks by identification number and leaves the primary address unset; byPrimary() does the reverse
// with an empty selection, so a scripted read can tell the two kinds apart.
poll::PollTarget byId(const std::string& id) { return {id, std::nullopt}; }
poll::PollTarget byPrimary(int address) { return {"", address}; }

/// A reading as a meter that answered gives it: its identity and two records.
poll::MeterRead answered(const std::string& secondary) {
    poll::MeterRead read;
    read.reading.time = std::chrono::system_clock::now();
    read.reading.outcome = ReadOutcome::Ok;
    // The identity is what the history and the log name the meter by, so it must be the full 16
    // digits, not the 8 that a target selects with.
    app::identityFromSecondaryAddress(secondary, read.reading.meter);
    // Two records, so that a reading stored whole shows as "2 records" in the log and as a count
    // of 2 in record_values.
    read.reading.records = {{0, "Energy", "12345", "kWh", "Instantaneous value"},
                            {1, "Volume", "42", "m m^3", "Instantaneous value"}};
    return read;
}

// Leaves the meter's identity and the records empty, as when nothing was heard. The engine must
// then name the reading from the target or from an earlier answer. The problem text, if given,
// follows a colon in the log line.
poll::MeterRead failed(ReadOutcome outcome, const std::string& problem = {}) {
    poll::MeterRead read;
    read.reading.time = std::chrono::system_clock::now();
    read.reading.outcome = outcome;
    read.problem = problem;
    return read;
}

/// A reader that plays what the test scripts: each read and search is a call of the test's own.
class ScriptedReader final : public poll::MeterReader {
  public:
    using Read = std::function<poll::MeterRead(const poll::PollTarget&, std::stop_token)>;
    /// Asked with the line's port, so lines can search differently.
    using Search =
        std::function<bool(const std::string& port, std::vector<poll::PollTarget>&, std::string&)>;

    // An empty search is accepted here and would throw std::bad_function_call only when called, so
    // tests whose lines have no bus search can leave it out.
    ScriptedReader(std::string port, Read read, Search search)
        : port_(std::move(port)), read_(std::move(read)), search_(std::move(search)) {}

    poll::MeterRead read(const poll::PollTarget& target, std::stop_token stop) override {
        return read_(target, stop);
    }
    // The kind of search and the stop token are not passed on. A script can tell one searching
    // line from another by the port alone, and it cannot react to a stop.
    bool search(poll::BusSearch, std::stop_token, std::vector<poll::PollTarget>& found,
                std::string& error) override {
        return search_(port_, found, error);
    }

  private:
    std::string port_;
    Read read_;
    Search search_;
};

// Gives each test its own folder, named after the test, and an open history in it. The rows are
// checked through path_ rather than database_, so what is compared is what reached the file.
class PollEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = test_support::scratchFolder(
            testing::UnitTest::GetInstance()->current_test_info()->name());
        path_ = folder_ + "/readings.sqlite";
        std::string error;
        // A fatal failure in SetUp() makes the framework skip the test body, so no test runs
        // against a history that did not open.
        ASSERT_TRUE(database_.open(path_, error)) << error;
    }

    // Every line gets a reader that plays `read` (and `search`).
    poll::PollSummary run(const poll::PollPlan& plan, const ScriptedReader::Read& read,
                          const ScriptedReader::Search& search = {}, std::stop_token stop = {}) {
        // Lives on this stack frame and is handed over by address, so it has to outlast the
        // runPoll() call below.
        poll::HistoryOutput history(database_, false);
        return poll::runPoll(
            plan,
            [&](const poll::PollLine& line) {
                // Every reader gets copies of the functions, but what a test's lambda captured by
                // reference stays shared among all lines. As lines are read in parallel, such
                // state needs an atomic or a mutex once more than one line uses it.
                return std::make_unique<ScriptedReader>(line.port, read, search);
            },
            {&history}, log_.log(), stop);
    }

    std::string folder_;
    std::string path_;
    history::HistoryDatabase database_;
    test_support::CapturedLog log_;
};

// Leaves the line's search unset. Tests that want a bus search pass no targets and set it
// afterwards.
poll::PollLine lineOf(const std::string& port, std::vector<poll::PollTarget> targets) {
    poll::PollLine line;
    line.port = port;
    line.targets = std::move(targets);
    return line;
}

TEST_F(PollEngineTest, EachRoundStoresEveryMeterWholeAndFilesASilentOneUnderWhatWasAsked) {
    // The heat meter answers in the first round only; then it is still filed under its own
    // address, while meters never heard are filed under the number or address asked for.
    std::atomic<int> heatReads = 0;
    const auto read = [&](const poll::PollTarget& target, std::stop_token) {
        // The && keeps the counter from moving for the other meters. heatReads is 0 at the heat
        // meter's first read, which answers, and 1 at its second, which falls through to the
        // failure.
        if (target.selection == "06479587" && heatReads++ == 0) return answered("064795872D2C0804");
        return failed(ReadOutcome::NoAnswer, "no acknowledgement of the selection");
    };
    // Three targets over two rounds make six readings. A silent meter counts as a reading too, and
    // none is lost because all six were stored.
    const poll::PollSummary summary =
        run({{lineOf("/dev/ttyX", {byId("06479587"), byId("11111111"), byPrimary(5)})},
             10ms,
             2,
             std::nullopt},
            read);
    EXPECT_EQ(summary.rounds, 2);
    EXPECT_EQ(summary.readings, 6);
    EXPECT_EQ(summary.lost, 0);
    EXPECT_FALSE(summary.stopped);
    // Rows come in the order they were stored, so the first three are round one. A number never
    // heard is padded with F to 16 characters, and a primary address becomes "primary-5". The
    // fourth row is the point of the test: the silent heat meter keeps 064795872D2C0804 instead of
    // becoming 06479587FFFFFFFF.
    EXPECT_EQ(
        query(path_,
              "SELECT m.secondary_address, m.primary_address, r.outcome, "
              "(SELECT count(*) FROM record_values v WHERE v.reading_id = r.reading_id) "
              "FROM readings r JOIN meters m USING (meter_id) ORDER BY r.reading_id"),
        (std::vector<std::string>{"064795872D2C0804|NULL|ok|2", "11111111FFFFFFFF|NULL|no-answer|0",
                                  "primary-5|5|no-answer|0", "064795872D2C0804|NULL|no-answer|0",
                                  "11111111FFFFFFFF|NULL|no-answer|0", "primary-5|5|no-answer|0"}));
    EXPECT_EQ(
        meterLines(log_.text()),
        "/dev/ttyX 064795872D2C0804 ok 2 records\n"
        "/dev/ttyX 11111111FFFFFFFF no-answer 0 records: no acknowledgement of the selection\n"
        "/dev/ttyX primary-5 no-answer 0 records: no acknowledgement of the selection\n"
        "/dev/ttyX 064795872D2C0804 no-answer 0 records: no acknowledgement of the selection\n"
        "/dev/ttyX 11111111FFFFFFFF no-answer 0 records: no acknowledgement of the selection\n"
        "/dev/ttyX primary-5 no-answer 0 records: no acknowledgement of the selection\n");
}

TEST_F(PollEngineTest, LinesAreReadSideBySideNotOneAfterTheOther) {
    // Each read takes 200 ms; one after the other the second line would start after 600 ms.
    std::mutex mutex;
    // Start and end of each read, by the number asked for. Both lines write here, hence the mutex.
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point,
                                    std::chrono::steady_clock::time_point>>
        spans;
    const auto read = [&](const poll::PollTarget& target, std::stop_token) {
        const auto started = std::chrono::steady_clock::now();
        // The sleep comes before the lock. Sleeping with the mutex held would make the lines wait
        // for each other and hide the very overlap being tested.
        std::this_thread::sleep_for(200ms);
        std::lock_guard<std::mutex> lock(mutex);
        spans[target.selection] = {started, std::chrono::steady_clock::now()};
        return answered(target.selection + "2D2C0804");
    };
    const poll::PollSummary summary =
        run({{lineOf("/dev/ttyA", {byId("10000001"), byId("10000002"), byId("10000003")}),
              lineOf("/dev/ttyB", {byId("20000001"), byId("20000002"), byId("20000003")})},
             10ms,
             1,
             std::nullopt},
            read);
    EXPECT_EQ(summary.readings, 6);
    // Checked in both directions because either line could be the one that goes first. Read in
    // sequence, one line's first read would begin only after the other's third had ended, and one
    // of the two comparisons would fail.
    EXPECT_LT(spans["20000001"].first, spans["10000003"].second);
    EXPECT_LT(spans["10000001"].first, spans["20000003"].second);
    EXPECT_EQ(query(path_, "SELECT count(*) FROM readings WHERE outcome = 'ok'"),
              std::vector<std::string>{"6"});
}

TEST_F(PollEngineTest, AStopEndsTheExchangeInProgressAtOnceAndStoresNothingOfIt) {
    // The second meter's exchange would last an hour; the stop comes while it runs.
    std::stop_source stop;
    // Set on the reading side and polled by the stopper thread, so it must be atomic.
    std::atomic<bool> inExchange = false;
    const auto read = [&](const poll::PollTarget& target, std::stop_token token) {
        if (target.selection == "06479587") return answered("064795872D2C0804");
        inExchange = true;
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> lock(mutex);
        // Nothing notifies this condition and its predicate stays false, so the wait ends on the
        // stop token or after the hour. A stop that arrives between setting inExchange and this
        // call is not missed: the token is checked on entry.
        wake.wait_for(lock, token, 1h, [] { return false; });
        poll::MeterRead result;
        // Tells the engine that the exchange was broken off, so that it is not taken for a reading
        // with an outcome.
        result.stopped = token.stop_requested();
        return result;
    };
    // Waiting for the flag puts the stop inside the second meter's exchange, after the first one
    // has answered. Declared after the objects it refers to, the thread is joined before they are
    // destroyed.
    std::jthread stopper([&] {
        while (!inExchange) std::this_thread::sleep_for(1ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const poll::PollSummary summary =
        run({{lineOf("/dev/ttyX", {byId("06479587"), byId("11111111"), byId("22222222")})},
             1h,
             0,
             std::nullopt},
            read, {}, stop.get_token());
    // Both the exchange and the pause between rounds last an hour, so missing the stop in either
    // would far exceed the five seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPrompt);
    EXPECT_TRUE(summary.stopped);
    // The first meter's reading was complete and is kept; the interrupted second is not counted,
    // and the third is not asked.
    EXPECT_EQ(summary.readings, 1);
    EXPECT_EQ(query(path_,
                    "SELECT m.secondary_address FROM readings r JOIN meters m USING "
                    "(meter_id)"),
              std::vector<std::string>{"064795872D2C0804"});
}

TEST_F(PollEngineTest, AStopEndsTheWaitForTheNextRoundAtOnce) {
    std::stop_source stop;
    const auto read = [&](const poll::PollTarget&, std::stop_token) {
        // The stop is requested inside a read that still returns an answer. That reading must be
        // stored, and what remains to be cut short is the one-hour wait after it.
        stop.request_stop();
        return answered("064795872D2C0804");
    };
    const auto started = std::chrono::steady_clock::now();
    const poll::PollSummary summary =
        run({{lineOf("/dev/ttyX", {byId("06479587")})}, 1h, 0, std::nullopt}, read, {},
            stop.get_token());
    EXPECT_LT(std::chrono::steady_clock::now() - started, kPrompt);
    EXPECT_EQ(summary.rounds, 1);
    EXPECT_EQ(summary.readings, 1);
    EXPECT_TRUE(summary.stopped);
}

TEST_F(PollEngineTest, TheSummarySaysWhichLinesNeverWorkedAndWhichNeverHeardAMeter) {
    poll::PollLine searchFails = lineOf("/dev/ttyS", {});
    searchFails.search = poll::BusSearch::Secondary;
    poll::PollLine findsNone = lineOf("/dev/ttyN", {});
    findsNone.search = poll::BusSearch::Primary;
    const auto read = [](const poll::PollTarget& target, std::stop_token) {
        // These outcomes separate the two flags: a failed line neither worked nor answered, while
        // silence still shows a working line on which no meter was heard.
        if (target.selection == "10000001") return failed(ReadOutcome::LineFailed);
        if (target.selection == "20000001") return failed(ReadOutcome::NoAnswer);
        // A damaged reply is an answer: a meter is there.
        if (target.selection == "30000001") return failed(ReadOutcome::BadReply);
        return answered("400000012D2C0804");
    };
    const auto search = [](const std::string& port, std::vector<poll::PollTarget>& found,
                           std::string& error) {
        found.clear();
        // A search that succeeds and finds nothing: the line worked, though it has no meter to
        // read.
        if (port == "/dev/ttyN") return true;
        error = "cannot open /dev/ttyS: No such file or directory";
        return false;
    };
    const poll::PollSummary summary =
        run({{lineOf("/dev/ttyF", {byId("10000001")}), lineOf("/dev/ttyQ", {byId("20000001")}),
              lineOf("/dev/ttyB", {byId("30000001")}),
              lineOf("/dev/ttyO", {byId("20000001"), byId("40000001")}), searchFails, findsNone},
             10ms,
             2,
             std::nullopt},
            read, search);
    std::vector<std::string> lines;
    for (const poll::LineSummary& line : summary.lines) {
        // Folds each summary into one string, so that a mismatch prints port, flags and count
        // together.
        lines.push_back(line.port + (line.worked ? " worked" : " never worked") +
                        (line.answered ? " answered" : "") + " " + std::to_string(line.readings));
    }
    // The lines come back in the plan's order. Over two rounds one target gives 2 readings and two
    // targets give 4, whatever their outcome; the searching lines had no targets and give 0. On
    // /dev/ttyO one meter is silent, but the other is enough for "answered".
    EXPECT_EQ(lines, (std::vector<std::string>{"/dev/ttyF never worked 2", "/dev/ttyQ worked 2",
                                               "/dev/ttyB worked answered 2",
                                               "/dev/ttyO worked answered 4",
                                               "/dev/ttyS never worked 0", "/dev/ttyN worked 0"}));
    EXPECT_NE(log_.text().find("/dev/ttyS bus search failed: cannot open /dev/ttyS: No such file "
                               "or directory; trying again next round"),
              std::string::npos)
        << log_.text();
}

// An output that holds `held` readings at the end; -1: it cannot count them.
class HoldingOutput : public poll::ReadingOutput {
  public:
    explicit HoldingOutput(std::int64_t held) : held_(held) {}
    // Accepts every reading and keeps none, so no loss is reported and the pending count depends
    // on finish() alone.
    bool take(const poll::ReadingSource&, const app::Reading&, std::string&) override {
        return true;
    }
    std::int64_t finish(std::stop_token) override { return held_; }

  private:
    std::int64_t held_;
};

// A count that failed (-1) added to the others would report fewer readings queued than there
// are, or a negative number of them.
TEST_F(PollEngineTest, ReadingsAnOutputCannotCountLeaveThePendingCountUnknown) {
    // The failed count stands in the middle and at the front, so its position must not matter.
    // Plain addition would give 4 and 3 in those cases. The last case keeps a true zero distinct
    // from an unknown count.
    const struct {
        std::vector<std::int64_t> held;
        std::int64_t pending;
    } cases[] = {{{2, 3}, 5}, {{2, -1, 3}, -1}, {{-1, 4}, -1}, {{0}, 0}};
    for (const auto& c : cases) {
        std::vector<HoldingOutput> outputs(c.held.begin(), c.held.end());
        std::vector<poll::ReadingOutput*> pointers;
        // Addresses are taken only once the vector is complete, since growing it could move the
        // outputs and leave the pointers dangling.
        for (HoldingOutput& output : outputs) pointers.push_back(&output);
        // Calls runPoll() directly because the fixture's run() supplies the history as its one
        // output.
        const poll::PollSummary summary =
            poll::runPoll({{lineOf("/dev/ttyA", {byId("10000001")})}, 10ms, 1, std::nullopt},
                          [](const poll::PollLine& line) {
                              return std::make_unique<ScriptedReader>(
                                  line.port,
                                  [](const poll::PollTarget&, std::stop_token) {
                                      return answered("100000012D2C0804");
                                  },
                                  ScriptedReader::Search{});
                          },
                          pointers, log_.log(), {});
        EXPECT_EQ(summary.pending, c.pending) << c.held.size();
    }
}

TEST_F(PollEngineTest, ABusSearchRunsAtTheFirstRoundAgainAfterAFailureAndWhenRescanIsDue) {
    for (const bool rescan : {false, true}) {
        // Starts again for both values of rescan. The history is not reset between them, which is
        // why the checks below use the summary and not the stored rows.
        int searches = 0;
        const auto search = [&](const std::string&, std::vector<poll::PollTarget>& found,
                                std::string& error) {
            // The first search fails; the next round tries again.
            if (++searches == 1) {
                error = "the line failed";
                return false;
            }
            found = {byPrimary(1), byPrimary(2)};
            return true;
        };
        const auto read = [](const poll::PollTarget& target, std::stop_token) {
            poll::MeterRead read = answered("100000012D2C0804");
            // Gives the two found meters different identities: address 1 becomes 100000012D2C0804
            // and address 2 becomes 100000022D2C0804. Dereferencing is valid because the search
            // returns primary targets only.
            read.reading.meter.secondaryAddress =
                "1000000" + std::to_string(*target.primaryAddress) + "2D2C0804";
            return read;
        };
        poll::PollLine line = lineOf("/dev/ttyX", {});
        line.search = poll::BusSearch::Secondary;
        poll::PollPlan plan{{line}, 10ms, 4, std::nullopt};
        // Shorter than the 10 ms between rounds, so a new search is due at each round.
        if (rescan) plan.rescan = 1ms;
        const poll::PollSummary summary = run(plan, read, search);
        // Of four rounds, the first has a failed search and nothing to read. Without a rescan the
        // second search is the last; with it all four rounds search. Either way rounds two to four
        // read two meters, which makes 6.
        EXPECT_EQ(searches, rescan ? 4 : 2) << rescan;
        EXPECT_EQ(summary.readings, 6) << rescan;
        ASSERT_EQ(summary.lines.size(), 1u);
        EXPECT_TRUE(summary.lines[0].worked);
    }
}

// The history on a disk that fills up while the poll runs: each reading that no longer fits
// is counted lost, and its meter's log line says so.
TEST_F(PollEngineTest, ReadingsAFullDiskRefusesAreCountedLostAndTheirLogLineSaysSo) {
    const std::string disk = folder_ + "/disk";
    // The mount point must exist before the child mounts its file system over it.
    std::filesystem::create_directories(disk);
    // The mount is made in a child process so that it stays out of the test's own process. Results
    // come back as one string, which the parent checks.
    const files_test::ChildResult child = files_test::runInChild([&]() -> std::string {
        // One mebibyte: room for the new database and a first reading, and quick to fill.
        if (!test_support::enterPrivateMountNamespace() || !test_support::mountTmpfs(disk, 1 << 20))
            return "skip";
        history::HistoryDatabase database;
        std::string error;
        if (!database.open(disk + "/readings.sqlite", error)) return error;
        poll::HistoryOutput history(database, true);
        int reads = 0;
        const auto read = [&](const poll::PollTarget&, std::stop_token) {
            // The disk is full once the first reading is stored.
            if (reads++ == 1 && !test_support::fillFileSystem(disk + "/filler"))
                return failed(ReadOutcome::LineFailed, "cannot fill the disk");
            return answered("064795872D2C0804");
        };
        const poll::PollSummary summary =
            poll::runPoll({{lineOf("/dev/ttyX", {byId("06479587")})}, 1ms, 3, std::nullopt},
                          [&](const poll::PollLine& line) {
                              return std::make_unique<ScriptedReader>(line.port, read, nullptr);
                          },
                          {&history}, log_.log(), {});
        // The first line carries the counts and the rest is the log, which the parent splits at
        // the first newline.
        return std::to_string(summary.lost) + " of " + std::to_string(summary.readings) + "\n" +
               log_.text();
    });
    if (child.report == "skip") GTEST_SKIP() << "no permission to mount a tmpfs";
    // An error from opening the database may hold no newline. Then end is npos, the first substr()
    // yields the whole text and end + 1 wraps to 0, so the checks fail with the message visible
    // and nothing throws.
    const std::size_t end = child.report.find('\n');
    EXPECT_EQ(child.report.substr(0, end), "2 of 3");
    const std::string stored = "/dev/ttyX 064795872D2C0804 ok 2 records\n";
    // The outcome remains "ok" with its two records because the meter did answer; the loss is
    // added after a semicolon.
    const std::string lost =
        "/dev/ttyX 064795872D2C0804 ok 2 records; not stored in the history: database or disk "
        "is full\n";
    EXPECT_EQ(meterLines(child.report.substr(end + 1)), stored + lost + lost) << child.report;
}

}  // namespace
