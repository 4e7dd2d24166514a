/*
 * Runs a broker as a child process and records what a client receives from it. Starting the broker
 * writes its configuration, forks and execs, then polls the reserved port until a connection is
 * taken, the child exits or the limit passes. The subscriber works on libmosquitto's network
 * thread: its callbacks fill the message list and the subscribed flag under one mutex and signal
 * one condition variable, on which the test's thread waits.
 */
#include "tests/support/mosquitto_broker.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace test_support {
namespace {

// Bounds for a loaded 2-core machine; a broker normally starts and a subscription is
// acknowledged in milliseconds.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kSubscribeLimit = std::chrono::seconds(30);
constexpr const char* kInstalledBroker = "/usr/sbin/mosquitto";

}  // namespace

MosquittoBroker::MosquittoBroker(std::string folder, std::string user, std::string password)
    : folder_(std::move(folder)), user_(std::move(user)), password_(std::move(password)) {}

MosquittoBroker::~MosquittoBroker() { stop(); }

void MosquittoBroker::useTls(std::string certificateFile, std::string keyFile) {
    certificateFile_ = std::move(certificateFile);
    keyFile_ = std::move(keyFile);
}

bool MosquittoBroker::start() {
    if (pid_ > 0) return true;
    if (port() == 0) return false;
    const std::string config = folder_ + "/mosquitto.conf";
    {
        // The enclosing block closes the stream, so the whole configuration is on disk before the
        // child reads it.
        std::ofstream out(config);
        out << "listener " << port() << " 127.0.0.1\n"
            << "persistence false\n"
            << "log_dest none\n";
        if (!certificateFile_.empty())
            out << "certfile " << certificateFile_ << "\nkeyfile " << keyFile_ << "\n";
        if (user_.empty()) {
            out << "allow_anonymous true\n";
        } else {
            const std::string passwords = folder_ + "/passwords";
            const std::string command = "mosquitto_passwd -c -b '" + passwords + "' '" + user_ +
                                        "' '" + password_ + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) return false;
            out << "allow_anonymous false\npassword_file " << passwords << "\n";
        }
    }
    pid_ = fork();
    if (pid_ == 0) {
        // Debian installs the broker in /usr/sbin, which an ordinary user's PATH lacks; the
        // PATH is the fallback for other installations. execl returns only when it failed.
        execl(kInstalledBroker, "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
        execlp("mosquitto", "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
        // _exit skips the static destructors and atexit handlers of the forked copy; with exit,
        // the child could delete the scratch folders its parent still uses. The parent then sees
        // the child end and `start` returns false.
        _exit(127);
    }
    // The reservation keeps every other listener off the port, so a connection taken there is
    // this broker's; mosquitto serves none before all its listeners, TLS included, are set up.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepting(port())) return true;
        int status = 0;
        // With WNOHANG this gives 0 while the child runs and its pid once it has ended, for
        // instance over a configuration it rejects. That call also reaps it, so `pid_` is cleared
        // to keep `stop` from signalling a number the system may give to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child still runs but took no connection in time; ending it leaves no process behind and
    // lets a later `start` begin anew.
    stop();
    return false;
}

void MosquittoBroker::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // The blocking wait reaps the child and means its listener is gone on return, so a `start`
    // right after can listen on the same port.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

TestSubscriber::~TestSubscriber() { stop(); }

bool TestSubscriber::start(int port, const std::string& pattern) {
    mosquitto_lib_init();
    // The null id makes the library generate one, `true` asks for a clean session, and `this`
    // comes back to the callbacks as `self`.
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) return false;
    // Both callbacks are in place before the network thread starts, so no acknowledgement or early
    // retained message is missed.
    mosquitto_message_callback_set(client_, onMessage);
    mosquitto_subscribe_callback_set(client_, onSubscribe);
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
    if (mosquitto_subscribe(client_, nullptr, pattern.c_str(), 1) != MOSQ_ERR_SUCCESS) return false;
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // A successful subscribe call does not yet mean the broker agreed; `onSubscribe` sets the flag
    // when the acknowledgement comes. The predicate also covers one that came before this wait
    // began.
    return changed_.wait_for(lock, kSubscribeLimit, [this] { return subscribed_; });
}

void TestSubscriber::stop() {
    if (client_ == nullptr) return;
    // Order matters: disconnect, end the network thread, and only then free the client that thread
    // works with.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
    client_ = nullptr;
}

std::vector<ReceivedMessage> TestSubscriber::messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool TestSubscriber::waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& done,
                             std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // `done` runs with `mutex_` held, so it must not call `messages` or `waitFor` on this
    // subscriber, which would lock the same mutex again.
    return changed_.wait_for(lock, timeout, [&] { return done(messages_); });
}

void TestSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    {
        std::lock_guard<std::mutex> lock(subscriber->mutex_);
        // Topic and payload are copied because the library frees the message after the callback.
        // The payload is built from its length, so zero bytes in it survive.
        subscriber->messages_.push_back({message->topic,
                                         std::string(static_cast<const char*>(message->payload),
                                                     static_cast<std::size_t>(message->payloadlen)),
                                         message->retain});
    }
    subscriber->changed_.notify_all();
}

void TestSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    {
        std::lock_guard<std::mutex> lock(subscriber->mutex_);
        subscriber->subscribed_ = true;
    }
    subscriber->changed_.notify_all();
}

}  // namespace test_support
