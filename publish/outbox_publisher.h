#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "history/history_database.h"
#include "publish/mqtt_session.h"

namespace publish {

/// Receives one log line (without a line end) from the publisher's thread.
using LogSink = std::function<void(const std::string& line)>;

/// Sends the outbox of a history file to the broker, oldest first, on a thread of its own with
/// its own database connection. An entry leaves the outbox only when the broker acknowledged
/// its reading (PUBACK); while the broker is away the entries wait, and after each reconnect
/// (1 s, then doubling up to 60 s between attempts) sending starts again from the oldest one,
/// so nothing is skipped and the order holds. Messages that were in flight when a connection
/// broke may reach the broker twice (MQTT's "at least once"); consumers tell them apart by
/// meter and time.
class OutboxPublisher {
  public:
    static constexpr std::chrono::seconds kFirstRetry{1};
    static constexpr std::chrono::seconds kLastRetry{60};

    OutboxPublisher(BrokerSettings settings, std::string databasePath, LogSink log);
    /// Stops as `stop` does.
    ~OutboxPublisher();
    OutboxPublisher(const OutboxPublisher&) = delete;
    OutboxPublisher& operator=(const OutboxPublisher&) = delete;

    /// Opens the database and starts the thread. False with a readable `error` when the
    /// database cannot be opened; an unreachable broker is not an error (it is retried).
    bool start(std::string& error);
    /// Tells the thread that readings were queued; it looks at once instead of at its next poll.
    void wake();
    /// Announces "offline", disconnects and ends the thread. What is still queued stays in the
    /// outbox for the next start.
    void stop();
    /// True while connected to the broker.
    bool connected() const { return connected_; }

  private:
    void run(std::stop_token stop);
    /// Connects when due; false while there is no usable session.
    bool ensureSession(std::stop_token& stop);
    void dropSession();
    void removeAcknowledged();
    void sendQueued();
    void publishDiscovery(const app::Reading& reading);
    void waitFor(std::chrono::milliseconds time, std::stop_token& stop);

    BrokerSettings settings_;
    std::string databasePath_;
    LogSink log_;
    history::HistoryDatabase database_;
    MqttSession session_;
    bool sessionOpen_ = false;
    std::chrono::seconds retryDelay_ = kFirstRetry;
    std::chrono::steady_clock::time_point nextAttempt_{};
    /// Published but not yet acknowledged: message id to outbox id.
    std::map<int, std::int64_t> inFlight_;
    std::int64_t lastSentOutboxId_ = 0;
    /// Per meter, the discovery configs that went out on this connection.
    std::map<std::string, std::string> announced_;
    std::atomic<bool> workWaiting_ = true;
    std::atomic<bool> connected_ = false;
    std::mutex wakeMutex_;
    std::condition_variable_any wakeUp_;
    std::jthread thread_;
};

}  // namespace publish
