#include "cli/poll_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/exit_status.h"
#include "cli/meter_reader.h"
#include "cli/poll_log.h"
#include "cli/poll_options.h"
#include "cli/round_clock.h"
#include "history/history_database.h"
#include "publish/outbox_publisher.h"

namespace cli {
namespace {

// EX_TEMPFAIL: the readings are safe in the outbox, only not yet at the broker.
constexpr int kExitQueued = 75;
constexpr int kExitInterrupted = 130;
// EX_OSERR: the system refused what every poll needs.
constexpr int kExitSystemError = 71;

// SIGINT and SIGTERM only set a flag and wake the waits through a pipe; the round in progress
// ends its current exchange and stores it before the poll stops.
std::atomic<int> caughtSignal{0};
int wakePipe[2] = {-1, -1};

void onSignal(int number) {
    caughtSignal = number;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
}

bool installSignalHandlers() {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool stopRequested() { return caughtSignal != 0; }

// Sleeps until `deadline` or a signal.
void sleepUntil(std::chrono::steady_clock::time_point deadline) {
    while (!stopRequested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd wake{wakePipe[0], POLLIN, 0};
        poll(&wake, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
    }
}

std::string secondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", duration.count() / 1000.0);
    return text;
}

// Whom a reading is filed under when the meter never answered: what the poll asked for.
app::MeterIdentity placeholderIdentity(const PollTarget& target) {
    app::MeterIdentity identity;
    if (target.selection.size() == 16) {
        app::identityFromSecondaryAddress(target.selection, identity);
    } else if (!target.selection.empty()) {
        identity.secondaryAddress = target.selection + "FFFFFFFF";
        identity.id = target.selection;
        identity.version = 0xFF;
    } else {
        identity.secondaryAddress = "primary-" + std::to_string(target.primaryAddress.value_or(0));
    }
    identity.primaryAddress = target.primaryAddress;
    return identity;
}

std::string targetKey(const PollTarget& target) {
    return target.selection.empty() ? "#" + std::to_string(target.primaryAddress.value_or(0))
                                    : target.selection;
}

/// Where every reading goes: the history (one transaction each), then the publisher's outbox.
class ReadingStore {
  public:
    ReadingStore(history::HistoryDatabase& database, publish::OutboxPublisher* publisher,
                 PollLog& log)
        : database_(database), publisher_(publisher), log_(log) {}

    void store(const app::Reading& reading) {
        std::string error;
        std::int64_t id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!database_.storeReading(reading, publisher_ != nullptr, id, error)) {
                log_.line("cannot store the reading of " + reading.meter.secondaryAddress + ": " +
                          error);
                return;
            }
        }
        if (publisher_ != nullptr) publisher_->wake();
    }

  private:
    history::HistoryDatabase& database_;
    publish::OutboxPublisher* publisher_;
    PollLog& log_;
    std::mutex mutex_;
};

/// One line's meters and what earlier rounds learned about them.
class LinePoller {
  public:
    LinePoller(PollLine line, PollLog& log, ReadingStore& store)
        : line_(std::move(line)), reader_(makeMeterReader(line_)), log_(log), store_(store) {}

    bool needsSearch(std::chrono::steady_clock::time_point now,
                     const std::optional<std::chrono::milliseconds>& rescan) const {
        if (line_.search == BusSearch::None) return false;
        if (!searched_) return true;
        return rescan && now - lastSearch_ >= *rescan;
    }

    void search() {
        std::vector<PollTarget> found;
        std::string error;
        lastSearch_ = std::chrono::steady_clock::now();
        if (!reader_->search(
                line_.search, [] { return !stopRequested(); }, found, error)) {
            log_.line(line_.port + " bus search failed: " + error + "; trying again next round");
            return;
        }
        searched_ = true;
        log_.line(line_.port + " bus search found " + std::to_string(found.size()) + " meters");
        line_.targets = std::move(found);
    }

    /// Reads every meter once, in turn; a signal ends it after the exchange in progress.
    void runRound() {
        for (const PollTarget& target : line_.targets) {
            if (stopRequested()) return;
            const auto started = std::chrono::steady_clock::now();
            std::string problem;
            app::Reading reading = reader_->read(target, problem);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            const std::string key = targetKey(target);
            if (reading.meter.secondaryAddress.empty()) {
                const auto known = known_.find(key);
                reading.meter = known != known_.end() ? known->second : placeholderIdentity(target);
            } else {
                if (!reading.meter.primaryAddress)
                    reading.meter.primaryAddress = target.primaryAddress;
                known_[key] = reading.meter;
            }
            store_.store(reading);
            log_.reading(line_.port, reading, took, problem);
        }
    }

  private:
    PollLine line_;
    std::unique_ptr<MeterReader> reader_;
    PollLog& log_;
    ReadingStore& store_;
    std::map<std::string, app::MeterIdentity> known_;
    bool searched_ = false;
    std::chrono::steady_clock::time_point lastSearch_{};
};

bool openHistory(const std::string& path, history::HistoryDatabase& database) {
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    std::string error;
    if (database.open(path, error)) return true;
    std::fprintf(stderr, "duvaro-cli poll: %s\n", error.c_str());
    return false;
}

// Lines are read side by side, each on its own thread; a single line needs none.
void runRound(std::vector<std::unique_ptr<LinePoller>>& lines) {
    if (lines.size() == 1) {
        lines[0]->runRound();
        return;
    }
    std::vector<std::jthread> threads;
    for (auto& line : lines) threads.emplace_back([&line] { line->runRound(); });
}

// Waits for the outbox to empty; the entries still queued afterwards (0 when drained).
std::int64_t drainOutbox(history::HistoryDatabase& database, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::int64_t queued = database.outboxCount();
    while (queued != 0 && !stopRequested() && std::chrono::steady_clock::now() < deadline) {
        sleepUntil(
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
        queued = database.outboxCount();
    }
    return queued;
}

}  // namespace

int runPollCommand(int argc, char** argv) {
    PollOptions options;
    std::string problem;
    int refusal = kExitUsage;
    if (!parsePollOptions(std::vector<std::string>(argv + 1, argv + argc), options, problem,
                          refusal)) {
        std::fprintf(stderr, "duvaro-cli poll: %s\n%s", problem.c_str(),
                     refusal == kExitUsage ? kPollUsage : "");
        return refusal;
    }
    if (options.help) {
        std::fputs(kPollUsage, stdout);
        return 0;
    }
    for (const PollLine& line : options.lines) {
        if (line.targets.empty() && line.search == BusSearch::None) {
            std::fprintf(stderr, "duvaro-cli poll: the line %s names no meters\n%s",
                         line.port.c_str(), kPollUsage);
            return kExitUsage;
        }
    }
    history::HistoryDatabase database;
    if (!openHistory(options.databasePath, database)) return kExitCannotCreate;
    if (!installSignalHandlers()) {
        std::fprintf(stderr, "duvaro-cli poll: cannot set up signal handling\n");
        return kExitSystemError;
    }

    PollLog log(options.plainLog);
    std::unique_ptr<publish::OutboxPublisher> publisher;
    if (options.mqtt) {
        publisher = std::make_unique<publish::OutboxPublisher>(
            *options.mqtt, options.databasePath,
            [&log](const std::string& line) { log.line(line); });
        std::string error;
        if (!publisher->start(error)) {
            std::fprintf(stderr, "duvaro-cli poll: %s\n", error.c_str());
            return kExitCannotCreate;
        }
        const std::int64_t queued = database.outboxCount();
        if (queued > 0)
            log.line("resuming the outbox: " + std::to_string(queued) + " readings queued");
    }
    ReadingStore store(database, publisher.get(), log);
    std::vector<std::unique_ptr<LinePoller>> lines;
    for (const PollLine& line : options.lines) {
        lines.push_back(std::make_unique<LinePoller>(line, log, store));
    }

    RoundClock clock(std::chrono::steady_clock::now(), options.every);
    for (int round = 1; !stopRequested(); ++round) {
        const auto started = std::chrono::steady_clock::now();
        for (auto& line : lines) {
            if (line->needsSearch(started, options.rescan)) line->search();
        }
        runRound(lines);
        if (stopRequested() || (options.count > 0 && round >= options.count)) break;
        std::chrono::milliseconds overrun{};
        const auto next = clock.next(std::chrono::steady_clock::now(), overrun);
        if (overrun.count() > 0) {
            log.line("round " + std::to_string(round) + " ran " + secondsText(overrun) +
                     " past the start of the next; it starts at once");
        }
        sleepUntil(next);
    }

    int status = 0;
    if (stopRequested()) {
        log.line(caughtSignal == SIGINT ? "interrupted; every reading taken is stored"
                                        : "stopped; every reading taken is stored");
        status = caughtSignal == SIGINT ? kExitInterrupted : 0;
    } else if (publisher) {
        const std::int64_t queued = drainOutbox(database, options.drainTimeout);
        if (queued != 0 && !stopRequested()) {
            std::fprintf(stderr,
                         "duvaro-cli poll: %lld readings still queued for the broker after %s; "
                         "they are sent at the next start\n",
                         static_cast<long long>(queued), secondsText(options.drainTimeout).c_str());
            status = kExitQueued;
        }
    }
    if (publisher) publisher->stop();
    return status;
}

}  // namespace cli
