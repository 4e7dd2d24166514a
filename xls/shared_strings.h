#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xls/large_block.h"
#include "xls/record.h"

namespace xls {

/// What one save's string table made of a text: the table it went into and its index there.
/// Kept with a cell's text, it lets the next save of the same workbook file the text without
/// a lookup (`SharedStringTable::addText`). A default memo names no table.
struct SharedStringMemo {
    uint64_t table = 0;
    uint32_t index = 0;
};

/// SST: every distinct text of the workbook once, in order of first use, always with 16-bit
/// characters. Data beyond one record piece is cut into CONTINUE records; the cuts are
/// placed as strings are added, so sizes are known without another pass.
class SharedStringTable final : public Record {
  public:
    SharedStringTable();
    /// A copy has the strings of the original but an identity of its own: the memos that
    /// name the original say nothing about the copy's next filling.
    SharedStringTable(const SharedStringTable& other);
    SharedStringTable& operator=(const SharedStringTable& other);

    /// Empties the table: no strings, both counts 0.
    void clear();
    /// The hash under which the table files `text`.
    static uint32_t hashOf(std::u16string_view text);
    /// Counts one use of `text` and returns its index, adding a copy of it when it is new.
    /// `text` holds at most 32767 units and no terminating zero.
    uint32_t addText(std::u16string_view text) {
        SharedStringMemo none;
        return addText(text, hashOf(text), none);
    }
    /// The same, for a text whose `hashOf` is known, with the memo that the text's last
    /// filing left (in this table or another). The memo is updated to this filing. While
    /// every text so far has been filed exactly as its memo says, the table's strings are
    /// those of its last filling in the same order, so a memo of this table is trusted: an
    /// index below the count is a string already here (checked), the index equal to the
    /// count a text that was new there and is new here. Texts are filed through the hash
    /// table from the first one that departs from its memo.
    uint32_t addText(std::u16string_view text, uint32_t hash, SharedStringMemo& memo);
    /// Counts one more use of the string at `index`, which `addText` returned before: the
    /// same as `addText` of its text, without the lookup; `memo` is updated as there.
    uint32_t addTextAgain(uint32_t index, SharedStringMemo& memo) {
        ++totalCount_;
        remember(memo, index);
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
    /// The same bytes through `output`, a piece of at most `kMaxRecordData` + 5 bytes at a
    /// time.
    void write(ChunkedOutput& output) const;

  private:
    std::u16string_view stringAt(uint32_t index) const {
        return std::u16string_view(characters_)
            .substr(strings_[index].offset, strings_[index].length);
    }
    void remember(SharedStringMemo& memo, uint32_t index) const {
        // Written only on change: an unchanged workbook's texts stay clean in the cache.
        if (memo.table != identity_ || memo.index != index) memo = {identity_, index};
    }
    uint32_t append(std::u16string_view text, uint32_t hash);
    /// Enters every string not yet in the hash table.
    void fileStrings();
    void growSlots();
    void place(uint64_t characterBytes);

    /// Unique among all tables of the process, never 0.
    uint64_t identity_;
    uint32_t totalCount_ = 0;
    /// The characters of every string, back to back, where each one lies in them and its hash.
    struct Placement {
        uint32_t offset;  // a stream below 4 GiB holds fewer characters
        uint32_t length;
        uint32_t hash;
    };
    std::basic_string<char16_t, std::char_traits<char16_t>, LargeBlockAllocator<char16_t>>
        characters_;
    std::vector<Placement, LargeBlockAllocator<Placement>> strings_;
    /// Whether every text since `clear` was filed as its memo said.
    bool followingMemos_ = true;
    /// Strings 0 .. filed_ - 1 are in the hash table.
    uint32_t filed_ = 0;
    // Deduplication: an open-addressing hash table. Each slot holds a string's hash beside
    // its index, so a probe past other strings reads no more than the slot itself; only a
    // matching hash leads to the characters.
    struct Slot {
        uint32_t hash;
        uint32_t indexPlusOne;  // 0 marks a free slot
    };
    std::vector<Slot, LargeBlockAllocator<Slot>> slots_;
    std::vector<uint64_t> boundaries_;
    /// Data bytes placed so far, the two counts included.
    uint64_t placed_ = 8;
    /// The data offset at which the current piece must end.
    uint64_t pieceEnd_ = kMaxRecordData;
};

}  // namespace xls
