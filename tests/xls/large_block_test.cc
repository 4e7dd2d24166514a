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

TEST(LargeBlock, GrowthPastASixteenthTakesAWholeLargeBlock) {
    // The string table's placements take 12 bytes, a size that does not divide the block.
    for (const std::size_t elementSize : {std::size_t{2}, std::size_t{8}, std::size_t{12}}) {
        const std::size_t capacity = kLargeBlockSize / 16 / elementSize + 1;
        const std::size_t grown = grownCapacity(capacity, capacity + 1, elementSize);
        EXPECT_GE(grown * elementSize, kLargeBlockSize) << elementSize;
        EXPECT_LT(grown * elementSize, kLargeBlockSize + elementSize) << elementSize;
    }
    EXPECT_EQ(grownCapacity(16, 17, 12), 32u);  // small buffers double
    EXPECT_EQ(grownCapacity(16, 40, 12), 40u);  // or take what is needed
}

}  // namespace
}  // namespace xls
