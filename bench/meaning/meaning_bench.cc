// The meaning of the benchmarks' full-size reply (255 bytes, 45 records): from the frame to the
// meaning of every record, and on to its JSON text.
#include <benchmark/benchmark.h>

#include "bench/mbus/full_reply.h"
#include "mbus/telegram.h"
#include "meaning/reply_json.h"
#include "meaning/reply_meaning.h"

namespace {

using mbus::test::Bytes;
using mbus::test::fullReply;

meaning::Reply describe(const Bytes& frame) {
    mbus::Telegram telegram{};
    mbus::parseTelegram(&telegram, frame.data(), frame.size());
    return meaning::describeReply(telegram);
}

// Counted per record, so that items_per_second reads as records per second on one core.
void BM_DescribeReply(benchmark::State& state) {
    const Bytes frame = fullReply();
    const std::size_t records = describe(frame).records.size();
    if (records != 45) {
        state.SkipWithError("the sample reply does not give 45 records");
        return;
    }
    for (auto _ : state) {
        const meaning::Reply reply = describe(frame);
        benchmark::DoNotOptimize(reply.records.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records));
}
BENCHMARK(BM_DescribeReply);

void BM_ReplyJson(benchmark::State& state) {
    const Bytes frame = fullReply();
    const meaning::Reply reply = describe(frame);
    const std::vector<std::string> names(reply.records.size(), "Energy");
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string json = meaning::replyJson(reply, names);
        size = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(reply.records.size()));
    state.counters["json_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ReplyJson);

}  // namespace
