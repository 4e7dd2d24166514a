#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "history/history_database.h"
#include "sim/meter_bus.h"
#include "sim/pty_meter.h"
#include "sim/tcp_meter.h"
#include "tests/files/child_process.h"
#include "tests/poll/poll_process.h"
#include "tests/poll/sqlite_rows.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/private_mount.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace std::chrono_literals;
using test_support::ReceivedMessage;

// Bounds for a loaded 2-core machine under sanitizers; the tests normally take a fraction.
constexpr auto kRunLimit = 120s;
constexpr auto kArrival = 60s;
constexpr const char* kHeat = "064795872D2C0804";

using poll_test::query;

// The "time" of each state message of the meter, in arrival order.
std::vector<std::string> stateTimes(const std::vector<ReceivedMessage>& messages,
                                    const std::string& topic) {
    std::vector<std::string> times;
    for (const ReceivedMessage& message : messages) {
        if (message.topic != topic) continue;
        const std::size_t at = message.payload.find("\"time\":\"");
        if (at != std::string::npos) times.push_back(message.payload.substr(at + 8, 24));
    }
    return times;
}

// "2026-12-22T07:45:00.123Z" as milliseconds of its day, enough for spacing checks.
std::int64_t millisecondsOf(const std::string& time) {
    const int hours = std::stoi(time.substr(11, 2)), minutes = std::stoi(time.substr(14, 2));
    const int seconds = std::stoi(time.substr(17, 2)), ms = std::stoi(time.substr(20, 3));
    return ((hours * 60 + minutes) * 60 + seconds) * 1000LL + ms;
}

class PollCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = test_support::scratchFolder(
            testing::UnitTest::GetInstance()->current_test_info()->name());
        db_ = folder_ + "/readings.sqlite";
        sim::MeterConfig config;
        std::string error;
        ASSERT_TRUE(meter_.start(config, error)) << error;
    }

    std::vector<std::string> pollArgs(std::vector<std::string> extra) {
        std::vector<std::string> args = {"poll", "--port", meter_.devicePath(), "--db", db_};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    int runPoll(const std::vector<std::string>& extra,
                const std::vector<std::string>& environment = {}) {
        poll_test::ChildProcess child;
        if (!child.start(poll_test::cliPath(), pollArgs(extra), log(), environment)) return -1;
        return child.wait(kRunLimit);
    }

    std::string log() const { return folder_ + "/poll.log"; }
    std::string logText() const { return poll_test::fileText(log()); }

    bool logShows(const std::string& text) const {
        return poll_test::waitForText(log(), text, kArrival);
    }

    std::string folder_;
    std::string db_;
    sim::PtyMeter meter_;
};

TEST_F(PollCommandTest, ReadingsArriveOnTheBrokerAsDocumentedJsonWithDiscovery) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    test_support::TestSubscriber subscriber;
    ASSERT_TRUE(subscriber.start(broker.port()));
    ASSERT_EQ(runPoll({"--id", "06479587", "--every", "1s", "--count", "2", "--mqtt",
                       broker.url() + "/site", "--ha-discovery"}),
              0)
        << logText();
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            return messages.back().topic == "site/availability" &&
                   messages.back().payload == "offline";
        },
        kArrival));
    const std::vector<ReceivedMessage> messages = subscriber.messages();

    std::vector<std::string> states;
    std::size_t configs = 0;
    for (const ReceivedMessage& message : messages) {
        if (message.topic == std::string("site/") + kHeat + "/state")
            states.push_back(message.payload);
        if (message.topic.starts_with(std::string("homeassistant/sensor/duvaro_") + kHeat))
            ++configs;
    }
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].starts_with(
        R"({"secondary":"064795872D2C0804","id":"06479587","manufacturer":"KAM","version":8,)"
        R"("medium":"Heat: Outlet","primary":1,"time":")"))
        << states[0];
    EXPECT_NE(states[0].find(
                  R"("outcome":"ok","telegrams":1,"records":[{"id":0,"name":"Energy",)"
                  R"("value":"12345","number":12345,"unit":"kWh","function":"Instantaneous value",)"
                  R"("meaning":{"function":"instantaneous","storage":0,"tariff":0,"subunit":0,)"
                  R"("quantity":"energy","value":12345000,"unit":"Wh","modifiers":[]}},)"),
              std::string::npos)
        << states[0];
    EXPECT_NE(states[0].find(R"({"id":8,"name":"Time Point","value":"2026-12-22T14:30:00",)"
                             R"("number":null,"unit":"time & date",)"),
              std::string::npos)
        << states[0];
    EXPECT_NE(states[0].find(R"("by_meaning":{"energy":12345000,)"), std::string::npos)
        << states[0];
    // 13 records, of which the two time points are not numbers; sent once per connection, the
    // two energies told apart by their storage number.
    EXPECT_EQ(configs, 11u);
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const ReceivedMessage& message) {
                               return message.topic == std::string("homeassistant/sensor/duvaro_") +
                                                           kHeat + "/energy_storage_1/config";
                           }),
              messages.end());
    EXPECT_EQ(messages.front().topic, "site/availability");
    EXPECT_EQ(messages.front().payload, "online");

    // The history holds the same two readings, and the outbox is empty.
    const auto times = query(db_, "SELECT time_utc FROM readings ORDER BY reading_id");
    EXPECT_EQ(times, stateTimes(messages, std::string("site/") + kHeat + "/state"));
    EXPECT_EQ(query(db_, "SELECT count(*) FROM outbox"), std::vector<std::string>{"0"});
    EXPECT_EQ(query(db_, "SELECT count(*) FROM record_values"), std::vector<std::string>{"26"});
}

TEST_F(PollCommandTest, BrokerAwayForSeveralRoundsLosesNothingAndKeepsTheOrder) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    const std::string topic = std::string("duvaro/") + kHeat + "/state";
    poll_test::ChildProcess poll;
    ASSERT_TRUE(poll.start(poll_test::cliPath(),
                           pollArgs({"--id", "06479587", "--every", "1s", "--count", "8", "--mqtt",
                                     broker.url(), "--drain-timeout", "90s"}),
                           log()));
    std::vector<std::string> received;
    {
        test_support::TestSubscriber before;
        ASSERT_TRUE(before.start(broker.port(), topic));
        ASSERT_TRUE(before.waitFor(
            [&](const auto& messages) { return stateTimes(messages, topic).size() >= 2; },
            kArrival))
            << logText();
        received = stateTimes(before.messages(), topic);
    }
    broker.stop();
    // Two failed attempts make several rounds while the broker is away; back right after the
    // second, the subscriber is in before the poll tries again 4 s later, and sees everything
    // it sends to the restarted broker, which keeps nothing for subscribers to come.
    ASSERT_TRUE(logShows("next attempt in 4 s")) << logText();
    ASSERT_TRUE(broker.start());
    test_support::TestSubscriber after;
    ASSERT_TRUE(after.start(broker.port(), topic));
    ASSERT_EQ(poll.wait(kRunLimit), 0) << logText();
    ASSERT_TRUE(after.waitFor(
        [&](const auto& messages) { return !stateTimes(messages, topic).empty(); }, kArrival));
    const std::vector<std::string> later = stateTimes(after.messages(), topic);
    EXPECT_TRUE(std::is_sorted(later.begin(), later.end())) << testing::PrintToString(later);
    received.insert(received.end(), later.begin(), later.end());
    // QoS 1 may deliver a reading that was in flight when the broker went twice; the history
    // holds each once, and every one of them reached the broker.
    const std::set<std::string> distinct(received.begin(), received.end());
    const auto stored = query(db_, "SELECT time_utc FROM readings ORDER BY reading_id");
    EXPECT_EQ(stored.size(), 8u);
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), 8u);
    EXPECT_EQ(std::vector<std::string>(distinct.begin(), distinct.end()), stored);
    EXPECT_NE(logText().find("lost the connection"), std::string::npos) << logText();
}

TEST_F(PollCommandTest, AFailingMeterLeavesTheOthersRoundsOnTime) {
    // The missing meter comes first and costs its whole answer time-out every round.
    ASSERT_EQ(runPoll({"--id", "11111111", "--id", "06479587", "--every", "3s", "--count", "4"}), 0)
        << logText();
    const auto heat = query(db_,
                            "SELECT r.time_utc FROM readings r JOIN meters m USING (meter_id) "
                            "WHERE m.secondary_address = '064795872D2C0804' AND outcome = 'ok' "
                            "ORDER BY reading_id");
    ASSERT_EQ(heat.size(), 4u) << logText();
    for (std::size_t i = 1; i < heat.size(); ++i) {
        const std::int64_t gap = millisecondsOf(heat[i]) - millisecondsOf(heat[i - 1]);
        EXPECT_GT(gap, 2500) << heat[i - 1] << " " << heat[i];
        EXPECT_LT(gap, 3500) << heat[i - 1] << " " << heat[i];
    }
    EXPECT_EQ(query(db_, "SELECT count(*) FROM readings WHERE outcome = 'no-answer'"),
              std::vector<std::string>{"4"});
    // One line per meter per round.
    std::size_t lines = 0;
    for (const char* outcome :
         {" 11111111FFFFFFFF no-answer 0 records ", " 064795872D2C0804 ok 13 records "}) {
        for (std::size_t at = logText().find(outcome); at != std::string::npos;
             at = logText().find(outcome, at + 1))
            ++lines;
    }
    EXPECT_EQ(lines, 8u) << logText();
}

TEST_F(PollCommandTest, SignalsEndThePollAfterTheCurrentExchangeWithEverythingStored) {
    for (const int number : {SIGINT, SIGTERM}) {
        const std::string name = number == SIGINT ? "int" : "term";
        const std::string db = folder_ + "/" + name + ".sqlite", log = folder_ + "/" + name;
        poll_test::ChildProcess poll;
        ASSERT_TRUE(poll.start(poll_test::cliPath(),
                               {"poll", "--port", meter_.devicePath(), "--db", db, "--id",
                                "06479587", "--every", "1s", "--log-format", "plain"},
                               log));
        const auto logged = [&] {
            std::size_t count = 0;
            const std::string text = poll_test::fileText(log);
            for (std::size_t at = text.find(" ok 13 records"); at != std::string::npos;
                 at = text.find(" ok 13 records", at + 1))
                ++count;
            return count;
        };
        for (int i = 0; i < 600 && logged() == 0; ++i) std::this_thread::sleep_for(20ms);
        poll.signal(number);
        EXPECT_EQ(poll.wait(kRunLimit), number == SIGINT ? 130 : 0) << poll_test::fileText(log);
        const auto stored = query(db, "SELECT count(*) FROM readings WHERE outcome = 'ok'");
        EXPECT_EQ(stored, std::vector<std::string>{std::to_string(logged())})
            << poll_test::fileText(log);
        // Plain lines start with the port, not a time stamp.
        EXPECT_TRUE(poll_test::fileText(log).starts_with(meter_.devicePath()))
            << poll_test::fileText(log);
    }
}

// At 300 baud a bus meter's three telegrams take seconds; a signal ends the exchange in
// progress at once, and the reading it cut short is not stored as if it were one.
TEST(PollSignalTest, ASignalEndsAReadInProgressWithinASecond) {
    const std::string folder = test_support::scratchFolder("slow-read");
    sim::MeterConfig config;
    sim::BusMeterDescription multi;
    std::string error;
    ASSERT_TRUE(sim::parseBusMeterDescription("multi:76543210:3", multi, error)) << error;
    config.busMeters = {multi};
    config.paced = true;
    config.baudRate = 300;
    sim::PtyMeter meter;
    ASSERT_TRUE(meter.start(config, error)) << error;
    const std::string db = folder + "/readings.sqlite", log = folder + "/log";
    poll_test::ChildProcess poll;
    ASSERT_TRUE(poll.start(poll_test::cliPath(),
                           {"poll", "--port", meter.devicePath(), "--baud", "300", "--address", "3",
                            "--db", db, "--log-format", "plain"},
                           log));
    const auto deadline = std::chrono::steady_clock::now() + kArrival;
    while (meter.framesReceived() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(meter.framesReceived(), 0) << poll_test::fileText(log);
    const auto signalled = std::chrono::steady_clock::now();
    poll.signal(SIGTERM);
    EXPECT_EQ(poll.wait(kRunLimit), 0) << poll_test::fileText(log);
    // The readout had about six seconds to go.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 3s) << poll_test::fileText(log);
    EXPECT_EQ(query(db, "SELECT count(*) FROM readings"), std::vector<std::string>{"0"});
}

// A --count run says in its status what happened on its lines, as `read` would: 1 when a line
// could not be used in any round, 2 when no meter on a line ever answered.
TEST_F(PollCommandTest, ACountRunWhoseLineNeverWorkedOrWhoseMetersNeverAnsweredIsNotASuccess) {
    const std::string config = folder_ + "/two-lines.ini";
    {
        std::ofstream out(config);
        out << "[line1]\nport=" << meter_.devicePath() << "\nids=06479587\n"
            << "[line2]\nport=" << folder_ << "/no-such-tty\nids=12345678\n";
    }
    const struct {
        std::vector<std::string> args;
        int status;
        std::string text;
    } cases[] = {
        {{"poll", "--port", folder_ + "/no-such-tty", "--id", "06479587"},
         1,
         "the line " + folder_ + "/no-such-tty could not be used in any round"},
        {{"poll", "--config", config}, 1, "the line " + folder_ + "/no-such-tty could not be used"},
        {{"poll", "--port", meter_.devicePath(), "--id", "11111111"},
         2,
         "no meter on " + meter_.devicePath() + " answered in any round"},
        {{"poll", "--port", meter_.devicePath(), "--id", "11111111", "--id", "06479587"}, 0, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--db", db_, "--count", "2", "--every", "1s"});
        poll_test::ChildProcess poll;
        ASSERT_TRUE(poll.start(poll_test::cliPath(), args, log()));
        EXPECT_EQ(poll.wait(kRunLimit), c.status) << c.text << "\n" << logText();
        EXPECT_NE(logText().find(c.text), std::string::npos) << logText();
    }
}

TEST_F(PollCommandTest, ASecondPollerOnTheSameHistoryIsRefusedNamingTheFirst) {
    poll_test::ChildProcess first;
    ASSERT_TRUE(
        first.start(poll_test::cliPath(), pollArgs({"--id", "06479587", "--every", "1s"}), log()));
    ASSERT_TRUE(logShows(" ok 13 records")) << logText();
    const std::string second = folder_ + "/second.log";
    poll_test::ChildProcess poll;
    ASSERT_TRUE(
        poll.start(poll_test::cliPath(), pollArgs({"--id", "06479587", "--count", "1"}), second));
    EXPECT_EQ(poll.wait(kRunLimit), 73) << poll_test::fileText(second);
    EXPECT_NE(poll_test::fileText(second).find("the history " + db_ +
                                               " is in use by another poll (process " +
                                               std::to_string(first.pid()) + ")"),
              std::string::npos)
        << poll_test::fileText(second);
    // A reader is not held up by it.
    poll_test::ChildProcess history;
    ASSERT_TRUE(history.start(poll_test::cliPath(), {"history", "--db", db_, "--format", "csv"},
                              folder_ + "/history.out"));
    EXPECT_EQ(history.wait(kRunLimit), 0) << poll_test::fileText(folder_ + "/history.out");
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(kRunLimit), 0) << logText();

    // A poller killed outright leaves its lock file behind; the next start is not blocked by it.
    ASSERT_TRUE(
        first.start(poll_test::cliPath(), pollArgs({"--id", "06479587", "--every", "1s"}), log()));
    ASSERT_TRUE(logShows(" ok 13 records")) << logText();
    first.signal(SIGKILL);
    ASSERT_EQ(first.wait(kRunLimit), 128 + SIGKILL);
    EXPECT_EQ(runPoll({"--id", "06479587", "--count", "1"}), 0) << logText();
}

// Pages overwritten with random bytes: a poll that wrote on would bury the damage under new
// readings; it refuses the file and leaves it as it is.
TEST_F(PollCommandTest, ADamagedHistoryIsRefusedAtStartAndNotWrittenInto) {
    {
        history::HistoryDatabase database;
        std::string error;
        ASSERT_TRUE(database.open(db_, error)) << error;
        app::Reading reading;
        app::identityFromSecondaryAddress(kHeat, reading.meter);
        reading.outcome = mbus::ReadOutcome::Ok;
        reading.xmlDocuments = {std::string(3000, 'x') + "</MBusData>\n"};
        for (int record = 0; record < 13; ++record)
            reading.records.push_back({record, "Energy", "12345", "kWh", "Instantaneous value"});
        for (int i = 0; i < 100; ++i) {
            reading.time = std::chrono::system_clock::now();
            std::int64_t id = 0;
            ASSERT_TRUE(database.storeReading(reading, false, id, error)) << error;
        }
    }
    std::string bytes = poll_test::fileText(db_);
    ASSERT_GT(bytes.size(), 40u * 4096);
    std::mt19937 random(17);
    for (std::size_t page = 4; page * 4096 < bytes.size(); page += 3) {
        for (std::size_t at = page * 4096; at < (page + 1) * 4096 && at < bytes.size(); ++at)
            bytes[at] = static_cast<char>(random());
    }
    {
        std::ofstream out(db_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    EXPECT_EQ(runPoll({"--id", "06479587", "--count", "1"}), 73) << logText();
    EXPECT_NE(logText().find("the history " + db_ + " is damaged"), std::string::npos) << logText();
    EXPECT_EQ(poll_test::fileText(db_), bytes);
}

// A full disk under the history: the readings that no longer fit are lost, and neither the
// meter's log line nor the exit status may pretend otherwise.
TEST_F(PollCommandTest, ReadingsLostToAFullDiskAreLoggedAsNotStoredAndExit73) {
    const std::string disk = folder_ + "/disk";
    std::filesystem::create_directories(disk);
    const files_test::ChildResult child = files_test::runInChild([&]() -> std::string {
        if (!test_support::enterPrivateMountNamespace() || !test_support::mountTmpfs(disk, 1 << 20))
            return "skip";
        poll_test::ChildProcess poll;
        if (!poll.start(poll_test::cliPath(),
                        {"poll", "--port", meter_.devicePath(), "--db", disk + "/readings.sqlite",
                         "--id", "06479587", "--every", "1s", "--count", "3"},
                        log()))
            return "cannot start";
        if (!logShows(" ok 13 records")) return "no reading";
        if (!test_support::fillFileSystem(disk + "/filler")) return "cannot fill";
        return std::to_string(poll.wait(kRunLimit));
    });
    if (child.report == "skip") GTEST_SKIP() << "no permission to mount a tmpfs";
    EXPECT_EQ(child.report, "73") << logText();
    EXPECT_NE(logText().find(" ok 13 records "), std::string::npos) << logText();
    EXPECT_NE(logText().find("; not stored in the history: database or disk is full"),
              std::string::npos)
        << logText();
    EXPECT_NE(logText().find("of 3 readings were not stored"), std::string::npos) << logText();
}

TEST_F(PollCommandTest, WrongPasswordGivesAClearErrorAndNeverShowsIt) {
    test_support::MosquittoBroker broker(folder_, "alice", "Right-Pass");
    ASSERT_TRUE(broker.start());
    const std::string url = "mqtt://alice@127.0.0.1:" + std::to_string(broker.port());
    EXPECT_EQ(runPoll({"--id", "06479587", "--count", "1", "--mqtt", url, "--drain-timeout", "3s"},
                      {"DUVARO_MQTT_PASSWORD=Wr0ng-Pass"}),
              75);
    EXPECT_NE(logText().find("refused the connection: Connection Refused: not authorised"),
              std::string::npos)
        << logText();
    EXPECT_NE(logText().find("1 readings still queued for the broker"), std::string::npos)
        << logText();
    EXPECT_EQ(logText().find("Wr0ng-Pass"), std::string::npos) << logText();

    // A password on the command line is refused and not echoed.
    EXPECT_EQ(runPoll({"--id", "06479587", "--mqtt",
                       "mqtt://alice:Wr0ng-Pass@127.0.0.1:" + std::to_string(broker.port())}),
              64);
    EXPECT_NE(logText().find("holds a password"), std::string::npos) << logText();
    EXPECT_EQ(logText().find("Wr0ng-Pass"), std::string::npos) << logText();

    // With the right one from the configuration file, the queued reading goes out too.
    const std::string config = folder_ + "/poll.ini";
    {
        std::ofstream out(config);
        out << "[mqtt]\nurl=" << url << "\npassword=Right-Pass\n";
    }
    EXPECT_EQ(runPoll({"--id", "06479587", "--count", "1", "--config", config}), 0) << logText();
    EXPECT_EQ(query(db_, "SELECT count(*) FROM outbox"), std::vector<std::string>{"0"});
    EXPECT_EQ(logText().find("Right-Pass"), std::string::npos) << logText();
}

TEST_F(PollCommandTest, MqttsChecksTheBrokerAgainstTheGivenCaOrTheSystemStore) {
    ASSERT_TRUE(test_support::makeTestCertificates(folder_))
        << poll_test::fileText(folder_ + "/openssl.log");
    test_support::MosquittoBroker broker(folder_);
    broker.useTls(folder_ + "/server.crt", folder_ + "/server.key");
    ASSERT_TRUE(broker.start());
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.port());
    // The system's CA store does not know the test's CA: the connection is refused, not made.
    EXPECT_EQ(runPoll({"--id", "06479587", "--count", "1", "--mqtt", url, "--drain-timeout", "3s"}),
              75);
    EXPECT_NE(logText().find("the broker's certificate is not trusted by the system's CA store"),
              std::string::npos)
        << logText();
    EXPECT_EQ(query(db_, "SELECT count(*) FROM outbox"), std::vector<std::string>{"1"});
    // With its CA the reading goes out, the one queued before it too.
    EXPECT_EQ(runPoll({"--id", "06479587", "--count", "1", "--mqtt", url, "--mqtt-ca",
                       folder_ + "/ca.crt"}),
              0)
        << logText();
    EXPECT_EQ(query(db_, "SELECT count(*) FROM outbox"), std::vector<std::string>{"0"});
    EXPECT_EQ(query(db_, "SELECT count(*) FROM readings"), std::vector<std::string>{"2"});
}

// SIGKILL at random moments, over and over: afterwards the file is sound and every reading it
// committed is either still queued or reached the broker.
TEST_F(PollCommandTest, KilledAtRandomMomentsLosesNoCommittedReading) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    const std::string topic = std::string("duvaro/") + kHeat + "/state";
    test_support::TestSubscriber subscriber;
    ASSERT_TRUE(subscriber.start(broker.port(), topic));
    const char* rounds = std::getenv("DUVARO_KILL_ROUNDS");
    const int kills = rounds != nullptr ? std::atoi(rounds) : 50;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> moment(0, 400);
    for (int kill = 0; kill < kills; ++kill) {
        poll_test::ChildProcess poll;
        ASSERT_TRUE(poll.start(
            poll_test::cliPath(),
            pollArgs({"--id", "06479587", "--every", "1s", "--mqtt", broker.url()}), log()));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        poll.signal(SIGKILL);
        ASSERT_EQ(poll.wait(kRunLimit), 128 + SIGKILL);
    }
    ASSERT_EQ(runPoll({"--id", "06479587", "--count", "1", "--mqtt", broker.url()}), 0)
        << logText();

    EXPECT_EQ(query(db_, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(query(db_, "SELECT count(*) FROM outbox"), std::vector<std::string>{"0"});
    const auto stored = query(db_, "SELECT time_utc FROM readings ORDER BY reading_id");
    ASSERT_TRUE(subscriber.waitFor(
        [&](const auto& messages) {
            const auto times = stateTimes(messages, topic);
            const std::set<std::string> seen(times.begin(), times.end());
            for (const std::string& time : stored) {
                if (seen.count(time) == 0) return false;
            }
            return true;
        },
        kArrival))
        << stored.size() << " stored, " << stateTimes(subscriber.messages(), topic).size()
        << " received";
    // Every reading is whole: each ok reading has all its records.
    EXPECT_EQ(query(db_,
                    "SELECT count(*) FROM readings r WHERE outcome = 'ok' AND "
                    "(SELECT count(*) FROM record_values v WHERE v.reading_id = "
                    "r.reading_id) != 13"),
              std::vector<std::string>{"0"});
}

}  // namespace

namespace {

TEST(PollConfigTest, LinesOfTheFileAreReadSideBySideAndTheCommandLineWins) {
    const std::string folder = test_support::scratchFolder("config");
    sim::PtyMeter heat, water;
    sim::MeterConfig heatConfig, waterConfig;
    waterConfig.sample = "water";
    std::string error;
    ASSERT_TRUE(heat.start(heatConfig, error)) << error;
    ASSERT_TRUE(water.start(waterConfig, error)) << error;
    const std::string db = folder + "/readings.sqlite", config = folder + "/poll.ini";
    {
        std::ofstream out(config);
        out << "[poll]\nevery=1s\ncount=5\ndb=" << folder << "/ignored.sqlite\n"
            << "[line1]\nport=" << heat.devicePath() << "\nids=06479587, 11111111\n"
            << "[line3]\nport=" << water.devicePath() << "\nbaud=2400\nparity=even\n"
            << "ids=12345678\n";
    }
    poll_test::ChildProcess poll;
    ASSERT_TRUE(poll.start(poll_test::cliPath(),
                           {"poll", "--config", config, "--count", "2", "--db", db},
                           folder + "/log"));
    ASSERT_EQ(poll.wait(kRunLimit), 0) << poll_test::fileText(folder + "/log");
    EXPECT_EQ(query(db,
                    "SELECT m.secondary_address || ' ' || r.outcome || ' ' || count(*) "
                    "FROM readings r JOIN meters m USING (meter_id) "
                    "GROUP BY m.secondary_address, r.outcome ORDER BY 1"),
              (std::vector<std::string>{"064795872D2C0804 ok 2", "11111111FFFFFFFF no-answer 2",
                                        "1234567877041407 ok 2"}))
        << poll_test::fileText(folder + "/log");
    EXPECT_FALSE(std::filesystem::exists(folder + "/ignored.sqlite"));

    // Meters on the command line replace the file's lines.
    ASSERT_TRUE(poll.start(poll_test::cliPath(),
                           {"poll", "--config", config, "--count", "1", "--db", db, "--port",
                            water.devicePath(), "--id", "12345678"},
                           folder + "/log"));
    ASSERT_EQ(poll.wait(kRunLimit), 0) << poll_test::fileText(folder + "/log");
    EXPECT_EQ(query(db, "SELECT count(*) FROM readings"), std::vector<std::string>{"7"});
}

TEST(PollUsageTest, BadOptionsAreRefusedWithTheirReason) {
    const std::string folder = test_support::scratchFolder("usage");
    const std::string config = folder + "/bad.ini";
    {
        std::ofstream out(config);
        out << "[line1]\nport=/dev/null\nids=123\n";
    }
    const struct {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{"poll"}, "nothing to read"},
        {{"poll", "--id", "06479587"}, "--port is required"},
        {{"poll", "--port", "/dev/null"}, "name the meters"},
        {{"poll", "--port", "/dev/null", "--id", "123"}, "7 or 8 digits"},
        {{"poll", "--port", "/dev/null", "--address", "251"}, "from 0 to 250"},
        {{"poll", "--port", "/dev/null", "--id", "06479587", "--every", "soon"}, "not a duration"},
        {{"poll", "--port", "/dev/null", "--id", "06479587", "--count", "-1"}, "--count takes"},
        {{"poll", "--port", "/dev/null", "--id", "06479587", "--mqtt-password", "x"},
         "never taken from the command line"},
        {{"poll", "--port", "/dev/null", "--id", "06479587", "--ha-discovery"}, "go with --mqtt"},
        {{"poll", "--port", "/dev/null", "--id", "06479587", "--mqtt", "http://x"}, "mqtt://"},
        {{"poll", "--port", "/dev/null", "--primary"}, "go with --bus"},
        {{"poll", "--config", config},
         "7 or 8 digits, or be 16 hexadecimal characters: 123 in "
         "[line1]"},
    };
    for (const auto& c : cases) {
        poll_test::ChildProcess poll;
        ASSERT_TRUE(poll.start(poll_test::cliPath(), c.args, folder + "/log"));
        EXPECT_EQ(poll.wait(kRunLimit), 64) << c.text;
        EXPECT_NE(poll_test::fileText(folder + "/log").find(c.text), std::string::npos)
            << poll_test::fileText(folder + "/log");
    }
}

}  // namespace

namespace {

// A bus of three meters, one of which spreads its records over three telegrams.
sim::MeterConfig threeMeterBus() {
    sim::MeterConfig config;
    for (const char* text : {"heat:06479587:1", "water:12345678:2", "multi:76543210:3"}) {
        sim::BusMeterDescription description;
        std::string error;
        EXPECT_TRUE(sim::parseBusMeterDescription(text, description, error)) << error;
        config.busMeters.push_back(description);
    }
    return config;
}

class PollBusTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pty_.start(threeMeterBus(), error)) << error;
        ASSERT_TRUE(tcp_.start(threeMeterBus(), "127.0.0.1", 0, false, error)) << error;
        ASSERT_TRUE(broker_.start());
        ASSERT_TRUE(subscriber_.start(broker_.port(), "+/+/state"));
    }

    struct Case {
        std::string name;
        std::string port;
        std::vector<std::string> targets;
    };

    // Two rounds; every meter's readings land in the history whole, the multi-telegram one
    // included, and on the broker.
    void expectBusPolled(const Case& c) {
        auto& subscriber = subscriber_;
        auto& broker = broker_;
        const std::string folder = test_support::scratchFolder("bus-" + c.name);
        const std::string db = folder + "/readings.sqlite";
        std::vector<std::string> args = {"poll",
                                         "--port",
                                         c.port,
                                         "--db",
                                         db,
                                         "--count",
                                         "2",
                                         "--every",
                                         "1s",
                                         "--mqtt",
                                         broker.url() + "/" + c.name};
        args.insert(args.end(), c.targets.begin(), c.targets.end());
        poll_test::ChildProcess poll;
        ASSERT_TRUE(poll.start(poll_test::cliPath(), args, folder + "/log"));
        ASSERT_EQ(poll.wait(kRunLimit), 0) << c.name << poll_test::fileText(folder + "/log");
        EXPECT_EQ(
            query(db,
                  "SELECT m.secondary_address, m.primary_address, r.outcome, "
                  "r.telegram_count, count(*), (SELECT count(*) FROM record_values v "
                  "WHERE v.reading_id = max(r.reading_id)) FROM readings r "
                  "JOIN meters m USING (meter_id) GROUP BY m.meter_id ORDER BY 1"),
            (std::vector<std::string>{"064795872D2C0804|1|ok|1|2|13", "1234567877041407|2|ok|1|2|7",
                                      "7654321093150207|3|ok|3|2|8"}))
            << c.name << "\n"
            << poll_test::fileText(folder + "/log");
        // Each reading was acknowledged before the poll ended, so each is on the broker.
        const std::string prefix = c.name + "/";
        subscriber.waitFor(
            [&](const auto& messages) {
                return std::count_if(messages.begin(), messages.end(), [&](const auto& m) {
                           return m.topic.starts_with(prefix);
                       }) >= 6;
            },
            kArrival);
        std::size_t states = 0;
        for (const ReceivedMessage& message : subscriber.messages()) {
            if (!message.topic.starts_with(prefix)) continue;
            ++states;
            const std::string id = message.topic.substr(c.name.size() + 1, 8);
            EXPECT_NE(message.payload.find("\"id\":\"" + id + "\""), std::string::npos)
                << message.payload;
            EXPECT_NE(message.payload.find("\"outcome\":\"ok\""), std::string::npos)
                << message.payload;
        }
        EXPECT_EQ(states, 6u) << c.name;
    }

    sim::PtyMeter pty_;
    sim::TcpMeter tcp_;
    test_support::MosquittoBroker broker_{test_support::scratchFolder("bus-broker")};
    test_support::TestSubscriber subscriber_;
};

// Over the pseudo-terminal and a TCP gateway, by primary address, by number and by a search.
TEST_F(PollBusTest, ReadsABusOverEveryLineByEveryKindOfTarget) {
    expectBusPolled({"pty-explicit",
                     pty_.devicePath(),
                     {"--address", "1", "--address", "2", "--id", "76543210"}});
    expectBusPolled({"tcp-secondary", tcp_.url(), {"--bus", "--secondary"}});
    expectBusPolled({"tcp-16hex",
                     tcp_.url(),
                     {"--id", "064795872D2C0804", "--id", "12345678", "--address", "3"}});
}

// A primary scan waits out the reply window at each of the 251 addresses: a test of its own,
// so it runs beside the others, at 38400 baud, whose window is a third of 2400's (the raw
// gateway passes bytes whatever the rate).
TEST_F(PollBusTest, PrimaryScanFindsTheMetersToRead) {
    expectBusPolled({"tcp-primary", tcp_.url(), {"--bus", "--primary", "--baud", "38400"}});
}

TEST_F(PollBusTest, RescanSearchesTheBusAgainWhenDue) {
    const std::string folder = test_support::scratchFolder("rescan");
    poll_test::ChildProcess poll;
    ASSERT_TRUE(
        poll.start(poll_test::cliPath(),
                   {"poll", "--port", pty_.devicePath(), "--db", folder + "/r.sqlite", "--bus",
                    "--secondary", "--rescan", "1s", "--every", "1s", "--count", "3"},
                   folder + "/log"));
    ASSERT_EQ(poll.wait(kRunLimit), 0) << poll_test::fileText(folder + "/log");
    const std::string log = poll_test::fileText(folder + "/log");
    std::size_t searches = 0;
    for (std::size_t at = log.find("bus search found 3 meters"); at != std::string::npos;
         at = log.find("bus search found 3 meters", at + 1))
        ++searches;
    // At the start, then in each later round: a search outlasts the rescan interval.
    EXPECT_EQ(searches, 3u) << log;
    EXPECT_EQ(query(folder + "/r.sqlite", "SELECT count(*) FROM readings WHERE outcome = 'ok'"),
              std::vector<std::string>{"9"});
}

}  // namespace
