#include "publish/outbox_publisher.h"

#include <gtest/gtest.h>

#include <thread>

#include "publish/payloads.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using test_support::ReceivedMessage;

// Generous: the broker and the publisher share a loaded machine under sanitizers.
constexpr auto kArrival = 30s;

class OutboxPublisherTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = test_support::scratchFolder(
            testing::UnitTest::GetInstance()->current_test_info()->name());
        path_ = folder_ + "/readings.sqlite";
        std::string error;
        ASSERT_TRUE(db_.open(path_, error)) << error;
    }

    void store(int minute, const std::string& secondary = "064795872D2C0804") {
        app::Reading reading;
        app::identityFromSecondaryAddress(secondary, reading.meter);
        reading.time =
            std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + std::chrono::minutes(minute);
        reading.outcome = mbus::ReadOutcome::Ok;
        reading.telegramCount = 1;
        reading.records = {{0, "Energy", std::to_string(minute), "kWh", "Instantaneous value"}};
        std::int64_t id = 0;
        std::string error;
        ASSERT_TRUE(db_.storeReading(reading, true, id, error)) << error;
        if (publisher_) publisher_->wake();
    }

    void startPublisher(publish::BrokerSettings settings) {
        publisher_ = std::make_unique<publish::OutboxPublisher>(
            std::move(settings), path_, [this](const std::string& line) {
                std::lock_guard<std::mutex> lock(logMutex_);
                log_ += line + "\n";
            });
        std::string error;
        ASSERT_TRUE(publisher_->start(error)) << error;
    }

    publish::BrokerSettings settingsFor(const test_support::MosquittoBroker& broker) {
        publish::BrokerSettings settings;
        std::string error;
        EXPECT_TRUE(publish::parseBrokerUrl(broker.url() + "/test", settings.url, error));
        return settings;
    }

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
        return db_.outboxCount() == 0;
    }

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
            const std::size_t at = message.payload.find("\"time\":\"");
            times.push_back(message.payload.substr(at + 8, 24));
        }
        return times;
    }

    static std::string minuteText(int minute) {
        char text[64];  // room for any int, so the format cannot be cut
        std::snprintf(text, sizeof text, "2026-12-22T%02d:%02d:00.000Z", minute / 60, minute % 60);
        return text;
    }

    std::string folder_;
    std::string path_;
    history::HistoryDatabase db_;
    std::mutex logMutex_;
    std::string log_;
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
    store(3);
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) { return stateTimes(messages).size() >= 3; }, kArrival))
        << log();
    EXPECT_EQ(stateTimes(subscriber.messages()),
              (std::vector<std::string>{minuteText(1), minuteText(2), minuteText(3)}));

    std::vector<std::string> topics;
    for (const ReceivedMessage& message : subscriber.messages()) topics.push_back(message.topic);
    EXPECT_EQ(topics.front(), "test/availability");
    EXPECT_EQ(subscriber.messages().front().payload, "online");
    // Discovery goes out once per meter and connection, before its first state.
    EXPECT_EQ(std::count(topics.begin(), topics.end(),
                         "homeassistant/sensor/duvaro_064795872D2C0804/record_0/config"),
              1);
    EXPECT_LT(std::find(topics.begin(), topics.end(),
                        "homeassistant/sensor/duvaro_064795872D2C0804/record_0/config"),
              std::find(topics.begin(), topics.end(), "test/064795872D2C0804/state"));

    EXPECT_TRUE(outboxEmptied()) << log();

    publisher_->stop();
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            return messages.back().topic == "test/availability" &&
                   messages.back().payload == "offline";
        },
        kArrival));
}

TEST_F(OutboxPublisherTest, ReadingsQueuedWhileTheBrokerIsAwayArriveInOrderOnce) {
    test_support::MosquittoBroker broker(folder_);
    ASSERT_TRUE(broker.start());
    startPublisher(settingsFor(broker));
    store(0);
    // Acknowledged before the broker goes, so it is not sent again after the restart.
    ASSERT_TRUE(outboxEmptied()) << log();
    broker.stop();
    for (int minute = 1; minute <= 5; ++minute)
        store(minute, minute % 2 ? "064795872D2C0804" : "12345678FFFF0707");
    EXPECT_EQ(db_.outboxCount(), 5);
    // Back right after a failed attempt, so the subscriber below is in before the publisher
    // tries again 4 s later: a restarted broker keeps nothing for subscribers to come.
    ASSERT_TRUE(logShows("next attempt in 4 s")) << log();
    ASSERT_TRUE(broker.start());
    test_support::TestSubscriber subscriber;
    ASSERT_TRUE(subscriber.start(broker.port(), "test/+/state"));
    ASSERT_TRUE(outboxEmptied()) << log();
    // A reading queued last arrives last on the one connection: whatever came twice is in
    // by then.
    store(6);
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            return !messages.empty() && stateTimes(messages).back() == minuteText(6);
        },
        kArrival))
        << log();
    std::vector<std::string> expected;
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
    store(0);
    startPublisher(settings);
    EXPECT_TRUE(logShows("refused the connection: Connection Refused: not authorised")) << log();
    publisher_->stop();
    EXPECT_NE(log().find("user \"alice\""), std::string::npos) << log();
    EXPECT_EQ(log().find("Wr0ng-Pass"), std::string::npos) << log();
    EXPECT_EQ(db_.outboxCount(), 1);

    settings.password = "Right-Pass";
    startPublisher(settings);
    EXPECT_TRUE(outboxEmptied()) << log();
}

}  // namespace
