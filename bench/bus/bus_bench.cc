// The bus master against the paced simulator (bytes at the pace of the line, each answer after
// its request's wire time):
// - exchange: one exchange's overhead beyond its wire time (answered) or beyond the request's
//   wire time and the reply window (unanswered), at 2400 and 9600 baud; target under 5 ms;
// - search: a secondary search of a 250-meter bus at 2400 baud: selections and total time
//   against the sum of the wire times and reply windows of those exchanges (target 1.2x), and
//   the selections against a plain search that probes every digit 0-9 below every colliding
//   prefix (run in-process, no line).
// Usage: bus_bench [exchange|selections|search] (all without an argument; search includes
// selections).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bus/bus_exchange.h"
#include "bus/probes.h"
#include "bus/secondary_search.h"
#include "line/serial_line.h"
#include "sim/meter_bus.h"
#include "sim/pty_meter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetOverheadMs = 5.0;
constexpr double kTargetSearchRatio = 1.2;
constexpr int kRuns = 10;
constexpr int kBusMeters = 250;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

sim::MeterConfig pacedBus(const std::vector<std::string>& descriptions, int baud) {
    sim::MeterConfig config;
    config.baudRate = baud;
    config.parity = 2;
    config.paced = true;
    std::string error;
    sim::parseBusMeterDescriptions(descriptions, config.busMeters, error);
    return config;
}

/// Starts the paced simulator with `descriptions` and opens a line to it; null when either failed.
std::unique_ptr<line::SerialLine> openPacedBus(sim::PtyMeter& meter,
                                               const std::vector<std::string>& descriptions,
                                               int baud) {
    std::string error;
    if (!meter.start(pacedBus(descriptions, baud), error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return nullptr;
    }
    auto line = std::make_unique<line::SerialLine>(meter.devicePath());
    if (!line->open()) return nullptr;
    return line;
}

std::vector<std::string> busOf(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> number(0, 99'999'999);
    std::set<int> seen;
    std::vector<std::string> descriptions;
    while (static_cast<int>(descriptions.size()) < count) {
        int n = number(random);
        if (!seen.insert(n).second) continue;
        char text[32];
        std::snprintf(text, sizeof text, "heat:%08d:%d", n,
                      static_cast<int>(descriptions.size()) % 251);
        descriptions.push_back(text);
    }
    return descriptions;
}

/// An exchange on the line that also sums what it ideally takes: the request's wire time, then
/// the reply's wire time or, unanswered, the reply window.
struct TimedExchange {
    line::ByteLine& line;
    bus::BusTiming timing;
    double idealMs = 0;
    int exchanges = 0;

    bus::BusReply operator()(const bus::Bytes& request, bus::ReplyContext context) {
        bus::BusExchange result = bus::exchangeFrame(line, request, context, timing, 0);
        ++exchanges;
        idealMs += bus::wireTimeMs(request.size(), timing);
        idealMs += result.reply.bytes.empty()
                       ? bus::replyWindowMs(timing.baudRate, timing.extraWindowMs)
                       : bus::wireTimeMs(result.reply.bytes.size(), timing);
        return result.reply;
    }
};

bool benchmarkExchange(int baud) {
    sim::PtyMeter meter;
    std::unique_ptr<line::SerialLine> line = openPacedBus(meter, {"heat:12345678:5"}, baud);
    if (!line) return false;
    bus::BusTiming timing;
    timing.baudRate = baud;
    TimedExchange exchange{*line, timing};
    double answered = 0, unanswered = 0, worstAnswered = 0, worstUnanswered = 0;
    for (int run = 0; run < kRuns; ++run) {
        for (bool silent : {false, true}) {
            exchange.idealMs = 0;
            auto start = Clock::now();
            bus::BusReply reply =
                exchange(bus::reqUd2(silent ? 9 : 5, run % 2 == 0), bus::ReplyContext::Single);
            double overhead = msSince(start) - exchange.idealMs;
            if (silent != (reply.kind == bus::ReplyKind::Silence)) {
                std::fprintf(stderr, "unexpected reply: %s\n", bus::replyKindName(reply.kind));
                return false;
            }
            (silent ? unanswered : answered) += overhead / kRuns;
            double& worst = silent ? worstUnanswered : worstAnswered;
            worst = std::max(worst, overhead);
        }
    }
    std::printf(
        "exchange at %5d baud: overhead answered %.2f ms (worst %.2f), unanswered %.2f ms "
        "(worst %.2f); target < %.0f ms: %s\n",
        baud, answered, worstAnswered, unanswered, worstUnanswered, kTargetOverheadMs,
        std::max(answered, unanswered) < kTargetOverheadMs ? "met" : "NOT met");
    return true;
}

/// The plain search: every digit 0-9 below every colliding prefix, a sound reply taken when a
/// selection of its address alone answers with it; nothing inferred, nothing remembered.
void plainSearch(const bus::RequestExchange& exchange, const bus::SecondaryAddress& mask,
                 int& probes, std::set<bus::SecondaryAddress>& found) {
    ++probes;
    bus::ProbeAnswer answer = bus::probeSelection(exchange, mask);
    if (answer.kind == bus::ReplyKind::Silence) return;
    if (answer.kind == bus::ReplyKind::Frame && answer.hasSecondary &&
        bus::fitsMask(answer.secondary, mask)) {
        ++probes;
        bus::ProbeAnswer alone = bus::probeSelection(exchange, answer.secondary);
        if (alone.kind == bus::ReplyKind::Frame && alone.secondary == answer.secondary) {
            found.insert(answer.secondary);
            return;
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (mask.digits[i] != bus::kAnyDigit) continue;
        for (int digit = 0; digit < 10; ++digit) {
            bus::SecondaryAddress child = mask;
            child.digits[i] = static_cast<std::uint8_t>(digit);
            plainSearch(exchange, child, probes, found);
        }
        return;
    }
}

bus::RequestExchange inProcess(sim::MeterBus& meters) {
    return [&meters](const bus::Bytes& request, bus::ReplyContext context) {
        bus::Bytes wire;
        for (const sim::Transmission& piece : meters.receive(request.data(), request.size()))
            wire.insert(wire.end(), piece.bytes.begin(), piece.bytes.end());
        return bus::classifyReply(wire.data(), wire.size(), false, context);
    };
}

// The selections of both strategies on one bus, without a line, and what each finds.
void compareSelections(const char* what, const std::vector<std::string>& descriptions) {
    sim::MeterBus ours, plain;
    std::string error;
    sim::buildMeterBus(pacedBus(descriptions, 2400), ours, error);
    sim::buildMeterBus(pacedBus(descriptions, 2400), plain, error);
    bus::RequestExchange oursExchange = inProcess(ours);
    bus::SearchResult counted = bus::searchSecondary(
        [&](const bus::SecondaryAddress& mask) { return bus::probeSelection(oursExchange, mask); },
        {});
    int plainProbes = 0;
    std::set<bus::SecondaryAddress> plainFound;
    plainSearch(inProcess(plain), bus::SecondaryAddress{}, plainProbes, plainFound);
    std::printf(
        "%s, %zu meters: %d selections find %zu; the plain search: %d selections find %zu "
        "(%.2fx ours)\n",
        what, descriptions.size(), counted.probes, counted.meters.size(), plainProbes,
        plainFound.size(), static_cast<double>(plainProbes) / counted.probes);
}

void benchmarkSelections() {
    compareSelections("random numbers", busOf(kBusMeters, 2026));
    std::vector<std::string> batch;
    for (int i = 0; i < kBusMeters; ++i)
        batch.push_back("heat:" + std::to_string(30'000'000 + i) + ":" + std::to_string(i % 251));
    compareSelections("numbers of a delivery batch (30000000 on)", batch);
    // Pairs of neighbours (…0 and …1, …8 and …9): the second one's reply can vanish in the AND.
    std::vector<std::string> pairs;
    for (const std::string& description : busOf(kBusMeters / 2, 7)) {
        std::string number = description.substr(5, 7);
        for (char last : {'8', '9'}) pairs.push_back("heat:" + number + last);
    }
    compareSelections("pairs of neighbouring numbers", pairs);
}

bool benchmarkSearch() {
    const int baud = 2400;
    sim::PtyMeter meter;
    std::unique_ptr<line::SerialLine> line = openPacedBus(meter, busOf(kBusMeters, 2026), baud);
    if (!line) return false;
    bus::BusTiming timing;
    timing.baudRate = baud;
    TimedExchange exchange{*line, timing};
    bus::RequestExchange timed = [&exchange](const bus::Bytes& request, bus::ReplyContext context) {
        return exchange(request, context);
    };
    auto start = Clock::now();
    bus::SearchResult result = bus::searchSecondary(
        [&](const bus::SecondaryAddress& mask) { return bus::probeSelection(timed, mask); }, {});
    double totalMs = msSince(start);
    double ratio = totalMs / exchange.idealMs;
    std::printf(
        "search at %d baud over the line: %d selections (%d exchanges) found %zu in %.1f s; "
        "wire time and reply windows %.1f s; ratio %.3f, target <= %.1f: %s\n",
        baud, result.probes, exchange.exchanges, result.meters.size(), totalMs / 1000,
        exchange.idealMs / 1000, ratio, kTargetSearchRatio,
        ratio <= kTargetSearchRatio ? "met" : "NOT met");
    return result.meters.size() == static_cast<std::size_t>(kBusMeters);
}

}  // namespace

int main(int argc, char** argv) {
    bool exchange = argc < 2 || std::strcmp(argv[1], "exchange") == 0;
    bool search = argc < 2 || std::strcmp(argv[1], "search") == 0;
    bool selections = search || std::strcmp(argv[1], "selections") == 0;
    bool ok = true;
    if (exchange) ok = benchmarkExchange(2400) && benchmarkExchange(9600) && ok;
    if (selections) benchmarkSelections();
    if (search) ok = benchmarkSearch() && ok;
    return ok ? 0 : 1;
}
