#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xls/fixed_list.h"
#include "xls/large_block.h"
#include "xls/record.h"

namespace xls {

/// The rows of a row block: a DBCELL follows every 32 rows.
constexpr std::size_t kRowsPerBlock = 32;

/// INDEX: the sheet's rows and the stream offset of every row block's DBCELL.
class IndexRecord final : public SinglePieceRecord {
  public:
    IndexRecord() : SinglePieceRecord(0x020B) {}
    uint64_t dataSize() const override { return 16 + 4 * dbCellPositions.size(); }

    uint32_t firstRow = 0;
    uint32_t rowLimit = 0;  // one past the last row
    std::vector<uint32_t> dbCellPositions;

  private:
    void writeData(uint8_t* out) const override;
};

/// DIMENSIONS: the used range, here the whole dense grid.
class DimensionsRecord final : public SinglePieceRecord {
  public:
    DimensionsRecord() : SinglePieceRecord(0x0200) {}
    uint64_t dataSize() const override { return 14; }

    uint32_t firstRow = 0;
    uint32_t rowLimit = 0;  // one past the last row
    uint16_t firstColumn = 0;
    uint16_t columnLimit = 0;  // one past the last column

  private:
    void writeData(uint8_t* out) const override;
};

/// ROW: one row of the grid, default height, all `columnLimit` columns in use.
class RowRecord final : public SinglePieceRecord {
  public:
    static constexpr uint64_t kStreamSize = 20;

    RowRecord() : RowRecord(0, 0) {}
    RowRecord(uint16_t row, uint16_t columnLimit)
        : SinglePieceRecord(0x0208), row_(row), columnLimit_(columnLimit) {}
    uint64_t dataSize() const override { return kStreamSize - kRecordHeaderSize; }
    uint16_t row() const { return row_; }
    /// The same bytes as `write`, without its virtual calls: a sheet has up to 65536 ROWs.
    /// Returns the position after them.
    uint8_t* writeRow(uint8_t* out) const;

  private:
    void writeData(uint8_t* out) const override;

    uint16_t row_;
    uint16_t columnLimit_;
};

/// DBCELL: closes a row block; lets a reader find the block's ROWs and each row's first
/// cell record from here.
class DbCellRecord final : public SinglePieceRecord {
  public:
    DbCellRecord() : SinglePieceRecord(0x00D7) {}
    uint64_t dataSize() const override { return 4 + 2 * offsets.size(); }

    /// dbRtrw: the distance back to the block's first ROW.
    uint32_t firstRowDistance = 0;
    /// One per ROW of the block: the first is the distance from the block's second ROW to
    /// its first cell record, each further one the cell bytes of the row before.
    FixedList<uint16_t, kRowsPerBlock> offsets;

  private:
    void writeData(uint8_t* out) const override;
};

/// WINDOW2: the sheet window; only the first sheet is selected.
class Window2Record final : public SinglePieceRecord {
  public:
    Window2Record() : SinglePieceRecord(0x023E) {}
    uint64_t dataSize() const override { return 18; }

    bool selected = true;

  private:
    void writeData(uint8_t* out) const override;
};

/// Record types of the cell records.
enum CellRecordType : uint16_t {
    kBlank = 0x0201,
    kRk = 0x027E,
    kMultipleRk = 0x00BD,  // MULRK
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
};

/// One cell record, kept small because a full sheet has 16.7 million of them. `value` is
/// the RK value (RK), the SST index (LABELSST), the integer's bits (NUMBER) or, for MULRK,
/// the position of its run in the block's `multipleRkValues`: the number of cells, then
/// their RK values. Every cell record refers to XF 0.
struct CellEntry {
    uint16_t type;
    uint8_t rowInBlock;  // the row, counted from the block's first
    uint8_t column;      // a sheet has at most 256 columns
    uint32_t value;
};
static_assert(sizeof(CellEntry) == 8);

/// The bytes each cell record takes on the stream.
constexpr uint64_t kBlankStreamSize = 10;
constexpr uint64_t kRkStreamSize = 14;
constexpr uint64_t kLabelSstStreamSize = 14;
constexpr uint64_t kNumberStreamSize = 18;
constexpr uint64_t multipleRkStreamSize(uint64_t cells) { return 10 + 6 * cells; }

/// Up to 32 rows starting at a multiple of 32: their ROWs, their cell records in row-major
/// order (a part of the sheet's list of them), then one DBCELL.
struct RowBlock {
    /// Empties the block but keeps its memory for the next save.
    void clear();

    /// The block's first row.
    uint16_t firstRow() const { return rows.front().row(); }

    FixedList<RowRecord, kRowsPerBlock> rows;
    /// Where the block's cell records begin in its sheet's `cells`; `rowCellBytes` tells
    /// where each row's records end.
    size_t firstCell = 0;
    std::vector<uint32_t> multipleRkValues;
    /// The stream bytes of each row's cell records, and of all of them.
    FixedList<uint16_t, kRowsPerBlock> rowCellBytes;
    uint64_t cellBytes = 0;
    DbCellRecord dbCell;
};

/// Writes a cell record of `block` at `out`; returns the position after it.
uint8_t* writeCell(const CellEntry& cell, const RowBlock& block, uint8_t* out);

/// The records of one worksheet substream, in stream order.
struct SheetRecords {
    uint64_t streamSize() const;
    /// Writes the substream through `output`, a row's records at a time: `output` needs room
    /// for the largest record, the INDEX of 2048 blocks (8212 bytes).
    void write(ChunkedOutput& output) const;

    BofRecord bof{BofRecord::kWorksheet};
    IndexRecord index;
    DimensionsRecord dimensions;
    std::vector<RowBlock, LargeBlockAllocator<RowBlock>> blocks;
    /// The cell records of every block, block after block.
    std::vector<CellEntry, LargeBlockAllocator<CellEntry>> cells;
    Window2Record window2;
    EofRecord eof;
};

}  // namespace xls
