// The decoder hand-off on a full-size variable data reply (255 bytes, 45 records), with the heap
// allocations per telegram counted by replacing the C allocator of this program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/mbus/full_reply.h"
#include "mbus/decode_reply.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {
// Counts every allocation and enlargement; operator new of the C++ library goes through malloc.
std::uint64_t allocations = 0;
}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
    ++allocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    ++allocations;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t size) noexcept {
    ++allocations;
    return __libc_realloc(block, size);
}
extern "C" void free(void* block) noexcept { __libc_free(block); }

namespace {

using mbus::test::Bytes;
using mbus::test::fullReply;

int countRecords(const std::string& xml) {
    int count = 0;
    for (std::size_t at = xml.find("<DataRecord "); at != std::string::npos;
         at = xml.find("<DataRecord ", at + 1)) {
        ++count;
    }
    return count;
}

// The hand-off as a caller that keeps its string makes it: the document comes without an
// allocation or a copy, so what is counted is one allocation per record.
void BM_DecodeReplyXml(benchmark::State& state) {
    const Bytes frame = fullReply();
    std::string xml;
    if (frame.size() != 255 || !mbus::decodeReplyXml(frame.data(), 255, xml)) {
        state.SkipWithError("the sample reply does not decode");
        return;
    }
    const std::uint64_t before = allocations;
    for (auto _ : state) {
        mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml);
        benchmark::DoNotOptimize(xml.data());
    }
    const double telegrams = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["records"] = countRecords(xml);
    state.counters["allocations/telegram"] = static_cast<double>(allocations - before) / telegrams;
    state.counters["xml_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_DecodeReplyXml);

// The hand-off as the scan worker and the command line make it, with a new string each time: the
// document costs one allocation more.
void BM_DecodeReplyXmlNewString(benchmark::State& state) {
    const Bytes frame = fullReply();
    const std::uint64_t before = allocations;
    for (auto _ : state) {
        std::string xml;
        mbus::decodeReplyXml(frame.data(), static_cast<int>(frame.size()), xml);
        benchmark::DoNotOptimize(xml.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocations/telegram"] =
        static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DecodeReplyXmlNewString);

// The frame and data structure stages alone, to show how the hand-off's time divides.
void BM_ParseOnly(benchmark::State& state) {
    const Bytes frame = fullReply();
    const std::uint64_t before = allocations;
    for (auto _ : state) {
        mbus::Telegram telegram{};
        mbus::ReplyData reply{};
        mbus::parseTelegram(&telegram, frame.data(), frame.size());
        mbus::parseReplyData(&telegram, &reply);
        benchmark::DoNotOptimize(reply.variable.records);
        mbus::freeDataRecords(reply.variable.records);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocations/telegram"] =
        static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseOnly);

}  // namespace
