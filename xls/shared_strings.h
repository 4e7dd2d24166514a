#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xls/record.h"

namespace xls {

/// SST: every distinct text of the workbook once, in order of first use, always with 16-bit
/// characters. Data beyond one record piece is cut into CONTINUE records; the cuts are
/// placed as strings are added, so sizes are known without another pass.
class SharedStringTable final : public Record {
  public:
    SharedStringTable() : Record(0x00FC) {}

    /// Empties the table: no strings, both counts 0.
    void clear();
    /// The hash under which the table files `text`.
    static uint32_t hashOf(std::u16string_view text);
    /// Counts one use of `text` and returns its index, adding a copy of it when it is new.
    /// `text` holds at most 32767 units and no terminating zero.
    uint32_t addText(std::u16string_view text) { return addText(text, hashOf(text)); }
    /// The same, for a text whose `hashOf` is known already.
    uint32_t addText(std::u16string_view text, uint32_t hash);
    /// Counts one more use of the string at `index`, which `addText` returned before: the
    /// same as `addText` of its text, without the lookup.
    uint32_t addTextAgain(uint32_t index) {
        ++totalCount_;
        return index;
    }

    /// `cstTotal`: the number of texts added since the last `clear`.
    uint32_t totalCount() const { return totalCount_; }
    /// `cstUnique`: the number of distinct strings.
    uint32_t uniqueCount() const { return static_cast<uint32_t>(strings_.size()); }
    /// The data offsets at which CONTINUE records begin, ascending.
    const std::vector<uint64_t>& boundaries() const { return boundaries_; }

    uint64_t dataSize() const override { return placed_; }
    uint64_t streamSize() const override {
        return placed_ + kRecordHeaderSize * (1 + boundaries_.size());
    }
    uint64_t write(uint8_t* out) const override;

  private:
    std::u16string_view stringAt(uint32_t index) const {
        return std::u16string_view(characters_)
            .substr(strings_[index].offset, strings_[index].length);
    }
    void place(uint64_t characterBytes);
    void growSlots();

    uint32_t totalCount_ = 0;
    /// The characters of every string, back to back, and where each one lies in them.
    struct Placement {
        uint64_t offset;
        uint32_t length;
    };
    std::u16string characters_;
    std::vector<Placement> strings_;
    // Deduplication: an open-addressing hash table. Each slot holds a string's hash beside
    // its index, so a probe past other strings reads no more than the slot itself; only a
    // matching hash leads to the characters.
    struct Slot {
        uint32_t hash;
        uint32_t indexPlusOne;  // 0 marks a free slot
    };
    std::vector<Slot> slots_;
    std::vector<uint64_t> boundaries_;
    /// Data bytes placed so far, the two counts included.
    uint64_t placed_ = 8;
    /// The data offset at which the current piece must end.
    uint64_t pieceEnd_ = kMaxRecordData;
};

}  // namespace xls
