// The decoder hand-off on a full-size variable data reply (255 bytes, 45 records), with the heap
// allocations per telegram counted by replacing the C allocator of this program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mbus/decode_reply.h"
#include "tests/mbus/frames.h"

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

// A mix of what heat meters send: energy, volume, temperatures, power, dates, tariffs, error
// flags, fabrication number, firmware version and flow.
Bytes fullReply() {
    const Bytes cycle[] = {
        {0x04, 0x06, 0x39, 0x30, 0x00, 0x00},
        {0x04, 0x13, 0x10, 0x27, 0x00, 0x00},
        {0x02, 0x59, 0x1C, 0x0C},
        {0x02, 0x5D, 0x10, 0x09},
        {0x05, 0x2E, 0x00, 0x00, 0x48, 0x41},
        {0x42, 0x6C, 0x67, 0x23},
        {0x04, 0x6D, 0x1E, 0x0E, 0x67, 0x23},
        {0x84, 0x10, 0x06, 0x01, 0x02, 0x00, 0x00},
        {0x02, 0xFD, 0x17, 0x00, 0x00},
        {0x0C, 0x78, 0x78, 0x56, 0x34, 0x12},
        {0x01, 0xFD, 0x0E, 0x11},
        {0x0B, 0x3B, 0x45, 0x23, 0x01},
    };
    Bytes data = mbus::test::kamstrupHeader;
    for (std::size_t i = 0; data.size() + cycle[i % 12].size() <= 244; ++i) {
        for (const unsigned char byte : cycle[i % 12]) data.push_back(byte);
    }
    while (data.size() < 246) data.insert(data.end(), {0x00, 0x13});  // records without data
    return mbus::test::longFrame(data);
}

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
