#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/loopback.h"

struct mosquitto;
struct mosquitto_message;

namespace test_support {

/// A real mosquitto broker on 127.0.0.1 at a port reserved for it, with a configuration written
/// into `folder`. Retained messages are kept only while it runs (no persistence), so a restart
/// begins empty and shows what was sent after it.
class MosquittoBroker {
  public:
    /// With a user and password, anonymous clients are refused (a password file made with
    /// mosquitto_passwd); without, anyone may connect.
    explicit MosquittoBroker(std::string folder, std::string user = {}, std::string password = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    /// Makes the listener speak TLS only, with this certificate and key; call before `start`.
    void useTls(std::string certificateFile, std::string keyFile);

    /// Starts it and waits until it takes connections; the port stays the same across
    /// restarts, and nothing else can take it while the broker is down. False when it did
    /// not come up.
    bool start();
    /// Ends it (SIGTERM) and waits for it.
    void stop();
    int port() const { return port_.port(); }
    std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port()); }

  private:
    std::string folder_;
    std::string user_;
    std::string password_;
    std::string certificateFile_;
    std::string keyFile_;
    ReservedPort port_;
    pid_t pid_ = -1;
};

/// One message as a subscriber received it.
struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

/// A subscriber of its own (libmosquitto, threaded) that records everything on `pattern`.
class TestSubscriber {
  public:
    TestSubscriber() = default;
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    /// Connects to 127.0.0.1:port and subscribes with QoS 1; false when that failed.
    bool start(int port, const std::string& pattern = "#");
    void stop();
    std::vector<ReceivedMessage> messages();
    /// Waits until `done` holds for the messages so far, or `timeout` passed; the result of
    /// the last check.
    bool waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                 std::chrono::milliseconds timeout);

  private:
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onSubscribe(mosquitto*, void* self, int, int, const int*);

    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ReceivedMessage> messages_;
    bool subscribed_ = false;
};

}  // namespace test_support
