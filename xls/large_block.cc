#include "xls/large_block.h"

#include <atomic>

namespace xls {
namespace {

std::atomic<LargeBlockAdvice> installedAdvice{nullptr};

}  // namespace

void setLargeBlockAdvice(LargeBlockAdvice advice) {
    installedAdvice.store(advice, std::memory_order_relaxed);
}

void* allocateBlock(std::size_t bytes) {
    if (bytes < kLargeBlockSize) return ::operator new(bytes);
    void* block = ::operator new (bytes, std::align_val_t{kLargeBlockAlignment});
    if (const LargeBlockAdvice advice = installedAdvice.load(std::memory_order_relaxed)) {
        advice(block, bytes);
    }
    return block;
}

void freeBlock(void* block, std::size_t bytes) {
    if (bytes < kLargeBlockSize) {
        ::operator delete(block, bytes);
    } else {
        ::operator delete (block, bytes, std::align_val_t{kLargeBlockAlignment});
    }
}

}  // namespace xls
