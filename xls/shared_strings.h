#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xls/large_block.h"
#include "xls/record.h"

namespace xls {

/// What one save's string table made of a text: the table it went into, its index there and
/// the table's generation at the time. Kept with a cell's text, it lets the next save of the
/// same workbook file the text without a lookup (`SharedStringTable::addText`). A default
/// memo names no table.
struct SharedStringMemo {
    uint64_t table = 0;
    uint32_t index = 0;
    uint32_t generation = 0;
};

/// SST: every distinct text of the workbook once, in order of first use, always with 16-bit
/// characters. Data beyond one record piece is cut into CONTINUE records; the cuts are
/// placed as strings are added, so sizes are known without another pass.
///
/// A table is filled again at every save (`beginFilling` ... `endFilling`). Its strings stay
/// from one filling to the next: while the texts come as the last filling's memos say, they
/// are the same strings in the same order, and nothing is copied or looked up.
class SharedStringTable final : public Record {
  public:
    SharedStringTable();
    /// A copy has the strings of the original but an identity of its own: the memos that
    /// name the original say nothing about the copy's next filling.
    SharedStringTable(const SharedStringTable& other);
    SharedStringTable& operator=(const SharedStringTable& other);

    /// Empties the table: no strings, both counts 0.
    void clear();
    /// Starts filling the table again: both counts 0, the strings kept as what the texts
    /// probably bring again. Until `endFilling`, the sizes and `boundaries` are undefined.
    void beginFilling();
    /// Drops the kept strings that this filling did not bring again.
    void endFilling();

    /// The hash under which the table files `text`.
    static uint32_t hashOf(std::u16string_view text);
    /// Whether `a` and `b` hold the same units. The same as `a == b`, whose character-by-
    /// character comparison costs a save that files every text anew several times as much.
    static bool sameText(std::u16string_view a, std::u16string_view b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
    }
    /// Counts one use of `text` and returns its index, adding a copy of it when it is new.
    /// `text` holds at most 32767 units and no terminating zero.
    uint32_t addText(std::u16string_view text) {
        SharedStringMemo none;
        return addText(text, hashOf(text), none);
    }
    /// The same, for a text whose `hashOf` is known, with the memo that the text's last
    /// filing left (in this table or another); the memo is updated to this filing.
    uint32_t addText(std::u16string_view text, uint32_t hash, SharedStringMemo& memo) {
        uint32_t index;
        return addRemembered(memo, index) ? index : addNew(text, hash, memo);
    }
    /// What `addText` does when the memo alone tells the index, without the text: true,
    /// with `index` set and the use counted. False, changing nothing, when the text must
    /// be filed by its characters.
    bool addRemembered(const SharedStringMemo& memo, uint32_t& index) {
        // Strings never change in place, and every memo written of string i names the
        // generation it was written in: a memo whose generation is not older than the
        // string it names filed a text of exactly these characters. No string is younger
        // than the current generation, so a memo of that one needs no look at the string.
        // While this filling has followed the memos, its strings are the first `count_`
        // kept ones, distinct from each other, so the string at `count_` is the next new one.
        if (!following_ || memo.table != identity_ || memo.index > count_ ||
            memo.index >= strings_.size() ||
            (memo.generation != generation_ && memo.generation < births_[memo.index])) {
            return false;
        }
        count_ += memo.index == count_;
        ++totalCount_;
        index = memo.index;
        return true;
    }
    /// The stamp of the table's current generation: unique among all tables and
    /// generations of the process, so a memo of just (stamp, index) names both exactly;
    /// 0, which names none, once the process has used up 2^32 - 1 of them.
    uint32_t stamp() const { return stamp_; }
    /// The part of the table that `addRemembered` reads and counts for a memo kept as the
    /// stamp and the index (`stamp()`), taken out of the table: a loop that stores cell
    /// records between its lookups would otherwise read the table again after every store,
    /// since a byte store may change any of it. While one is out, the table's counts are
    /// stale; `putBack` brings them in before anything else files a text.
    class StampedFiling {
      public:
        /// True, with the use counted, where the full memo of the current generation
        /// would be taken.
        bool add(uint32_t stamp, uint32_t index) {
            if (stamp != stamp_ || stamp == 0 || !following_ || index > count_ ||
                index >= strings_) {
                return false;
            }
            count_ += index == count_;
            ++totalCount_;
            return true;
        }

      private:
        friend class SharedStringTable;
        uint32_t stamp_;
        bool following_;
        uint32_t count_;
        uint32_t totalCount_;
        size_t strings_;
    };
    StampedFiling takeStamped() const {
        StampedFiling filing;
        filing.stamp_ = stamp_;
        filing.following_ = following_;
        filing.count_ = count_;
        filing.totalCount_ = totalCount_;
        filing.strings_ = strings_.size();
        return filing;
    }
    void putBack(const StampedFiling& filing) {
        count_ = filing.count_;
        totalCount_ = filing.totalCount_;
    }
    /// Counts one more use of the string at `index`, which `addText` returned in this
    /// filling: the same as `addText` of its text, without the lookup; `memo` is updated as
    /// there.
    uint32_t addTextAgain(uint32_t index, SharedStringMemo& memo) {
        ++totalCount_;
        remember(memo, index);
        return index;
    }

    /// `cstTotal`: the number of texts added since the filling began.
    uint32_t totalCount() const { return totalCount_; }
    /// `cstUnique`: the number of distinct strings.
    uint32_t uniqueCount() const { return count_; }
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
        if (memo.table != identity_ || memo.index != index || memo.generation < births_[index]) {
            memo = {identity_, index, generation_};
        }
    }
    /// `addText` for a text that `addRemembered` refused.
    uint32_t addNew(std::u16string_view text, uint32_t hash, SharedStringMemo& memo);
    /// Ends following the memos: the kept strings beyond this filling's are dropped, and a
    /// new generation begins for the strings added from now on.
    void stopFollowing();
    void newGeneration();
    /// Keeps the first `count` strings only and places them anew.
    void truncate(uint32_t count);
    /// Looks `text` up among all strings, filing them first. False, with `slot` the free
    /// slot where it goes, when it is not there.
    bool find(std::u16string_view text, uint32_t hash, uint32_t& index, size_t& slot);
    /// Appends a string that `find` did not find, filing it in `slot`.
    uint32_t append(std::u16string_view text, uint32_t hash, size_t slot);
    /// Puts such a text in place of the kept string at `count_`, which this filling has not
    /// reached, filing it in `slot`.
    uint32_t replaceNext(std::u16string_view text, uint32_t hash, size_t slot);
    void reserveCharacters(size_t count);
    /// Enters every string not yet in the hash table.
    void fileStrings();
    void growSlots();
    void place(uint64_t characterBytes);

    /// Unique among all tables of the process, never 0.
    uint64_t identity_;
    /// Raised whenever strings may be added where others were dropped, so that no memo of
    /// a dropped string matches its successor.
    uint32_t generation_ = 0;
    /// Taken afresh with every new identity and generation.
    uint32_t stamp_;
    uint32_t totalCount_ = 0;
    /// The strings of this filling: the first `count_` of `strings_`.
    uint32_t count_ = 0;
    /// Whether every text of this filling came as its memo said; the strings beyond
    /// `count_` are then those of the last filling still to come.
    bool following_ = true;
    /// The characters of the strings, where each one lies in them and its hash.
    struct Placement {
        uint32_t offset;  // a stream below 4 GiB holds fewer characters
        uint32_t length;
        uint32_t hash;
    };
    std::basic_string<char16_t, std::char_traits<char16_t>, LargeBlockAllocator<char16_t>>
        characters_;
    std::vector<Placement, LargeBlockAllocator<Placement>> strings_;
    /// The generation each string was added in; beside `strings_` rather than in it, which
    /// keeps the export table's placements within one large block.
    std::vector<uint32_t, LargeBlockAllocator<uint32_t>> births_;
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
    /// Slots that still name a replaced string's index under its old hash: they count
    /// towards the load until the slots grow.
    uint32_t staleSlots_ = 0;
    /// Whether a string was replaced since the strings were last placed.
    bool placementStale_ = false;
    std::vector<uint64_t> boundaries_;
    /// Data bytes placed so far, the two counts included.
    uint64_t placed_ = 8;
    /// The data offset at which the current piece must end.
    uint64_t pieceEnd_ = kMaxRecordData;
};

}  // namespace xls
