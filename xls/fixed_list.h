#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace xls {

/// At most `N` elements, kept inside the object itself. A row block holds up to 32 rows and
/// a sheet up to 2048 blocks: lists of their own memory would cost a first save thousands of
/// small allocations and a page fault for every few of them.
template <typename T, std::size_t N>
class FixedList {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    /// Takes the first `count` elements, which the caller then sets: those beyond the old
    /// size keep whatever they held before.
    void resize(std::size_t count) {
        assert(count <= N);
        size_ = static_cast<uint32_t>(count);
    }
    void push_back(const T& value) {
        assert(size_ < N);
        items_[size_++] = value;
    }

    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    const T& front() const { return items_[0]; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }

  private:
    std::array<T, N> items_{};
    uint32_t size_ = 0;
};

}  // namespace xls
