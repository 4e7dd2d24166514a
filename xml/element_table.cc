/*
 * Grows and frees the record blocks. Every block below the last must be full-sized, because the
 * index operator divides by a fixed block size. After release(), reserve() must run before
 * allocateRecord(), whose test for a full table compares index 1 with capacity 0 and would not
 * grow it.
 */
#include "xml/element_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace xml {

void ElementTable::reserve(std::int32_t n) {
    if (n <= capacity_) return;
    const std::int32_t lastBlock = capacity_ > 0 ? (capacity_ - 1) / kBlockSize : 0;
    std::int32_t newBlock = (n - 1) / kBlockSize;
    if (newBlock > lastBlock + 1) {
        // From capacity 65536, a request for 200000 is cut to block 1 and n = 131072.
        newBlock = lastBlock + 1;
        n = (lastBlock + 2) * kBlockSize;
    }
    if (static_cast<std::int64_t>(blocks_.size()) <= newBlock) {
        blocks_.resize(2 * static_cast<std::size_t>(newBlock) + 4);
    }
    // Records of the old last block that are in use when the table grows.
    const std::int32_t usedInLast = capacity_ - lastBlock * kBlockSize;
    // A short last block is brought to full size before another follows it; an empty table gets
    // its block 0 here.
    if (newBlock > lastBlock && (capacity_ == 0 || usedInLast < kBlockSize)) {
        std::unique_ptr<ElementRecord[]> full(new ElementRecord[kBlockSize]);
        if (capacity_ > 0) {
            std::memcpy(full.get(), blocks_[lastBlock].get(), usedInLast * sizeof(ElementRecord));
        }
        blocks_[lastBlock] = std::move(full);
    }
    std::unique_ptr<ElementRecord[]> block(new ElementRecord[n - newBlock * kBlockSize]);
    if (newBlock == lastBlock && capacity_ > 0) {
        std::memcpy(block.get(), blocks_[newBlock].get(), usedInLast * sizeof(ElementRecord));
    }
    blocks_[newBlock] = std::move(block);
    // Set last, so an allocation that throws leaves a capacity the blocks still cover.
    capacity_ = n;
}

void ElementTable::grow() {
    // 64-bit sum: half again of a table near the index limit must not wrap.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t grown =
        std::max<std::int64_t>(static_cast<std::int64_t>(nextFree_) + nextFree_ / 2, nextFree_ + 1);
    reserve(static_cast<std::int32_t>(std::min(grown, kLimit)));
}

void ElementTable::release() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    capacity_ = 0;
    nextFree_ = 1;
}

}  // namespace xml
