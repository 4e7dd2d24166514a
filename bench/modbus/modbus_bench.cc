// The Modbus server under load beside a running poll, all on one core: 8 libmodbus clients each
// read 125 registers in a loop, unit after unit, from 250 meters of 90 records (two full-size
// telegrams each), while the poll engine reads the 250 meters in rounds a second apart (a
// scripted reader with the readings made in advance, so the rounds cost what the Modbus output
// costs) and hands every reading to the Modbus output. Reports requests per second, the
// rounds' lateness against their schedule and the CPU time; exits 1 below 20,000 requests per
// second, on a failed request or a round more than 100 ms late.
// Usage: modbus_bench [SECONDS]
#include <modbus/modbus.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/mbus/full_reply.h"
#include "modbus/modbus_server.h"
#include "poll/modbus_output.h"
#include "poll/poll_engine.h"
#include "poll/telegram_reading.h"

namespace {

using namespace std::chrono_literals;

constexpr int kMeters = 250;
constexpr int kClients = 8;
constexpr int kRegisters = 125;
constexpr double kTargetRequestsPerSecond = 20'000;
constexpr auto kRoundInterval = 1s;
constexpr auto kLateLimit = 100ms;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every thread made after this runs on the first core the process may use.
int pinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

/// When each round's first reading started; kept apart from the reader, which the engine owns.
class RoundStarts {
  public:
    void note() {
        std::lock_guard<std::mutex> lock(mutex_);
        starts_.push_back(std::chrono::steady_clock::now());
    }
    std::vector<std::chrono::steady_clock::time_point> all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return starts_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> starts_;
};

/// Plays the readings made in advance, one per primary address.
class PreparedReader final : public poll::MeterReader {
  public:
    PreparedReader(const std::vector<app::Reading>& readings, RoundStarts& starts)
        : readings_(readings), starts_(starts) {}

    poll::MeterRead read(const poll::PollTarget& target, std::stop_token) override {
        const int address = target.primaryAddress.value_or(0);
        if (address == 0) starts_.note();
        poll::MeterRead read;
        read.reading = readings_[static_cast<std::size_t>(address)];
        read.reading.time = std::chrono::system_clock::now();
        return read;
    }
    bool search(poll::BusSearch, std::stop_token, std::vector<poll::PollTarget>&,
                std::string&) override {
        return false;
    }

  private:
    const std::vector<app::Reading>& readings_;
    RoundStarts& starts_;
};

std::vector<app::Reading> preparedReadings() {
    const mbus::test::Bytes reply = mbus::test::fullReply();
    std::vector<app::Reading> readings;
    for (int meter = 0; meter < kMeters; ++meter)
        readings.push_back(
            poll::readingFromTelegrams({reply, reply}, std::chrono::system_clock::now()));
    return readings;
}

struct ClientTally {
    std::int64_t answered = 0;
    std::int64_t failed = 0;
};

void readInLoop(int port, int first, const std::atomic<bool>& running, ClientTally& tally) {
    modbus_t* context = modbus_new_tcp("127.0.0.1", port);
    if (context == nullptr || modbus_connect(context) != 0) {
        ++tally.failed;
        if (context != nullptr) modbus_free(context);
        return;
    }
    std::uint16_t registers[kRegisters];
    for (int unit = first; running; unit = unit % kMeters + 1) {
        modbus_set_slave(context, unit);
        if (modbus_read_registers(context, 0, kRegisters, registers) == kRegisters) {
            ++tally.answered;
        } else {
            ++tally.failed;
        }
    }
    modbus_close(context);
    modbus_free(context);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int core = pinToOneCore();
    if (core < 0) {
        std::fprintf(stderr, "cannot pin the process to one core\n");
        return 1;
    }
    const std::vector<app::Reading> readings = preparedReadings();

    modbus::SnapshotStore store;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    poll::PollLog log(true, [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.push_back(line);
    });
    modbus::ModbusServer server(store, [&log](const std::string& line) { log.line(line); });
    std::string error;
    if (!server.start({"127.0.0.1", 0}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    poll::PollLine line;
    line.port = "/dev/bench";
    for (int address = 0; address < kMeters; ++address) line.targets.push_back({"", address});
    poll::ModbusOutput output(store, poll::ModbusUnits({line}, {}),
                              modbus::WordOrder::HighWordFirst, log);
    output.start(error);
    RoundStarts roundStarts;
    std::stop_source stopPolling;
    std::jthread polling([&] {
        poll::runPoll(
            {{line}, kRoundInterval, 0, std::nullopt},
            [&](const poll::PollLine&) {
                return std::make_unique<PreparedReader>(readings, roundStarts);
            },
            {&output}, log, stopPolling.get_token());
    });
    // The first round fills every unit before the clients start.
    while (roundStarts.all().size() < 2) std::this_thread::sleep_for(10ms);

    std::atomic<bool> running = true;
    std::vector<ClientTally> tallies(kClients);
    const double cpuStart = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::jthread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            readInLoop(server.address().port, 1 + c * kMeters / kClients, running, tallies[c]);
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    running = false;
    clients.clear();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = cpuSeconds() - cpuStart;
    stopPolling.request_stop();
    polling.join();
    server.stop();

    ClientTally total;
    for (const ClientTally& tally : tallies) {
        total.answered += tally.answered;
        total.failed += tally.failed;
    }
    const std::vector<std::chrono::steady_clock::time_point> starts = roundStarts.all();
    // The largest distance of a round's start from its schedule, measured from the first
    // round's start (a little after the engine's own origin).
    std::chrono::microseconds furthest{0};
    for (std::size_t n = 1; n < starts.size(); ++n) {
        const auto due = starts[0] + kRoundInterval * static_cast<int>(n);
        furthest = std::max(furthest, std::chrono::duration_cast<std::chrono::microseconds>(
                                          starts[n] > due ? starts[n] - due : due - starts[n]));
    }
    int overruns = 0;
    for (const std::string& logLine : logLines)
        overruns += logLine.find("past the start of the next") != std::string::npos;
    const double rate = static_cast<double>(total.answered) / wall;
    std::printf("core %d: %d clients x %d registers, %d meters, %.1f s\n", core, kClients,
                kRegisters, kMeters, wall);
    std::printf("requests: %lld answered, %lld failed, %.0f per second (target %.0f)\n",
                static_cast<long long>(total.answered), static_cast<long long>(total.failed), rate,
                kTargetRequestsPerSecond);
    std::printf("CPU: %.2f s for %.2f s (%.0f requests per CPU second)\n", cpu, wall,
                static_cast<double>(total.answered) / cpu);
    std::printf("rounds: %zu begun, the furthest %.3f ms off its schedule, %d overruns\n",
                starts.size(), static_cast<double>(furthest.count()) / 1000.0, overruns);
    const bool met = rate >= kTargetRequestsPerSecond && total.failed == 0 &&
                     furthest < kLateLimit && overruns == 0;
    std::printf("%s\n", met ? "target met" : "TARGET MISSED");
    return met ? 0 : 1;
}
