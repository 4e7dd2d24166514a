#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/shared_strings.h"
#include "xls/storage_file.h"

namespace xls {

class GlobalRecords;
struct SheetRecords;

enum class CellKind : uint8_t { Empty, Integer, Text };

/// One position of a sheet's grid: empty, a 32-bit integer or a UTF-16 text. A full sheet
/// holds 16.7 million Cells, so a Cell takes 16 bytes: a text lives in a block of its own
/// that also holds its length and the hash the shared string table files it under.
class Cell {
  public:
    /// The longest text a cell keeps: the shared string table counts characters in 16 bits.
    static constexpr size_t kMaxTextLength = 32767;

    Cell() = default;
    ~Cell() { releaseText(); }
    Cell(const Cell& other);
    Cell& operator=(const Cell& other);
    /// A moved-from cell is Empty.
    Cell(Cell&& other) noexcept
        : text_(std::exchange(other.text_, nullptr)),
          word_(other.word_),
          stampedIndex_(other.stampedIndex_),
          kind_(other.kind_) {
        other.kind_ = CellKind::Empty;
    }
    Cell& operator=(Cell&& other) noexcept;

    /// Makes the cell an Integer cell. The text is kept but no longer used. Every value is
    /// saved exactly: as an RK number within -2^29 ... 2^29 - 1, as a NUMBER outside it.
    void setInteger(int32_t value);
    /// Makes the cell a Text cell holding a copy of `text` up to its first zero unit, if it
    /// has one; a text that is empty there clears the cell. A text longer than
    /// `kMaxTextLength` units is cut to that length, one unit shorter where the cut would
    /// split a surrogate pair.
    void setText(std::u16string_view text);
    /// Makes the cell Empty and drops its text.
    void clear();

    CellKind kind() const { return kind_; }
    /// The value of an Integer cell; meaningless for other kinds.
    int32_t intValue() const { return static_cast<int32_t>(word_); }
    /// The text of a Text cell (never empty for one), followed in memory by a zero unit;
    /// meaningless for other kinds. Valid until the cell's text is set or cleared.
    std::u16string_view text() const {
        return text_ == nullptr ? std::u16string_view()
                                : std::u16string_view(text_->units(), text_->length);
    }
    /// The string table's hash of `text()` (`SharedStringTable::hashOf`), computed once when
    /// the text was set.
    uint32_t textHash() const { return text_ == nullptr ? 0 : text_->hash; }
    /// What the last save made of the text of this Text cell, for the next one. A cache: it
    /// changes while the cell stays const, and only the workbook's save uses it.
    SharedStringMemo& sharedStringMemo() const { return text_->memo; }

    /// The highest index a stamped memo holds; a text filed further on keeps only the memo
    /// with its text.
    static constexpr uint32_t kMaxStampedIndex = (uint32_t{1} << 24) - 1;
    /// The same for the index and the stamp (`SharedStringTable::stamp`) under which a save
    /// filed the text of this Text cell, kept in the cell itself: a save that finds them
    /// valid reads nothing of the text's block. Stamp 0 after the text was set. Only the
    /// workbook's save uses them.
    uint32_t memoStamp() const { return word_; }
    uint32_t memoIndex() const { return stampedIndex_; }
    void stampMemo(uint32_t stamp, uint32_t index) const {
        // Written only on change: the cells of an unchanged workbook stay clean in the cache.
        if (word_ != stamp || stampedIndex_ != index) {
            word_ = stamp;
            stampedIndex_ = index & kMaxStampedIndex;
        }
    }

  private:
    /// A block of its own: this header, then the units and a zero unit.
    struct StoredText {
        uint32_t length;
        uint32_t hash;
        mutable SharedStringMemo memo;
        char16_t* units() { return reinterpret_cast<char16_t*>(this + 1); }
        const char16_t* units() const { return reinterpret_cast<const char16_t*>(this + 1); }
    };
    static StoredText* storeText(std::u16string_view text, uint32_t hash);
    void releaseText();

    StoredText* text_ = nullptr;
    // An Integer cell's value; a Text cell's memo stamp.
    mutable uint32_t word_ = 0;
    mutable uint32_t stampedIndex_ : 24 = 0;
    CellKind kind_ : 8 = CellKind::Empty;
};

/// A dense grid of Cells: every position up to (rowCount - 1, columnCount - 1) exists and is
/// saved, empty ones as BLANK records. A new sheet is a 1 x 1 grid holding one Empty cell.
class Worksheet {
  public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    explicit Worksheet(int index);

    /// The Cell at (row, column), growing the grid to include it; null (grid unchanged)
    /// outside 0..65535 x 0..255. The pointer stays valid until a later `cell` call grows
    /// the grid, `Workbook::create` runs or the Workbook is destroyed.
    Cell* cell(int row, int column);
    /// The Cell at (row, column) without growing the grid; null outside the current grid.
    const Cell* cellAt(int row, int column) const {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount_) return nullptr;
        return rowCells(row) + column;
    }

    /// The `columnCount()` Cells of `row`, one after another, without growing the grid;
    /// null outside it. Valid as long as a `cellAt` pointer would be.
    const Cell* rowCells(int row) const {
        if (row < 0 || row >= rowCount()) return nullptr;
        return cells_.data() + static_cast<size_t>(row) * stride_;
    }

    int32_t rowCount() const { return rowCount_; }
    int32_t columnCount() const { return columnCount_; }
    /// The sheet's position in its workbook, from 0.
    int32_t index() const { return index_; }

  private:
    int32_t index_;
    int32_t rowCount_ = 1;
    int32_t columnCount_ = 1;
    // The rows one after another, `stride_` Cells apart, so a save reads the cells as one
    // stretch of memory and not among the blocks of their texts. The Cells between
    // `columnCount_` and `stride_` stay Empty; the stride grows in steps, so a sheet filled
    // column by column moves its cells only a few times. Each step of a grid growing row by
    // row lands in fresh memory, faulted in a huge page at a time where they are advised.
    size_t stride_ = 1;
    std::vector<Cell, LargeBlockAllocator<Cell>> cells_;
};

/// An in-memory Excel 97 workbook, saved as one BIFF8 "Workbook" stream in a compound file.
/// Use: construct, `create`, fill cells through `sheet(i)->cell(r, c)`, `saveAs`.
class Workbook : public StorageFile {
  public:
    /// An empty workbook without sheets; call `create` before using it.
    Workbook();
    ~Workbook() override;

    /// Resets the workbook to `sheetCount` empty sheets named "Sheet1", "Sheet2", ...
    /// (one sheet when sheetCount <= 1). Invalidates every Worksheet and Cell pointer.
    void create(int sheetCount);
    /// The sheet at `index`, not owned; null outside 0 .. sheetCount() - 1.
    Worksheet* sheet(int index);
    int sheetCount() const { return static_cast<int>(sheets_.size()); }

    /// The longest sheet name Excel opens.
    static constexpr size_t kMaxSheetNameLength = 31;
    /// Renames the sheet at `index` to `name` when Excel would take it: 1 to 31 characters,
    /// none of : \ / ? * [ ], no apostrophe first or last, not "History" (Excel keeps that
    /// name for itself), and no other sheet of the same name with case ignored (A-Z and the
    /// Latin-1 letters). BOUNDSHEET keeps 8-bit characters, so every unit must be below
    /// U+0100. A name is never adjusted: false, the sheet keeping its name, when any rule is
    /// broken or outside 0 .. sheetCount() - 1. `create` names the sheets afresh.
    bool setSheetName(int index, std::u16string_view name);
    /// The name of the sheet at `index`; empty outside 0 .. sheetCount() - 1.
    std::u16string sheetName(int index) const;

    /// Writes the workbook to `path` (UTF-8), replacing any file there. True only when the
    /// whole file was written; on false an existing file at `path` is left untouched. Fails
    /// when the file cannot be created or written, when the stream would exceed what BIFF's
    /// 32-bit offsets or the compound file can address, and before `create`. Can be called
    /// repeatedly; the storage stays open after a successful save.
    bool saveAs(const std::string& path);
    /// The bytes of the "Workbook" stream that `saveAs` would write, rebuilt from the cells.
    /// False, with `stream` empty, when they would exceed `maxSize` or BIFF's 32-bit offsets.
    bool buildStream(std::vector<uint8_t>& stream, uint64_t maxSize = kMaxStreamSize);

  private:
    void addSheet();

    std::unique_ptr<GlobalRecords> globals_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    // The records of the last save and the buffer its stream passed through, kept so that
    // saving again reuses their memory; `create` and the destructor release them.
    std::vector<SheetRecords> sheetRecords_;
    std::vector<uint8_t, LargeBlockAllocator<uint8_t>> chunk_;
};

}  // namespace xls
