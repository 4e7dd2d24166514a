/*
 * Runs ScanWorker against simulated meters on pseudo-terminals and compares the messages that
 * reach a TestOwner with the expected ones. The table cases call Run on the test's own thread,
 * which gives the result and the duration directly; the later tests call start and then stop the
 * worker with shutDown, stopForExit or its destructor at chosen moments. In each test the owner is
 * declared before the worker, so it outlives the object that posts to it. Many sleeps place a stop
 * inside a certain phase of the exchange, so their lengths depend on the simulated meter's timing.
 */
#include "scan/scan_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "line/serial_line.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"
#include "tests/scan/test_owner.h"
#include "tests/support/unanswered_gateway.h"

namespace scan {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using sim::FaultMode;

std::vector<std::pair<int, int>> done(int status) { return {{SCAN_DONE, status}}; }
// The 0 is what TestOwner records for a message other than SCAN_DONE; it is no status of the scan.
std::vector<std::pair<int, int>> success() { return {{SCAN_XML_READY, 0}, {SCAN_DONE, 1}}; }

// Polls every 5 ms. The condition is tested before the clock, so one that already holds succeeds
// even with a limit of 0.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// One row of the table: the meter to simulate, the number to search for and what the scan must
// then post. The two bounds come last so that rows which don't wait can leave them out.
struct ScanCase {
    const char* what;
    sim::MeterConfig meter;
    std::u16string meterId;
    std::vector<std::pair<int, int>> messages;
    // Counted by the simulated meter, so it shows what really went over the line, retries
    // included.
    int dataRequests;
    /// Bounds of the scan's duration, for the cases that wait out the silence.
    std::chrono::milliseconds atLeast{0};
    // Just under the 1500 ms of kSilence: a case that should end at once fails if it waits out the
    // silence instead.
    std::chrono::milliseconds below{1400};
};

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure
// instead of a dump of its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

sim::MeterConfig meter(FaultMode fault, std::string sample = "heat") {
    sim::MeterConfig config;
    config.sample = std::move(sample);
    config.fault = fault;
    return config;
}

sim::MeterConfig meterWithId(std::string id) {
    sim::MeterConfig config;
    config.id = std::move(id);
    return config;
}

class ScanExchange : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanExchange, PostsTheExpectedResult) {
    const ScanCase& c = GetParam();
    // This variable hides the function meter() of the same name for the rest of the test; tests
    // that need both write scan::meter(...).
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(c.meter, error)) << error;

    TestOwner owner;
    ScanWorker worker(&owner, requestFor(meter.devicePath(), c.meterId));
    auto begin = Clock::now();
    // Run returns 1 for the failed scans of the table too, since the line could be opened. The
    // outcome is told by the messages alone.
    EXPECT_EQ(worker.Run(), 1);
    auto took = Clock::now() - begin;

    EXPECT_EQ(owner.messages(), c.messages);
    EXPECT_EQ(meter.dataRequests(), c.dataRequests);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    // The expected messages decide which checks apply, so a scan that fails unexpectedly is also
    // reported for its missing reading.
    if (c.messages == success()) {
        EXPECT_NE(owner.xml().find(u"<MBusData>"), std::u16string::npos);
        EXPECT_EQ(owner.done().xmlText, owner.xml());
        // This holds for the rows with noise or a lone E5 before the data as well: what came ahead
        // of the frame is not among the bytes handed over.
        EXPECT_EQ(owner.done().replyBytes.front(), 0x68) << "the reply's bytes for display";
    } else {
        EXPECT_TRUE(owner.xml().empty()) << "a failed scan posts no reading";
        EXPECT_TRUE(owner.done().xmlText.empty());
    }
}

const auto kSilence = 1500ms;
// Twice the silence, which leaves room for a slow machine but still catches a scan that waits
// through a second and a third time-out.
const auto kSilenceBound = 3000ms;

// In these rows status 2 goes with a wait through the whole silence, while 3 and 5 come without
// one. The count of data requests tells how far a scan got: 0 means it ended at the selection or
// before it, 1 that it asked once, 2 that it asked again after a lone E5.
INSTANTIATE_TEST_SUITE_P(
    OverAPseudoTerminal, ScanExchange,
    ::testing::Values(
        ScanCase{"heat", meter(FaultMode::None), u"06479587", success(), 1},
        ScanCase{"water", meter(FaultMode::None, "water"), u"12345678", success(), 1},
        ScanCase{"electricity", meter(FaultMode::None, "electricity"), u"20261222", success(), 1},
        ScanCase{"fixed", meter(FaultMode::None, "fixed"), u"55667788", success(), 1},
        ScanCase{"application error", meter(FaultMode::None, "error"), u"31415926", success(), 1},
        ScanCase{"wildcard digits", meter(FaultMode::None), u"0647FFFF", success(), 1},
        // Seven digits: the last one goes out as the first byte, so "1234567" selects 12345607.
        ScanCase{"seven digits", meterWithId("12345607"), u"1234567", success(), 1},
        ScanCase{"noise before the frame", meter(FaultMode::Noise), u"06479587", success(), 1},
        ScanCase{"lone E5, then data", meter(FaultMode::AckOnce), u"06479587", success(), 2},
        // The retry starts empty, so a meter that only acknowledges is reported as such.
        ScanCase{"lone E5 twice", meter(FaultMode::AckAlways), u"06479587", done(5), 2},
        ScanCase{"selection answered by another byte", meter(FaultMode::WrongAck), u"06479587",
                 done(3), 0},
        ScanCase{"bad checksum", meter(FaultMode::BadChecksum), u"06479587", done(3), 1},
        ScanCase{"more than 1024 bytes", meter(FaultMode::Oversize), u"06479587", done(3), 1},
        ScanCase{"hang-up in the reply", meter(FaultMode::HangUp), u"06479587", done(3), 1},
        ScanCase{"number refused before sending", meter(FaultMode::None), u"123456", done(3), 0},
        ScanCase{"silent meter", meter(FaultMode::Silence), u"06479587", done(2), 0, kSilence,
                 kSilenceBound},
        ScanCase{"another meter's number", meter(FaultMode::None), u"06479588", done(2), 0,
                 kSilence, kSilenceBound},
        ScanCase{"whole reply under 24 bytes", meter(FaultMode::None, "error-short"), u"31415926",
                 done(2), 1, kSilence, kSilenceBound},
        // Five bursts 500 ms apart: longer than the time-out in all, collected whole.
        ScanCase{"reply in bursts", meter(FaultMode::Bursts), u"06479587", success(), 1, 1500ms,
                 4000ms}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in a test's name, and the names
        // must differ. "lone E5, then data" becomes "lone_E5__then_data", so two rows must not
        // differ in punctuation alone.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(ScanWorker, RefusedNumberSendsNothing) {
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start({}, error)) << error;
    TestOwner owner;
    ScanWorker worker(&owner, requestFor(meter.devicePath(), u""));
    worker.Run();
    // Gives bytes that were sent after all the time to reach the meter. Without the pause the
    // count could be 0 merely because it was read too early.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(meter.framesReceived(), 0);
    EXPECT_EQ(owner.messages(), done(3));
}

TEST(ScanWorker, PortThatCannotBeOpenedGivesZero) {
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start({}, error)) << error;
    // Keeps the device open through the whole loop; the second row gets Busy because of it.
    line::SerialLine holder(meter.devicePath());
    ASSERT_TRUE(holder.open());

    struct Case {
        std::string address;
        line::LineFault fault;
    } cases[] = {{"/dev/duvaro-missing", line::LineFault::NotFound},
                 {meter.devicePath(), line::LineFault::Busy},
                 {"", line::LineFault::NotFound},
                 {"COM1:", line::LineFault::NotFound}};  // names are resolved before a scan
    for (const Case& c : cases) {
        TestOwner owner;
        ScanWorker worker(&owner, requestFor(c.address));
        // Here Run returns 0, unlike the scans that fail after the line is open, and the status
        // posted is 0 as well.
        EXPECT_EQ(worker.Run(), 0) << c.address;
        EXPECT_EQ(owner.messages(), done(0)) << c.address;
        EXPECT_EQ(owner.done().lineError.fault, c.fault) << c.address;
        EXPECT_FALSE(owner.done().lineError.message.empty());
    }
}

TEST(ScanWorker, WithoutOwnerPostsNothing) {
    // With an owner this address gives 0, as the test above shows. Without one Run returns 1, so
    // the missing owner is what decides and not the line.
    ScanWorker worker(nullptr, requestFor("/dev/duvaro-missing"));
    EXPECT_EQ(worker.Run(), 1);
}

TEST(ScanWorker, ThreadPostsXmlThenDone) {
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start({}, error)) << error;
    TestOwner owner;
    // Held by pointer so that the test can destroy the worker, and with it close the device,
    // before the next one is made.
    auto worker = std::make_unique<ScanWorker>(&owner, requestFor(meter.devicePath()));
    worker->start();
    ASSERT_TRUE(owner.waitForDone(3s));
    worker->shutDown();
    EXPECT_EQ(owner.messages(), success());
    EXPECT_TRUE(worker->lineOpen()) << "the line stays open until the worker goes";

    // The next scan's worker opens the same device once the last one has gone.
    worker.reset();
    ScanWorker again(&owner, requestFor(meter.devicePath()));
    again.start();
    // The owner still holds the first scan's SCAN_DONE, so waiting for one message would return at
    // once. The second scan has ended when two are there.
    ASSERT_TRUE(owner.waitForDone(3s, 2));
    again.shutDown();
    // Two scans, each with SCAN_XML_READY and SCAN_DONE.
    EXPECT_EQ(owner.messages().size(), 4u);
}

TEST(ScanWorker, SecondSearchWaitsUntilTheTailOfAnEarlierReplyHasPassed) {
    // A meter at 2400 baud: the first scan is stopped while the reply is on the wire, as a
    // double click on Search does. The rest of that reply must not be taken for the next
    // scan's acknowledgement.
    sim::MeterConfig config;
    // Makes the reply take its time at the baud rate below, so that there is a tail left on the
    // wire when the scan is stopped.
    config.paced = true;
    config.baudRate = 2400;
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(config, error)) << error;
    // The second round starts on a meter and a line that have already been through an interrupted
    // scan and a complete one.
    for (int run = 0; run < 2; ++run) {
        TestOwner first;
        {
            // The end of this block destroys the worker while the reply is still coming in, and
            // frees the device for the next one.
            ScanWorker worker(&first, requestFor(meter.devicePath()));
            worker.start();
            // Selection, acknowledgement, pause and data request take about 150 ms here; the
            // reply some 300 ms more.
            std::this_thread::sleep_for(250ms);
        }
        TestOwner second;
        // lineMayCarryReply stays at its default here, so the scan has to get past the tail
        // without being told of it.
        ScanWorker worker(&second, requestFor(meter.devicePath()));
        worker.Run();
        EXPECT_EQ(second.messages(), success()) << "run " << run;
    }
}

TEST(ScanWorker, RestartedScanLetsTheRestOfASlowReplyPassBeforeItSelects) {
    // The reply comes in bursts 500 ms apart; the first scan is stopped after its second
    // burst, as a second press of Search does. The rest keeps coming for a second and more;
    // the next scan must not take it for its acknowledgement or its reply.
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(scan::meter(FaultMode::Bursts), error)) << error;
    TestOwner first;
    auto stopped = std::make_unique<ScanWorker>(&first, requestFor(meter.devicePath()));
    stopped->start();
    // Waiting for the request itself, not for a guessed time, fixes the start of the 700 ms below:
    // they end between the bursts at 500 and 1000 ms.
    ASSERT_TRUE(waitFor([&] { return meter.dataRequests() == 1; }, 3s));
    std::this_thread::sleep_for(700ms);
    stopped->shutDown();
    // Asked after shutDown, when the worker has stopped, and before reset, which destroys the
    // object that knows the answer.
    EXPECT_TRUE(stopped->stoppedDuringReply());
    stopped.reset();  // lets go of the device, as the dialog does before the next scan
    EXPECT_TRUE(first.messages().empty());

    ScanRequest again = requestFor(meter.devicePath());
    // Hands on to the new scan what stoppedDuringReply said of the old one; a worker knows nothing
    // of its predecessor by itself.
    again.lineMayCarryReply = true;
    TestOwner second;
    ScanWorker next(&second, again);
    EXPECT_EQ(next.Run(), 1);
    EXPECT_EQ(second.messages(), success());
    // One from each scan. A third would mean that the new scan took leftovers for an answer and
    // had to ask again.
    EXPECT_EQ(meter.dataRequests(), 2);
}

TEST(ScanWorker, WorkerThatEndedOrNeverListenedLeavesNoReplyBehind) {
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start({}, error)) << error;
    TestOwner owner;
    ScanWorker ended(&owner, requestFor(meter.devicePath()));
    ended.start();
    ASSERT_TRUE(owner.waitForDone(3s));
    ended.shutDown();
    // The SCAN_DONE awaited above proves that the reply was read to its end, so nothing of it can
    // still be on its way.
    EXPECT_FALSE(ended.stoppedDuringReply());

    ScanWorker missing(&owner, requestFor("/dev/duvaro-missing"));
    missing.start();
    missing.shutDown();
    EXPECT_FALSE(missing.stoppedDuringReply()) << "stopped before any line was listened to";
}

TEST(ScanWorker, StopForExitLetsGoOfAWorkerStuckInAConnect) {
    test_support::UnansweredGateway gateway;
    ASSERT_NE(gateway.port(), 0);
    ScanRequest request = requestFor("tcp://127.0.0.1:" + std::to_string(gateway.port()));
    // Longer than the 500 ms allowed for leaving, so a join would be noticed, and shorter than the
    // 1500 ms slept at the end, so the connect gives up while the test still watches the owner.
    request.connectTimeoutMs = 1000;
    TestOwner owner;
    auto worker = std::make_unique<ScanWorker>(&owner, request);
    worker->start();
    std::this_thread::sleep_for(100ms);  // well inside the connect
    const auto begin = Clock::now();
    worker->stopForExit();
    // Inside the measured time on purpose: the destructor must not wait for the stuck thread
    // either.
    worker.reset();
    EXPECT_LT(Clock::now() - begin, 500ms) << "the end of the program waits for no connect";
    // The connect gives up later; the worker, let go, reports nothing of it.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(owner.messages().empty());
}

TEST(ScanWorker, StopForExitJoinsAWorkerThatSeesTheStop) {
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(scan::meter(FaultMode::Silence), error)) << error;
    TestOwner owner;
    auto worker = std::make_unique<ScanWorker>(&owner, requestFor(meter.devicePath()));
    worker->start();
    std::this_thread::sleep_for(200ms);
    worker->stopForExit();
    worker.reset();
    // The line was closed in order: the device opens again at once.
    line::SerialLine again(meter.devicePath());
    // A worker that was let go instead of joined could still hold the device, and this would fail
    // as busy.
    EXPECT_TRUE(again.open()) << again.lastError().message;
    EXPECT_TRUE(owner.messages().empty());
}

// 2020 ms: the longest that stopping a running worker may take in the tests below.
const auto kShutdownBudget = 101 * 20ms;

TEST(ScanWorker, ShutDownStopsARunningWorkerWithinTheBudget) {
    // Stopped while waiting out a silent line, and in the middle of a reply in bursts.
    struct Case {
        // Each row pairs a fault with the time after which the scan is sure to be in the phase
        // meant: 300 ms lie well within the 1500 ms silence, 700 ms between two bursts.
        FaultMode fault;
        std::chrono::milliseconds runFor;
    } cases[] = {{FaultMode::Silence, 300ms}, {FaultMode::Bursts, 700ms}};
    for (const Case& c : cases) {
        sim::PtyMeter meter;
        std::string error;
        ASSERT_TRUE(meter.start(scan::meter(c.fault), error)) << error;
        TestOwner owner;
        ScanWorker worker(&owner, requestFor(meter.devicePath()));
        worker.start();
        std::this_thread::sleep_for(c.runFor);
        auto begin = Clock::now();
        worker.shutDown();
        EXPECT_LT(Clock::now() - begin, kShutdownBudget);
        // A message posted late by a thread that had not really stopped would arrive in this time.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(owner.messages().empty()) << "a stopped worker posts nothing";
    }
}

TEST(ScanWorker, ShutDownOfAnEndedWorkerDoesNotPause) {
    TestOwner owner;
    ScanWorker worker(&owner, requestFor("/dev/duvaro-missing"));
    worker.start();
    ASSERT_TRUE(owner.waitForDone(1s));
    // SCAN_DONE is posted by the thread itself, so it may still be running for a moment after the
    // wait returns. The pause lets it end first.
    std::this_thread::sleep_for(50ms);
    auto begin = Clock::now();
    worker.shutDown();
    // Less than one of the 20 ms steps of kShutdownBudget, so not even a single pause fits in.
    EXPECT_LT(Clock::now() - begin, 20ms);
    EXPECT_EQ(owner.messages(), done(0));
}

TEST(ScanWorker, DestructorShutsDownARunningWorker) {
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(scan::meter(FaultMode::Silence), error)) << error;
    TestOwner owner;
    auto begin = Clock::now();
    {
        ScanWorker worker(&owner, requestFor(meter.devicePath()));
        worker.start();
        std::this_thread::sleep_for(100ms);
    }
    // The clock started before the worker was made, so the 100 ms it was left running are added to
    // the budget: 2120 ms in all.
    EXPECT_LT(Clock::now() - begin, 100ms + kShutdownBudget);
    EXPECT_TRUE(owner.messages().empty());
}

}  // namespace
}  // namespace scan
