#include "xls/sheet_records.h"

#include <bit>

namespace xls {

void IndexRecord::writeData(uint8_t* out) const {
    out = putU32(out, 0);
    out = putU32(out, firstRow);
    out = putU32(out, rowLimit);
    out = putU32(out, 0);
    for (const uint32_t position : dbCellPositions) out = putU32(out, position);
}

void DimensionsRecord::writeData(uint8_t* out) const {
    out = putU32(out, firstRow);
    out = putU32(out, rowLimit);
    out = putU16(out, firstColumn);
    out = putU16(out, columnLimit);
    putU16(out, 0);
}

void RowRecord::writeData(uint8_t* out) const {
    out = putU16(out, row_);
    out = putU16(out, 0);  // first column
    out = putU16(out, columnLimit_);
    out = putU16(out, 0x00FF);  // height 255 twips, the default
    out = putU16(out, 0);
    out = putU16(out, 0);
    putU32(out, 0x0100);  // the options every row carries
}

uint8_t* RowRecord::writeRow(uint8_t* out) const {
    // The bytes of `writeData` after the header, in three stores.
    const uint64_t header = type() | (kStreamSize - kRecordHeaderSize) << 16;
    out = putU64(out, header | uint64_t{row_} << 32);
    out = putU64(out, columnLimit_ | uint64_t{0x00FF} << 16);
    return putU32(out, 0x0100);
}

void DbCellRecord::writeData(uint8_t* out) const {
    out = putU32(out, firstRowDistance);
    for (const uint16_t offset : offsets) out = putU16(out, offset);
}

void Window2Record::writeData(uint8_t* out) const {
    // Gridlines, headers, zeros, automatic grid colour, outline symbols, page-normal view;
    // 0x0200 marks the sheet as selected.
    out = putU16(out, selected ? 0x06B6 : 0x04B6);
    out = putU16(out, 0);       // top row
    out = putU16(out, 0);       // left column
    out = putU16(out, 0x0040);  // grid colour index
    out = putU16(out, 0);
    out = putU16(out, 0);  // page-break preview zoom
    out = putU16(out, 0);  // normal zoom
    putU32(out, 0);
}

void RowBlock::clear() {
    rows.clear();
    firstCell = 0;
    multipleRkValues.clear();
    rowCellBytes.clear();
    cellBytes = 0;
    dbCell.offsets.clear();
}

namespace {

/// The header of a cell record, its row and its column: the first eight bytes of each.
uint64_t cellStart(uint16_t type, uint64_t streamSize, uint16_t row, uint8_t column) {
    return type | (streamSize - kRecordHeaderSize) << 16 | uint64_t{row} << 32 |
           uint64_t{column} << 48;
}

/// `writeCell` for a cell of the row block that starts at `firstRow`, in whole-word stores:
/// a sheet has millions of cell records.
inline uint8_t* encodeCell(const CellEntry& cell, uint16_t firstRow,
                           const std::vector<uint32_t>& multipleRkValues, uint8_t* out) {
    const auto row = static_cast<uint16_t>(firstRow + cell.rowInBlock);
    switch (cell.type) {
        case kBlank:
            // The XF index 0 in the last two bytes.
            putU64(out, cellStart(kBlank, kBlankStreamSize, row, cell.column));
            return putU16(out + 8, 0);
        case kNumber: {
            putU64(out, cellStart(kNumber, kNumberStreamSize, row, cell.column));
            putU16(out + 8, 0);
            const double number = static_cast<int32_t>(cell.value);
            return putU64(out + 10, std::bit_cast<uint64_t>(number));
        }
        case kMultipleRk: {
            const uint32_t* run = multipleRkValues.data() + cell.value;
            const uint32_t count = *run++;
            out =
                putU64(out, cellStart(kMultipleRk, multipleRkStreamSize(count), row, cell.column));
            for (uint32_t i = 0; i < count; ++i) {
                out = putU16(out, 0);  // XF 0
                out = putU32(out, run[i]);
            }
            return putU16(out, static_cast<uint16_t>(cell.column + count - 1));
        }
        default:  // RK value or SST index, the same size
            static_assert(kRkStreamSize == kLabelSstStreamSize);
            putU64(out, cellStart(cell.type, kRkStreamSize, row, cell.column));
            // Bytes 6 to 13: the column again, XF 0 and the value.
            return putU64(out + 6, cell.column | uint64_t{cell.value} << 32);
    }
}

}  // namespace

uint8_t* writeCell(const CellEntry& cell, const RowBlock& block, uint8_t* out) {
    return encodeCell(cell, block.firstRow(), block.multipleRkValues, out);
}

uint64_t SheetRecords::streamSize() const {
    uint64_t size = bof.streamSize() + index.streamSize() + dimensions.streamSize() +
                    window2.streamSize() + eof.streamSize();
    for (const RowBlock& block : blocks) {
        size += RowRecord::kStreamSize * block.rows.size() + block.cellBytes +
                block.dbCell.streamSize();
    }
    return size;
}

void SheetRecords::write(ChunkedOutput& output) const {
    putRecord(bof, output);
    putRecord(index, output);
    putRecord(dimensions, output);
    for (const RowBlock& block : blocks) {
        uint8_t* out = output.room(RowRecord::kStreamSize * block.rows.size());
        for (const RowRecord& row : block.rows) out = row.writeRow(out);
        output.advance(out);
        // The cell records go a row at a time: a row's bytes are known and far below a block's.
        const uint16_t firstRow = block.firstRow();
        // A row ends where its bytes do, which spares looking at the next record's row.
        const CellEntry* next = cells.data() + block.firstCell;
        for (size_t row = 0; row < block.rows.size(); ++row) {
            out = output.room(block.rowCellBytes[row]);
            const uint8_t* const rowEnd = out + block.rowCellBytes[row];
            do {
                out = encodeCell(*next++, firstRow, block.multipleRkValues, out);
            } while (out != rowEnd);
            output.advance(out);
        }
        putRecord(block.dbCell, output);
    }
    putRecord(window2, output);
    putRecord(eof, output);
}

}  // namespace xls
