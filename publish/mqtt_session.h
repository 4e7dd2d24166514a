#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "publish/broker_url.h"

struct mosquitto;

namespace publish {

/// How to reach the broker. The password never comes from a command line (see `BrokerUrl`).
struct BrokerSettings {
    BrokerUrl url;
    std::optional<std::string> password;
    /// A CA certificate file for mqtts://; empty: the system's CA store.
    std::string caFile;
    /// Publish Home Assistant discovery configs beside the states.
    bool homeAssistant = false;
};

/// Whether `path` can be the CA of an mqtts:// connection: a readable file of at most 1 MiB
/// that holds a PEM certificate. False with a `problem` that names the file. A session finds a
/// bad CA file only when it connects, and then again at every retry; a poll checks it at start.
bool checkCaFile(const std::string& path, std::string& problem);

/// Where one connection stands.
enum class SessionState {
    Connecting,  ///< waiting for the broker's CONNACK
    Connected,
    Refused,  ///< the broker answered the CONNECT with a refusal
    Lost,     ///< the connection could not be made or broke
};

/// One connection to the broker through libmosquitto, driven by `loop` on the caller's thread
/// (callbacks run inside `loop`). A broken session is not reused: the owner closes it and opens
/// a new one, so nothing that was in flight is resent behind the owner's back.
class MqttSession {
  public:
    static constexpr std::chrono::seconds kConnectTimeout{10};

    MqttSession() = default;
    ~MqttSession();
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    /// Starts connecting with `willTopic` as the last will ("offline", retained, QoS 1).
    /// The TCP connection is tried first on its own, for at most `kConnectTimeout` and ending
    /// early when `stop` is requested, so an unreachable broker never holds the caller for
    /// the system's long connect time-out. False with a readable `problem` when the connection
    /// cannot even be started.
    bool open(const BrokerSettings& settings, const std::string& willTopic,
              std::stop_token stop = {});
    /// Disconnects cleanly when connected and releases the client.
    void close();

    /// Queues a QoS 1 message; `mid` identifies its acknowledgement. False when not connected
    /// or the library refuses it (then the session counts as lost).
    bool publish(std::string_view topic, std::string_view payload, bool retain, int& mid);
    /// Does network work for up to `timeoutMs`. The state may change inside.
    void loop(int timeoutMs);

    SessionState state() const { return state_; }
    /// Why the session was refused or lost; never holds the password.
    const std::string& problem() const { return problem_; }
    /// "host:port" for messages.
    std::string brokerName() const;
    /// The message ids the broker acknowledged since the last call, in the order they came.
    std::vector<int> takeAcknowledged();

  private:
    static void onConnect(mosquitto* client, void* self, int code);
    static void onDisconnect(mosquitto* client, void* self, int code);
    static void onPublish(mosquitto* client, void* self, int mid);
    /// Keeps the library's error lines: the reason of a failed TLS handshake is only there.
    static void onLog(mosquitto* client, void* self, int level, const char* text);
    void markLost(const std::string& why);
    /// A library result as a text for the user.
    std::string problemText(int code) const;

    mosquitto* client_ = nullptr;
    SessionState state_ = SessionState::Lost;
    std::string problem_;
    std::string host_;
    std::string caFile_;
    /// The library's error lines since `open`, joined by "; ".
    std::string libraryErrors_;
    int port_ = 0;
    std::vector<int> acknowledged_;
};

}  // namespace publish
