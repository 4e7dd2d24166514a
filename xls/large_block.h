#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace xls {

/// A platform's advice on a large block the writer has just allocated and is about to fill,
/// e.g. to back it with huge pages. `start` and `size` are multiples of
/// `kLargeBlockAlignment`: the block is rounded up to whole huge pages.
using LargeBlockAdvice = void (*)(void* start, std::size_t size);

/// Blocks of at least this many bytes are large: aligned and advised.
constexpr std::size_t kLargeBlockSize = std::size_t{1} << 20;
/// A huge page of x86-64 and of most other systems.
constexpr std::size_t kLargeBlockAlignment = std::size_t{2} << 20;

/// The capacity, in elements of `elementSize` bytes, that a growing buffer of `capacity`
/// elements takes to hold `needed`: twice as much as before, but once it passes a sixteenth
/// of a large block, a large block at once. Each step of growth lands in fresh memory, and
/// the small steps are the ones faulted in 4 KiB at a time.
constexpr std::size_t grownCapacity(std::size_t capacity, std::size_t needed,
                                    std::size_t elementSize) {
    std::size_t grown = capacity * 2 > needed ? capacity * 2 : needed;
    if (grown * elementSize >= kLargeBlockSize / 16 && grown * elementSize < kLargeBlockSize) {
        // Rounded up: an element size that does not divide the large block would otherwise
        // leave the buffer just short of one, in small pages.
        grown = (kLargeBlockSize + elementSize - 1) / elementSize;
    }
    return grown;
}

/// Installs `advice` for the large blocks allocated from now on; null (the default) gives
/// none. Meant to be called once at start-up.
void setLargeBlockAdvice(LargeBlockAdvice advice);

/// `bytes` of memory, aligned and advised when they make a large block.
void* allocateBlock(std::size_t bytes);
/// Frees what `allocateBlock(bytes)` returned.
void freeBlock(void* block, std::size_t bytes);

/// The allocator of the big buffers: the sheets' grids, and the writer's chunk buffer, cell
/// records and string table. Fresh memory costs a page fault per page at its first write; a
/// large block in huge pages takes one per 2 MiB. Elements are default-initialised when a
/// container grows by `resize` (a Cell is still constructed Empty): the writer sets every
/// byte itself, and zero-filling first would only add a pass over fresh memory.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) {}

    T* allocate(std::size_t count) { return static_cast<T*>(allocateBlock(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) { freeBlock(block, count * sizeof(T)); }

    template <typename U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

}  // namespace xls
