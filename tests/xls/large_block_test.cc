#include "xls/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace xls {
namespace {

std::vector<std::pair<void*, std::size_t>> advised;

void recordAdvice(void* start, std::size_t size) { advised.emplace_back(start, size); }

TEST(LargeBlock, OnlyLargeBlocksAreAlignedAndAdvised) {
    setLargeBlockAdvice(recordAdvice);
    advised.clear();
    void* small = allocateBlock(kLargeBlockSize - 1);
    void* large = allocateBlock(kLargeBlockSize);
    setLargeBlockAdvice(nullptr);
    void* unadvised = allocateBlock(kLargeBlockSize);
    ASSERT_EQ(advised.size(), 1u);
    EXPECT_EQ(advised[0].first, large);
    // Whole huge pages, or the kernel could not use one for any of it.
    EXPECT_EQ(advised[0].second, kLargeBlockAlignment);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % kLargeBlockAlignment, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(unadvised) % kLargeBlockAlignment, 0u);
    freeBlock(small, kLargeBlockSize - 1);
    freeBlock(large, kLargeBlockSize);
    freeBlock(unadvised, kLargeBlockSize);
}

}  // namespace
}  // namespace xls
