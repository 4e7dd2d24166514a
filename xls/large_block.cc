#include "xls/large_block.h"

#include <atomic>

namespace xls {
namespace {

std::atomic<LargeBlockAdvice> installedAdvice{nullptr};

// A large block takes whole huge pages: a huge page can only back an aligned stretch that
// belongs to the block entirely.
std::size_t largeBlockSize(std::size_t bytes) {
    return (bytes + kLargeBlockAlignment - 1) / kLargeBlockAlignment * kLargeBlockAlignment;
}

}  // namespace

void setLargeBlockAdvice(LargeBlockAdvice advice) {
    installedAdvice.store(advice, std::memory_order_relaxed);
}

void* allocateBlock(std::size_t bytes) {
    if (bytes < kLargeBlockSize) return ::operator new(bytes);
    const std::size_t size = largeBlockSize(bytes);
    void* block = ::operator new (size, std::align_val_t{kLargeBlockAlignment});
    if (const LargeBlockAdvice advice = installedAdvice.load(std::memory_order_relaxed)) {
        advice(block, size);
    }
    return block;
}

void freeBlock(void* block, std::size_t bytes) {
    if (bytes < kLargeBlockSize) {
        ::operator delete(block);
    } else {
        ::operator delete (block, std::align_val_t{kLargeBlockAlignment});
    }
}

}  // namespace xls
