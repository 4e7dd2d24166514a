/*
 * Moves readings from the database's outbox to the broker on a thread of its own. Each turn of
 * `run` makes sure there is a session, lets it do network work, deletes the entries the broker has
 * acknowledged and fills the free places in the window. An entry is deleted only after its
 * acknowledgement, so a broken connection leads to a repeat rather than a gap. `dropSession`
 * forgets all that belonged to one connection and sets the time of the next attempt, with a
 * growing delay.
 */
#include "publish/outbox_publisher.h"

#include <algorithm>

#include "publish/home_assistant.h"
#include "publish/payloads.h"

namespace publish {
namespace {

// Also about how long a `wake` waits to be noticed while connected, since the flag is looked at
// once per turn.
constexpr int kLoopMs = 50;
// Enough readings in flight to keep a local broker busy during a round, few enough that a
// broken connection has little to send again.
constexpr std::size_t kWindow = 64;
// A broker that takes the TCP connection but never answers the CONNECT counts as lost.
constexpr std::chrono::seconds kConnackTimeout{30};
// Bounds how long stopping can be held up by a broker that no longer answers.
constexpr std::chrono::seconds kOfflineAckWait{2};

// Refusals that a retry cannot mend name what the user has to change.
std::string refusalHint(const BrokerSettings& settings, const std::string& problem) {
    // The library gives its refusal only as text, so the two causes that concern the login are
    // told by their wording. Other refusals get no hint.
    if (problem.find("not authorised") == std::string::npos &&
        problem.find("bad user name or password") == std::string::npos)
        return {};
    // Opens a bracket that both branches of the next statement close. The hint names the user and
    // where the password comes from, not the password itself.
    std::string hint = settings.url.user.empty() ? " (no user name was given"
                                                 : " (user \"" + settings.url.user + "\"";
    hint += settings.password ? ", with the password from DUVARO_MQTT_PASSWORD or the "
                                "configuration file)"
                              : ", without a password; set DUVARO_MQTT_PASSWORD or "
                                "password= in the configuration file)";
    return hint;
}

}  // namespace

OutboxPublisher::OutboxPublisher(BrokerSettings settings, std::string databasePath, LogSink log)
    : settings_(std::move(settings)),
      databasePath_(std::move(databasePath)),
      log_(std::move(log)) {}

OutboxPublisher::~OutboxPublisher() { stop(); }

bool OutboxPublisher::start(std::string& error) {
    // A second start while the thread exists changes nothing and counts as success.
    if (thread_.joinable()) return true;
    // Opened before the thread starts, so a failure reaches the caller and `run` can rely on an
    // open database.
    if (!database_.open(databasePath_, error)) return false;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    return true;
}

// Only sets a flag, so several calls before the next look at the outbox amount to one. It does not
// shorten the wait for the next connection attempt.
void OutboxPublisher::wake() { workWaiting_ = true; }

void OutboxPublisher::stop() {
    if (!thread_.joinable()) return;
    // The request ends a wait in `waitFor` and the TCP attempt early; the join then lasts until
    // `run` has said goodbye to the broker.
    thread_.request_stop();
    thread_.join();
}

void OutboxPublisher::run(std::stop_token stop) {
    std::chrono::steady_clock::time_point connectStarted{};
    while (!stop.stop_requested()) {
        if (!sessionOpen_) {
            connectStarted = std::chrono::steady_clock::now();
            if (!ensureSession(stop)) continue;
        }
        session_.loop(kLoopMs);
        const SessionState state = session_.state();
        if (state == SessionState::Connecting &&
            std::chrono::steady_clock::now() - connectStarted > kConnackTimeout) {
            session_.close();
        }
        // `state` was read before the close above, so the session is asked again: a CONNACK that
        // took too long shows as Lost only there.
        if (state == SessionState::Lost || state == SessionState::Refused ||
            session_.state() == SessionState::Lost) {
            dropSession();
            continue;
        }
        if (state != SessionState::Connected) continue;
        // True on the first turn after the CONNACK. Only now does the delay return to its start,
        // so a broker that accepts TCP but refuses the login is still retried more and more
        // slowly.
        if (!connected_) {
            connected_ = true;
            retryDelay_ = kFirstRetry;
            // Entries may have been waiting since before this connection, and no `wake` will come
            // for them.
            workWaiting_ = true;
            log_("mqtt: connected to " + session_.brokerName());
            int ignored = 0;
            session_.publish(availabilityTopic(settings_.url.prefix), kOnline, true, ignored);
        }
        // Acknowledgements are handled first because they free places in the window that
        // `sendQueued` can fill in the same turn.
        removeAcknowledged();
        sendQueued();
    }
    if (sessionOpen_ && session_.state() == SessionState::Connected) {
        // The will only covers a lost connection; a clean end says so itself.
        int mid = 0;
        if (session_.publish(availabilityTopic(settings_.url.prefix), kOffline, true, mid)) {
            const auto deadline = std::chrono::steady_clock::now() + kOfflineAckWait;
            bool acknowledged = false;
            while (!acknowledged && session_.state() == SessionState::Connected &&
                   std::chrono::steady_clock::now() < deadline) {
                session_.loop(kLoopMs);
                for (int id : session_.takeAcknowledged()) {
                    acknowledged = acknowledged || id == mid;
                    // Readings acknowledged during this wait are deleted too; otherwise they would
                    // be sent again after the next start.
                    if (const auto found = inFlight_.find(id); found != inFlight_.end()) {
                        std::string ignored;
                        database_.removeFromOutbox({found->second}, ignored);
                        inFlight_.erase(found);
                    }
                }
            }
        }
    }
    session_.close();
    sessionOpen_ = false;
    connected_ = false;
}

bool OutboxPublisher::ensureSession(std::stop_token& stop) {
    const auto now = std::chrono::steady_clock::now();
    // Waits in pieces of at most 200 ms and returns false, so `run` comes back here until the time
    // is reached: 5 s left take about 25 calls.
    if (now < nextAttempt_) {
        waitFor(std::min<std::chrono::milliseconds>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt_ - now),
                    std::chrono::milliseconds(200)),
                stop);
        return false;
    }
    sessionOpen_ = true;
    if (!session_.open(settings_, availabilityTopic(settings_.url.prefix), stop)) {
        dropSession();
        return false;
    }
    return true;
}

void OutboxPublisher::dropSession() {
    // The messages are put together first, because the resets below clear what they are made from.
    const std::string broker = session_.brokerName();
    const std::int64_t queued = database_.outboxCount();
    const std::string retry = "next attempt in " + std::to_string(retryDelay_.count()) + " s";
    if (session_.state() == SessionState::Refused) {
        log_("mqtt: " + broker + " refused the connection: " + session_.problem() +
             refusalHint(settings_, session_.problem()) + "; " + retry);
    } else if (connected_) {
        log_("mqtt: lost the connection to " + broker + " (" + session_.problem() + "); " +
             std::to_string(queued) + " readings queued; " + retry);
    } else {
        log_("mqtt: cannot connect to " + broker + ": " + session_.problem() + "; " + retry);
    }
    session_.close();
    sessionOpen_ = false;
    connected_ = false;
    // The message ids mean nothing to the next client. With the position back at 0, the next
    // session reads the outbox from its beginning, including entries sent but not acknowledged.
    inFlight_.clear();
    lastSentOutboxId_ = 0;
    announced_.clear();
    nextAttempt_ = std::chrono::steady_clock::now() + retryDelay_;
    // The wait doubles with each failure, d, 2d, 4d and so on, up to `kLastRetry`. The message
    // above names the delay from before the doubling, which is the one in force now.
    retryDelay_ = std::min(retryDelay_ * 2, kLastRetry);
}

void OutboxPublisher::removeAcknowledged() {
    std::vector<std::int64_t> done;
    for (int mid : session_.takeAcknowledged()) {
        const auto found = inFlight_.find(mid);
        if (found == inFlight_.end()) continue;  // availability and discovery messages
        done.push_back(found->second);
        inFlight_.erase(found);
    }
    if (done.empty()) return;
    std::string error;
    if (!database_.removeFromOutbox(done, error)) {
        // Left in the outbox, they go out again after the next reconnect: twice, never lost.
        log_("mqtt: cannot update the outbox: " + error);
    }
    // The window has room again, so the outbox needs another look even if no new reading came in.
    workWaiting_ = true;
}

void OutboxPublisher::sendQueued() {
    // The order of the two tests matters: with a full window the flag is not touched and stays set
    // for later. It is cleared before the outbox is read, so a `wake` during the read leads to
    // another pass.
    while (inFlight_.size() < kWindow && workWaiting_.exchange(false)) {
        // With 60 readings in flight, 4 more are asked for.
        const int wanted = static_cast<int>(kWindow - inFlight_.size());
        std::vector<history::OutboxEntry> entries;
        std::string error;
        if (!database_.outboxAfter(lastSentOutboxId_, wanted, entries, error)) {
            log_("mqtt: cannot read the outbox: " + error);
            workWaiting_ = true;
            return;
        }
        for (const history::OutboxEntry& entry : entries) {
            app::Reading reading;
            if (!database_.loadReading(entry.readingId, reading, error)) {
                log_("mqtt: cannot read reading " + std::to_string(entry.readingId) + ": " + error);
                // Moving past the entry keeps one unreadable reading from holding up those behind
                // it. Its row stays in the outbox.
                lastSentOutboxId_ = entry.outboxId;
                continue;
            }
            // The configs go out ahead of the state, so the sensors are announced before their
            // first value.
            if (settings_.homeAssistant && reading.outcome == mbus::ReadOutcome::Ok)
                publishDiscovery(reading);
            int mid = 0;
            if (!session_.publish(stateTopic(settings_.url.prefix, reading.meter.secondaryAddress),
                                  statePayload(reading), true, mid))
                return;
            // The acknowledgement cannot come before this line, because callbacks run only inside
            // `loop`. The position below keeps an entry that still awaits it from being read and
            // sent twice.
            inFlight_[mid] = entry.outboxId;
            lastSentOutboxId_ = entry.outboxId;
        }
        // A full batch may have left more behind; a shorter one reached the end of the outbox.
        if (static_cast<int>(entries.size()) == wanted) workWaiting_ = true;
    }
}

void OutboxPublisher::publishDiscovery(const app::Reading& reading) {
    const std::vector<Message> messages = discoveryMessages(settings_.url.prefix, reading);
    // The configs as they stand: a meter whose records change gets them again.
    std::string configs;
    for (const Message& message : messages)
        configs += message.topic + '\n' + message.payload + '\n';
    // A meter not seen in this session starts with an empty text, so its first configs always
    // differ. A reading without any configs equals it and sends nothing.
    std::string& announced = announced_[reading.meter.secondaryAddress];
    if (announced == configs) return;
    for (const Message& message : messages) {
        int ignored = 0;
        // Leaves `announced` as it was, so a set that went out only in part does not count as
        // announced.
        if (!session_.publish(message.topic, message.payload, true, ignored)) return;
    }
    announced = std::move(configs);
}

void OutboxPublisher::waitFor(std::chrono::milliseconds time, std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    // The condition never holds, so only the time or a stop request ends the wait; stray wake-ups
    // go back to sleep.
    wakeUp_.wait_for(lock, stop, time, [] { return false; });
}

}  // namespace publish
