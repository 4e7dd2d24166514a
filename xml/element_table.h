#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace xml {

/// Bits of ElementRecord::flags.
enum ElementFlag : std::uint32_t {
    Malformed = 0x800000,  ///< on the document record (index 0): some markup was repaired
    Unended = 0x100000,    ///< on an element that was closed without its end tag
};

/// Longest start tag and end tag that fit the packed length word.
inline constexpr std::uint32_t kMaxStartTagLength = (1u << 22) - 1;
inline constexpr std::uint32_t kMaxEndTagLength = (1u << 10) - 1;

/// One element of a parsed document as offsets into its text and links to its relatives.
/// Index 0 is the document record: start 0, length = text length, firstChild = first
/// top-level element. Indexes are 32-bit signed; 0 means "none" (or the document level).
struct ElementRecord {
    std::int32_t start;        ///< offset of the '<' of the start tag
    std::int32_t length;       ///< through the end tag's '>'; equals startTagLength() without one
    std::uint32_t tagLengths;  ///< start tag length in the low 22 bits, end tag in the high 10
    std::uint32_t flags;
    std::int32_t parent;
    std::int32_t firstChild;
    std::int32_t next;  ///< 0 for the last child
    std::int32_t
        prev;  ///< the first child's prev is the last child, so a lone child refers to itself

    std::uint32_t startTagLength() const { return tagLengths & kMaxStartTagLength; }
    std::uint32_t endTagLength() const { return tagLengths >> 22; }
    /// Callers keep the lengths within kMaxStartTagLength and kMaxEndTagLength; larger values
    /// would bleed into each other, so they are masked here rather than trusted.
    void setTagLengths(std::uint32_t startTag, std::uint32_t endTag) {
        tagLengths = (startTag & kMaxStartTagLength) | ((endTag & kMaxEndTagLength) << 22);
    }
};

/// Element records in blocks of 65536 that are never moved once full, so growing a large
/// table copies at most one partial block. Capacity and the next free index survive from one
/// parse to the next; only release() gives the storage back.
/// Growth allocates with operator new and lets std::bad_alloc through; the document catches it.
class ElementTable {
  public:
    static constexpr std::int32_t kBlockSize = 65536;

    // Indexes are never negative; unsigned division is a shift.
    ElementRecord& operator[](std::int32_t index) {
        const auto i = static_cast<std::uint32_t>(index);
        return blocks_[i / kBlockSize][i % kBlockSize];
    }
    const ElementRecord& operator[](std::int32_t index) const {
        const auto i = static_cast<std::uint32_t>(index);
        return blocks_[i / kBlockSize][i % kBlockSize];
    }

    std::int32_t capacity() const { return capacity_; }
    std::int32_t nextFree() const { return nextFree_; }
    /// Starts handing out indexes at 1 again; records keep their old contents until rewritten.
    void restart() { nextFree_ = 1; }

    /// Makes room for n records. One call adds at most one block beyond the current last
    /// block, so the capacity reached may be below n; allocateRecord() grows again as needed.
    void reserve(std::int32_t n);
    /// Hands out the next free index, growing the table by half when it is full. The record
    /// is not cleared. Every element needs at least three units of text and texts are shorter
    /// than 2^31 units, so the index range cannot run out.
    std::int32_t allocateRecord() {
        if (nextFree_ == capacity_) grow();
        return nextFree_++;
    }
    /// Frees all storage; capacity becomes 0.
    void release();

  private:
    /// Half again as many records.
    void grow();

    std::vector<std::unique_ptr<ElementRecord[]>> blocks_;  // size() is the pointer array's room
    std::int32_t capacity_ = 0;
    std::int32_t nextFree_ = 1;
};

}  // namespace xml
