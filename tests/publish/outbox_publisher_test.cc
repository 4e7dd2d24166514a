/*
 * Tests the way of a reading from the database's outbox through the publisher to a real Mosquitto
 * broker and a subscriber. The fixture owns the database, the log and the publisher; store writes
 * a reading and wakes the publisher if there is one, which works on the same database file by its
 * path. Messages arrive at their own pace, so the tests wait for a condition with a time limit and
 * only then compare topics, payloads, order and outbox count. A subscriber has to be connected
 * before the messages it is to see are sent.
 */
#include "publish/outbox_publisher.h"

#include <gtest/gtest.h>

#include <thread>

#include "publish/payloads.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/variable_data_frame.h"

namespace {

using namespace std::chrono_literals;
using test_support::ReceivedMessage;

// Generous: the broker and the publisher share a loaded machine under sanitizers.
constexpr auto kArrival = 30s;

// Returns nothing because ASSERT_NE can be used only in a void function; a failure ends this
// helper but not the test that called it.
void writeFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

class OutboxPublisherTest : public testing::Test {
  protected:
    // The folder is named after the running test, which keeps the databases of different tests
    // apart. If the database does not open, the failed assertion here keeps the test body from
    // running.
    void SetUp() override {
        folder_ = test_support::scratchFolder(
            testing::UnitTest::GetInstance()->current_test_info()->name());
        path_ = folder_ + "/readings.sqlite";
        std::string error;
        ASSERT_TRUE(db_.open(path_, error)) << error;
    }

    // A reading whose energy in kWh is `minute`, with the telegram it came in.
    void store(int minute, const std::string& secondary = "064795872D2C0804") {
        // The minute serves as time, value and telegram byte alike, so one number tells readings
        // apart. The byte holds it only up to 255.
        store(minute, secondary,
              {{0, "Energy", std::to_string(minute), "kWh", "Instantaneous value"}},
              {0x04, 0x06, static_cast<unsigned char>(minute), 0x00, 0x00, 0x00});
    }

    // Builds a reading by hand and stores it. Records and telegram are filled in only for the
    // outcome Ok; with another outcome the arguments for them are ignored and the reading carries
    // just its meter, time and outcome.
    void store(int minute, const std::string& secondary, std::vector<app::RecordValue> records,
               const std::vector<unsigned char>& recordBytes,
               mbus::ReadOutcome outcome = mbus::ReadOutcome::Ok) {
        app::Reading reading;
        app::identityFromSecondaryAddress(secondary, reading.meter);
        // Minutes count from midnight of 22 December 2026, so 75 gives 01:15. minuteText has to
        // use the same day, as the tests compare its text with the published time.
        reading.time =
            std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + std::chrono::minutes(minute);
        reading.outcome = outcome;
        if (outcome == mbus::ReadOutcome::Ok) {
            reading.telegramCount = 1;
            reading.records = std::move(records);
            reading.telegrams = {test_support::variableDataFrame(recordBytes)};
        }
        std::int64_t id = 0;
        std::string error;
        ASSERT_TRUE(db_.storeReading(reading, true, id, error)) << error;
        // Before startPublisher there is nothing to wake, and the reading waits in the database;
        // tests use this to queue readings in advance.
        if (publisher_) publisher_->wake();
    }

    void startPublisher(publish::BrokerSettings settings) {
        // The publisher gets the path and not db_, so the test can go on storing and counting
        // through its own object. A second call replaces the earlier publisher, and the new one is
        // built before the old one is destroyed, so a test stops the old one first.
        publisher_ = std::make_unique<publish::OutboxPublisher>(
            std::move(settings), path_, [this](const std::string& line) {
                // The lock is the one log() takes, so a test can read the text while the publisher
                // is adding lines.
                std::lock_guard<std::mutex> lock(logMutex_);
                log_ += line + "\n";
            });
        std::string error;
        ASSERT_TRUE(publisher_->start(error)) << error;
    }

    // The "/test" at the end of the URL becomes the first level of the topics, as in
    // "test/availability" and "test/064795872D2C0804/state".
    publish::BrokerSettings settingsFor(const test_support::MosquittoBroker& broker) {
        publish::BrokerSettings settings;
        std::string error;
        EXPECT_TRUE(publish::parseBrokerUrl(broker.url() + "/test", settings.url, error));
        return settings;
    }

    // Returns a copy made under the lock, so the caller can search it while new lines are added.
    std::string log() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return log_;
    }

    // The broker's PUBACK, not a subscriber's copy, takes an entry out of the outbox, and the
    // copy may come first: tests that need the entry gone wait for the outbox itself.
    bool outboxEmptied() {
        const auto deadline = std::chrono::steady_clock::now() + kArrival;
        while (db_.outboxCount() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        // Counts once more after the loop, so an entry that went just as the time ran out still
        // gives true.
        return db_.outboxCount() == 0;
    }

    // Searches everything logged since the test began, also by an earlier publisher. A text that
    // was already there is found at once, so it cannot show that something has happened again.
    bool logShows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kArrival;
        while (log().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return log().find(text) != std::string::npos;
    }

    // The state payloads that arrived, as their "time" texts in arrival order.
    static std::vector<std::string> stateTimes(const std::vector<ReceivedMessage>& messages) {
        std::vector<std::string> times;
        for (const ReceivedMessage& message : messages) {
            if (!message.topic.ends_with("/state")) continue;
            // The searched text is 8 characters long, which is the offset to the value; a time
            // such as 2026-12-22T00:01:00.000Z is 24 characters long.
            const std::size_t at = message.payload.find("\"time\":\"");
            times.push_back(message.payload.substr(at + 8, 24));
        }
        return times;
    }

    static std::string minuteText(int minute) {
        char text[64];  // room for any int, so the format cannot be cut
        // Hours and minutes are split here, so 75 gives "01:15"; this agrees with store for
        // minutes below 1440, the end of that day.
        std::snprintf(text, sizeof text, "2026-12-22T%02d:%02d:00.000Z", minute / 60, minute % 60);
        return text;
    }

    std::string folder_;
    std::string path_;
    history::HistoryDatabase db_;
    std::mutex logMutex_;
    std::string log_;
    // Declared last and so destroyed first, while the log and the mutex its callback uses still
    // exist.
    std::unique_ptr<publish::OutboxPublisher> publisher_;
};

TEST_F(OutboxPublisherTest, QueuedReadingsArriveInOrderWithDiscoveryAndAvailability) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    test_support::TestSubscriber subscriber;
    ASSERT_TRUE(subscriber.start(broker.port()));
    // Queued before the publisher starts, as after a restart of the poller.
    store(1);
    store(2);
    publish::BrokerSettings settings = settingsFor(broker);
    settings.homeAssistant = true;
    startPublisher(settings);
    // Stored while the publisher is running, so this one depends on the wake and the first two on
    // the queue found at the start.
    store(3);
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) { return stateTimes(messages).size() >= 3; }, kArrival))
        << log();
    // Comparing the whole list checks the order and also that none of the readings has come twice
    // so far.
    EXPECT_EQ(stateTimes(subscriber.messages()),
              (std::vector<std::string>{minuteText(1), minuteText(2), minuteText(3)}));

    std::vector<std::string> topics;
    for (const ReceivedMessage& message : subscriber.messages()) topics.push_back(message.topic);
    // The subscriber was there before the publisher connected, so the first message it sees is the
    // publisher's own "online".
    EXPECT_EQ(topics.front(), "test/availability");
    EXPECT_EQ(subscriber.messages().front().payload, "online");
    // Discovery goes out once per meter and connection, before its first state.
    EXPECT_EQ(std::count(topics.begin(), topics.end(),
                         "homeassistant/sensor/duvaro_064795872D2C0804/energy/config"),
              1);
    // The config message was counted above, so the first find does not run to the end, and a
    // smaller position means that it came earlier.
    EXPECT_LT(std::find(topics.begin(), topics.end(),
                        "homeassistant/sensor/duvaro_064795872D2C0804/energy/config"),
              std::find(topics.begin(), topics.end(), "test/064795872D2C0804/state"));

    EXPECT_TRUE(outboxEmptied()) << log();

    publisher_->stop();
    // The three states have arrived by now, so the list is not empty and back() is valid. The last
    // message has to be "offline": stopping in an orderly way announces it to subscribers.
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            return messages.back().topic == "test/availability" &&
                   messages.back().payload == "offline";
        },
        kArrival));
}

// Home Assistant renders each sensor's value_template with Jinja against the state payload; so
// does this test, with Python's jinja2, from what the broker delivered.
TEST_F(OutboxPublisherTest, EachSensorFindsItsValueInTheStateAsHomeAssistantRendersIt) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    test_support::TestSubscriber subscriber;
    ASSERT_TRUE(subscriber.start(broker.port()));
    // 12345 kWh, 72.5 °C, a volume flow of 0.345 m³/h and 11000 kWh at storage 1.
    store(1, "064795872D2C0804",
          {{0, "Energy", "12345", "kWh", "Instantaneous value"},
           {1, "Flow temperature", "725", "1e-1 deg C", "Instantaneous value"},
           {2, "Volume flow", "345", "m m^3/h", "Instantaneous value"},
           {3, "Energy", "11000", "kWh", "Instantaneous value"}},
          {0x04, 0x06, 0x39, 0x30, 0x00, 0x00, 0x02, 0x5A, 0xD5, 0x02,
           0x02, 0x3B, 0x59, 0x01, 0x44, 0x06, 0xF8, 0x2A, 0x00, 0x00});
    // A reading without an answer has no values, yet it is published as a state. Its sensors have
    // to render as None and not make the template fail.
    store(2, "064795872D2C0804", {}, {}, mbus::ReadOutcome::NoAnswer);
    publish::BrokerSettings settings = settingsFor(broker);
    settings.homeAssistant = true;
    startPublisher(settings);
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) { return stateTimes(messages).size() >= 2; }, kArrival))
        << log();

    // One line per message: its topic, then its payload.
    std::string lines;
    // Availability messages are left out because their payload is a bare word and no JSON. The
    // script pairs even and odd lines, so each message has to take exactly two, which needs
    // payloads without line breaks.
    for (const ReceivedMessage& message : subscriber.messages()) {
        if (message.topic.starts_with("homeassistant/") || message.topic.ends_with("/state"))
            lines += message.topic + "\n" + message.payload + "\n";
    }
    writeFile(folder_ + "/messages", lines);
    writeFile(folder_ + "/render.py",
              "import json, sys, jinja2\n"
              "lines = open(sys.argv[1], encoding='utf-8').read().split('\\n')\n"
              "pairs = list(zip(lines[0::2], lines[1::2]))\n"
              "configs = [json.loads(p) for t, p in pairs if t.startswith('homeassistant/')]\n"
              "states = [json.loads(p) for t, p in pairs if t.endswith('/state')]\n"
              "for state in states:\n"
              "    for c in configs:\n"
              "        template = jinja2.Environment().from_string(c['value_template'])\n"
              "        print(state['outcome'], c['unique_id'], c['name'],\n"
              "              template.render(value_json=state), c.get('unit_of_measurement'),\n"
              "              c.get('state_class'))\n");
    // The folder's name comes from the test's, which needs no quoting.
    FILE* python = popen(
        ("/usr/bin/python3 " + folder_ + "/render.py " + folder_ + "/messages 2>&1").c_str(), "r");
    // The command sends its error output into the same pipe, so a Python traceback ends up in the
    // text shown when a check fails.
    ASSERT_NE(python, nullptr);
    std::string out;
    char buffer[4096];
    // Reads until the script closes its end; only then does pclose collect the exit status, which
    // is not 0 after a Python exception.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, python)) > 0;)
        out.append(buffer, got);
    EXPECT_EQ(pclose(python), 0) << out;
    // Two states times four sensors give eight lines, states first, in the order of arrival. The
    // raw 725 in units of 1e-1 deg C has to appear as 72.5 °C, and 345 in thousandths of m³/h as
    // 0.345. The None at the end of the storage 1 lines is the state class, which that sensor does
    // not have.
    EXPECT_EQ(out,
              "ok duvaro_064795872D2C0804_energy Energy 12345.0 kWh total_increasing\n"
              "ok duvaro_064795872D2C0804_flow_temperature Flow temperature 72.5 °C measurement\n"
              "ok duvaro_064795872D2C0804_volume_flow Volume flow 0.345 m³/h measurement\n"
              "ok duvaro_064795872D2C0804_energy_storage_1 Energy, storage 1 11000.0 kWh None\n"
              "no-answer duvaro_064795872D2C0804_energy Energy None kWh total_increasing\n"
              "no-answer duvaro_064795872D2C0804_flow_temperature Flow temperature None °C "
              "measurement\n"
              "no-answer duvaro_064795872D2C0804_volume_flow Volume flow None m³/h measurement\n"
              "no-answer duvaro_064795872D2C0804_energy_storage_1 Energy, storage 1 None kWh "
              "None\n");
    publisher_->stop();
}

TEST_F(OutboxPublisherTest, ReadingsQueuedWhileTheBrokerIsAwayArriveInOrderOnce) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    startPublisher(settingsFor(broker));
    store(0);
    // Acknowledged before the broker goes, so it is not sent again after the restart.
    ASSERT_TRUE(outboxEmptied()) << log();
    broker.stop();
    // Odd minutes go to one meter and even ones to the other, so the order checked below is that
    // of the whole outbox: 1, 3 and 5 belong to the first meter, 2 and 4 to the second.
    for (int minute = 1; minute <= 5; ++minute)
        store(minute, minute % 2 ? "064795872D2C0804" : "12345678FFFF0707");
    // Without a broker the entries have to stay, one for each reading stored.
    EXPECT_EQ(db_.outboxCount(), 5);
    // Back right after a failed attempt, so the subscriber below is in before the publisher
    // tries again 4 s later: a restarted broker keeps nothing for subscribers to come.
    ASSERT_TRUE(logShows("next attempt in 4 s")) << log();
    ASSERT_TRUE(broker.start());
    test_support::TestSubscriber subscriber;
    // The filter lets only state messages through, so the first message the subscriber gets
    // already has a time to compare.
    ASSERT_TRUE(subscriber.start(broker.port(), "test/+/state"));
    ASSERT_TRUE(outboxEmptied()) << log();
    // A reading queued last arrives last on the one connection: whatever came twice is in
    // by then.
    store(6);
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            // The check for an empty list comes first because back() on an empty vector is
            // undefined.
            return !messages.empty() && stateTimes(messages).back() == minuteText(6);
        },
        kArrival))
        << log();
    std::vector<std::string> expected;
    // The list starts at 1: the reading of minute 0 was acknowledged before the broker stopped,
    // and its appearance here would mean that it was sent again.
    for (int minute = 1; minute <= 6; ++minute) expected.push_back(minuteText(minute));
    EXPECT_EQ(stateTimes(subscriber.messages()), expected);
    EXPECT_TRUE(outboxEmptied()) << log();
    EXPECT_NE(log().find("lost the connection"), std::string::npos) << log();
}

TEST_F(OutboxPublisherTest, WrongPasswordIsRefusedClearlyWithoutShowingIt) {
    test_support::MosquittoBroker broker(folder_, "alice", "Right-Pass");
    ASSERT_TRUE(broker.start());
    publish::BrokerSettings settings = settingsFor(broker);
    settings.url.user = "alice";
    settings.password = "Wr0ng-Pass";
    // Queued before the first attempt, so there is an entry that a refused connection could
    // wrongly remove.
    store(0);
    startPublisher(settings);
    EXPECT_TRUE(logShows("refused the connection: Connection Refused: not authorised")) << log();
    // Stopped before the log is searched for the password, so the check covers all that this
    // publisher wrote.
    publisher_->stop();
    EXPECT_NE(log().find("user \"alice\""), std::string::npos) << log();
    EXPECT_EQ(log().find("Wr0ng-Pass"), std::string::npos) << log();
    // A refusal must not cost a reading: the entry is still there for the next publisher.
    EXPECT_EQ(db_.outboxCount(), 1);

    // startPublisher took its settings by value, so this copy is still complete and only the
    // password has to change. The same entry then goes out, which shows that the wrong password
    // alone had held it back.
    settings.password = "Right-Pass";
    startPublisher(settings);
    EXPECT_TRUE(outboxEmptied()) << log();
}

}  // namespace
