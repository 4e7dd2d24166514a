// What one poller's database and outbox path costs for a round of 250 meters: every reply
// decoded, stored in its own transaction and, with MQTT, published to a local mosquitto and
// removed from the outbox on its PUBACK. The process's CPU time (all threads) is measured
// with getrusage, the broker's own CPU is not counted. Usage: history_round_bench [ROUNDS]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/history_database.h"
#include "poll/telegram_reading.h"
#include "publish/outbox_publisher.h"
#include "sim/samples.h"
#include "tests/support/mosquitto_broker.h"

namespace {

// Times the same prepared replies along two paths, first with decoding and storing alone, then
// with a publisher draining the outbox as well, so that the difference between the two printed
// rows is what publishing costs. The replies are built once in main, outside the timings, and each
// path has its own database file. runRound takes one pass over them and returns its cost, and
// report averages the passes of a path. The publisher must be connected before its first round
// starts.
constexpr int kMeters = 250;
// Only printed beside the results; a mean above it does not change the exit status.
constexpr double kTargetCpuSeconds = 1.0;

using Frame = std::vector<unsigned char>;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The heat sample's reply with the identification replaced, one per meter.
std::vector<Frame> roundOfReplies() {
    // A long frame has seven bytes before its data and a checksum and stop byte after it. Bytes 4
    // to 6 (control, address, control information) go back unchanged through sim::longFrame.
    const Frame& heat = sim::findSample("heat")->reply;
    const Frame data(heat.begin() + 7, heat.end() - 2);
    std::vector<Frame> replies;
    for (int meter = 0; meter < kMeters; ++meter) {
        Frame own = data;
        const int id = 10000000 + meter;
        // Packs the number as BCD, two digits per byte, lowest pair first: meter 249 has id
        // 10000249 and gives the bytes 49 02 00 10 in hex.
        for (int i = 0, rest = id; i < 4; ++i, rest /= 100) {
            own[i] = static_cast<unsigned char>((rest % 10) | ((rest / 10 % 10) << 4));
        }
        replies.push_back(sim::longFrame(heat[4], heat[5], heat[6], own));
    }
    return replies;
}

struct RoundCost {
    double cpu = 0;
    double wall = 0;
};

// A null publisher selects the plain path: nothing is woken and the final wait is skipped.
RoundCost runRound(history::HistoryDatabase& db, const std::vector<Frame>& replies,
                   publish::OutboxPublisher* publisher) {
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (const Frame& reply : replies) {
        const app::Reading reading =
            poll::readingFromTelegrams({reply}, std::chrono::system_clock::now());
        std::int64_t id = 0;
        std::string error;
        // The flag is true only with a publisher, since that is what empties the outbox awaited
        // below.
        if (!db.storeReading(reading, publisher != nullptr, id, error)) {
            std::fprintf(stderr, "store failed: %s\n", error.c_str());
            std::exit(1);
        }
        if (publisher != nullptr) publisher->wake();
    }
    // The round ends when the outbox is empty, so publishing still under way is charged to this
    // round and not to the next. The polling itself counts towards the measured CPU time.
    while (publisher != nullptr && db.outboxCount() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {cpuSeconds() - cpuStart,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count()};
}

void report(const char* name, const std::vector<RoundCost>& costs) {
    double cpu = 0, wall = 0;
    for (const RoundCost& cost : costs) {
        cpu += cost.cpu;
        wall += cost.wall;
    }
    cpu /= costs.size();
    wall /= costs.size();
    // Readings per CPU second come from the mean, so 0.5 s for 250 meters prints 500.
    std::printf("%-22s %8.3f s CPU %8.3f s wall %9.0f readings/s of CPU  (target < %.1f s CPU)\n",
                name, cpu, wall, kMeters / cpu, kTargetCpuSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number becomes 0 and is raised to 1, so report never divides by an empty
    // list's size.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The process id keeps the folders of simultaneous runs apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("duvaro-round-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<Frame> replies = roundOfReplies();

    test_support::MosquittoBroker broker(folder.string());
    if (!broker.start()) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    std::vector<RoundCost> plain, published;
    {
        history::HistoryDatabase db;
        std::string error;
        if (!db.open((folder / "plain.sqlite").string(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (int round = 0; round < rounds; ++round)
            plain.push_back(runRound(db, replies, nullptr));
    }
    {
        const std::string path = (folder / "published.sqlite").string();
        history::HistoryDatabase db;
        std::string error;
        if (!db.open(path, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        publish::BrokerSettings settings;
        publish::parseBrokerUrl(broker.url(), settings.url, error);
        settings.homeAssistant = true;
        // Declared after db, so it is destroyed before it.
        publish::OutboxPublisher publisher(settings, path, [](const std::string&) {});
        if (!publisher.start(error)) return 1;
        while (!publisher.connected()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The wait above keeps connection set-up out of the first round's time.
        for (int round = 0; round < rounds; ++round)
            published.push_back(runRound(db, replies, &publisher));
    }
    std::printf("%d rounds of %d meters each (heat sample, 13 records), means per round:\n", rounds,
                kMeters);
    report("decode+store", plain);
    report("decode+store+publish", published);
    std::filesystem::remove_all(folder);
    return 0;
}
