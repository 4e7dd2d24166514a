/*
 * Drives one libmosquitto client at a time without a thread of its own. `open` sets the client up,
 * tries the broker's port with a plain TCP connection and then starts the MQTT connect; the
 * broker's answer arrives later, in a callback run by `loop`. The callbacks get the session as
 * their user pointer and write its state, problem text, acknowledged ids and error log, which the
 * other methods then read. No lock guards these members, so calls on one session must not overlap.
 */
#include "publish/mqtt_session.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "files/read_file.h"
#include "publish/payloads.h"

namespace publish {
namespace {

// The library sends its pings from `loop`, so the owner has to call that well within this interval
// while connected.
constexpr int kKeepAliveSeconds = 30;
// A window of acknowledgements larger than libmosquitto's default of 20 keeps a local broker
// busy while a round's readings go out.
constexpr int kMaxInflight = 100;

// The library's texts end in a full stop, which reads badly inside a longer message.
std::string libraryText(int code) {
    std::string text = mosquitto_strerror(code);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The library's global setup has to happen once per process, however many sessions are opened and
// from whichever thread.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The longest single wait during a connect attempt, and so about how long a stop request can go
// unnoticed there.
constexpr int kStopLookMs = 100;
constexpr std::uint64_t kMaxCaFileSize = std::uint64_t{1} << 20;
// Tested before a line is added, so the text can pass this size by one line.
constexpr std::size_t kMaxLibraryErrors = 4096;

// OpenSSL's reasons when the other end answered the ClientHello with something that is not
// TLS, or closed the connection on it, as a plain MQTT listener does.
constexpr const char* kNotTlsReasons[] = {"unexpected eof while reading", "wrong version number",
                                          "packet length too long", "record layer failure"};

bool holds(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// One non-blocking connect to `address`, waited for in short steps; true once connected.
bool connectsWithin(const addrinfo& address, std::chrono::steady_clock::time_point deadline,
                    std::stop_token& stop, int& error) {
    const int socket = ::socket(
        address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (socket < 0) {
        error = errno;
        return false;
    }
    // A non-blocking connect normally fails with EINPROGRESS, which starts the wait below; any
    // other error is final and skips it.
    bool connected = ::connect(socket, address.ai_addr, address.ai_addrlen) == 0;
    error = connected ? 0 : errno;
    while (!connected && error == EINPROGRESS && !stop.stop_requested() &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready{socket, POLLOUT, 0};
        // A time-out and an interrupted poll both lead back to the loop condition, where the stop
        // request and the deadline are checked. `error` is still EINPROGRESS then.
        if (::poll(&ready, 1, kStopLookMs) <= 0) continue;
        socklen_t length = sizeof error;
        // POLLOUT says only that the attempt is over. SO_ERROR tells how it ended: 0 for
        // connected, otherwise an errno value such as ECONNREFUSED.
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
        connected = error == 0;
        if (!connected) break;
    }
    // Still in progress here means the deadline passed or a stop was requested; `brokerReachable`
    // puts "stopped" in place of the text in the second case.
    if (!connected && error == EINPROGRESS) error = ETIMEDOUT;
    ::close(socket);
    return connected;
}

// Whether a TCP connection to the broker can be made now; the reason in `problem` if not.
bool brokerReachable(const std::string& host, int port, std::stop_token& stop,
                     std::string& problem) {
    // The zeroed family asks for IPv4 and IPv6 addresses alike; the socket type keeps each address
    // from being listed once per protocol.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        problem = "cannot resolve " + host + ": " + gai_strerror(lookup);
        return false;
    }
    // One deadline covers the whole address list, so a host with several addresses does not
    // multiply the time-out.
    const auto deadline = std::chrono::steady_clock::now() + MqttSession::kConnectTimeout;
    int error = 0;
    bool reachable = false;
    // The first address that answers ends the search. If none does, `error` holds the result of
    // the last one tried, and that is the one reported.
    for (const addrinfo* address = found; address != nullptr && !reachable;
         address = address->ai_next)
        reachable = connectsWithin(*address, deadline, stop, error);
    freeaddrinfo(found);
    if (!reachable) problem = stop.stop_requested() ? "stopped" : std::strerror(error);
    return reachable;
}

}  // namespace

bool checkCaFile(const std::string& path, std::string& problem) {
    std::string text, error;
    if (!files::readFile(path, text, error, kMaxCaFileSize)) {
        problem = "cannot use the CA file " + path + ": " + error;
        return false;
    }
    if (text.find("-----BEGIN CERTIFICATE-----") != std::string::npos) return true;
    problem = "cannot use the CA file " + path + ": it holds no PEM certificate";
    return false;
}

MqttSession::~MqttSession() { close(); }

bool MqttSession::open(const BrokerSettings& settings, const std::string& willTopic,
                       std::stop_token stop) {
    // Releases the client of an earlier attempt, which would leak when `client_` is overwritten
    // below.
    close();
    initialiseLibrary();
    host_ = settings.url.host;
    caFile_ = settings.caFile;
    port_ = settings.url.port;
    // Message ids are counted per client, so acknowledgements left from the previous one could be
    // taken for those of new messages.
    acknowledged_.clear();
    libraryErrors_.clear();
    state_ = SessionState::Connecting;
    problem_.clear();
    // Without a client id the library makes one up, which requires the clean session asked for
    // here. `this` comes back as `self` in each callback.
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        markLost("cannot make an MQTT client");
        return false;
    }
    mosquitto_connect_callback_set(client_, onConnect);
    mosquitto_disconnect_callback_set(client_, onDisconnect);
    mosquitto_publish_callback_set(client_, onPublish);
    mosquitto_log_callback_set(client_, onLog);
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(client_, kMaxInflight);
    // The will travels inside the CONNECT packet, so it must be set before connecting. From here
    // on `result` keeps the first failure, and the later steps are skipped.
    int result = mosquitto_will_set(client_, willTopic.c_str(), static_cast<int>(kOffline.size()),
                                    kOffline.data(), 1, true);
    if (result == MOSQ_ERR_SUCCESS && (!settings.url.user.empty() || settings.password)) {
        result = mosquitto_username_pw_set(
            client_, settings.url.user.empty() ? nullptr : settings.url.user.c_str(),
            settings.password ? settings.password->c_str() : nullptr);
    }
    if (result == MOSQ_ERR_SUCCESS && settings.url.tls) {
        if (settings.caFile.empty()) {
            result = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            result = mosquitto_tls_set(client_, settings.caFile.c_str(), nullptr, nullptr, nullptr,
                                       nullptr);
            // The library says only "Invalid function arguments" when it cannot open the file.
            std::string unusable;
            if (result == MOSQ_ERR_INVAL && !checkCaFile(settings.caFile, unusable)) {
                markLost(unusable);
                return false;
            }
        }
    }
    // The failing paths leave `client_` in place; the next `close`, at the latest the
    // destructor's, frees it.
    if (result != MOSQ_ERR_SUCCESS) {
        markLost("cannot set up the MQTT client: " + libraryText(result));
        return false;
    }
    std::string unreachable;
    if (!brokerReachable(host_, port_, stop, unreachable)) {
        markLost(unreachable);
        return false;
    }
    result = mosquitto_connect(client_, host_.c_str(), port_, kKeepAliveSeconds);
    if (result != MOSQ_ERR_SUCCESS) {
        markLost(problemText(result));
        return false;
    }
    // True means only that the CONNECT is on its way. The state stays Connecting until `loop` has
    // run `onConnect`.
    return true;
}

void MqttSession::close() {
    if (client_ == nullptr) return;
    if (state_ == SessionState::Connected) {
        mosquitto_disconnect(client_);
        // Lets the DISCONNECT go out, so the broker does not send the last will.
        for (int i = 0; i < 10 && state_ == SessionState::Connected; ++i) loop(20);
    }
    mosquitto_destroy(client_);
    client_ = nullptr;
    // A refusal outlives the close, so the owner can still tell it from a broken connection.
    if (state_ != SessionState::Refused) state_ = SessionState::Lost;
}

bool MqttSession::publish(std::string_view topic, std::string_view payload, bool retain, int& mid) {
    if (state_ != SessionState::Connected) return false;
    // The library wants a terminated C string, which a string_view does not promise; the payload
    // goes with its length and needs no copy here.
    const std::string topicText(topic);
    const int result =
        mosquitto_publish(client_, &mid, topicText.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain);
    if (result != MOSQ_ERR_SUCCESS) {
        markLost("publishing failed: " + libraryText(result));
        return false;
    }
    return true;
}

void MqttSession::loop(int timeoutMs) {
    if (client_ == nullptr || state_ == SessionState::Lost || state_ == SessionState::Refused)
        return;
    const int result = mosquitto_loop(client_, timeoutMs, 1);
    // A callback may have recorded a reason during the call above. It is more exact than the bare
    // result code, so it is not overwritten.
    if (result != MOSQ_ERR_SUCCESS && state_ != SessionState::Refused &&
        state_ != SessionState::Lost) {
        markLost(problemText(result));
    }
}

std::string MqttSession::problemText(int code) const {
    // The handshake fails inside connect or in a later loop, depending on timing; either way
    // the library has logged OpenSSL's reason just before.
    if (code != MOSQ_ERR_TLS) return libraryText(code);
    // The order matters: signs of a plain listener are looked for first, then a CA that did not
    // load, and only what is left is put down to the certificate.
    for (const char* reason : kNotTlsReasons) {
        if (holds(libraryErrors_, reason))
            return "TLS failed: the broker at " + brokerName() +
                   " did not speak TLS (is it a plain mqtt:// listener?)";
    }
    if (holds(libraryErrors_, "Unable to load CA certificates"))
        return "TLS failed: no CA certificate could be loaded from " + caFile_;
    return "TLS failed: the broker's certificate is not trusted by " +
           (caFile_.empty() ? std::string("the system's CA store (--mqtt-ca FILE names another CA)")
                            : caFile_) +
           ", or it does not name " + host_;
}

std::string MqttSession::brokerName() const { return host_ + ":" + std::to_string(port_); }

std::vector<int> MqttSession::takeAcknowledged() {
    // Swapping with an empty vector hands out each id once and leaves the member ready for the
    // next callbacks.
    std::vector<int> taken;
    taken.swap(acknowledged_);
    return taken;
}

void MqttSession::onConnect(mosquitto*, void* self, int code) {
    auto* session = static_cast<MqttSession*>(self);
    if (code == 0) {
        session->state_ = SessionState::Connected;
        return;
    }
    session->state_ = SessionState::Refused;
    session->problem_ = mosquitto_connack_string(code);
}

void MqttSession::onDisconnect(mosquitto*, void* self, int code) {
    auto* session = static_cast<MqttSession*>(self);
    // A disconnect that follows a refusal must not replace the broker's reason with a general
    // text.
    if (session->state_ == SessionState::Refused) return;
    // Code 0 is the answer to our own `mosquitto_disconnect`; other codes mean the connection
    // ended unasked.
    session->markLost(code == 0 ? "disconnected" : "the connection was lost");
}

// Runs when a QoS 1 message is acknowledged. The ids of availability and discovery messages land
// here too, so the owner has to sort out its own.
void MqttSession::onPublish(mosquitto*, void* self, int mid) {
    static_cast<MqttSession*>(self)->acknowledged_.push_back(mid);
}

void MqttSession::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || text == nullptr) return;
    std::string& errors = static_cast<MqttSession*>(self)->libraryErrors_;
    // An attempt logs a few lines; these are enough to tell why it failed.
    if (errors.size() > kMaxLibraryErrors) return;
    if (!errors.empty()) errors += "; ";
    errors += text;
}

void MqttSession::markLost(const std::string& why) {
    state_ = SessionState::Lost;
    problem_ = why;
}

}  // namespace publish
