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
    cells.clear();
    multipleRkValues.clear();
    rowCellBytes.clear();
    cellBytes = 0;
    dbCell.offsets.clear();
}

uint64_t cellStreamSize(const CellEntry& cell) {
    switch (cell.type) {
        case kBlank:
            return 10;
        case kMultipleRk:
            return 10 + 6 * (uint64_t{cell.lastColumn} - cell.column + 1);
        case kNumber:
            return 18;
        default:  // RK, LABELSST
            return 14;
    }
}

uint8_t* writeCell(const CellEntry& cell, const RowBlock& block, uint8_t* out) {
    const uint64_t dataSize = cellStreamSize(cell) - kRecordHeaderSize;
    out = putHeader(out, cell.type, static_cast<uint16_t>(dataSize));
    out = putU16(out, cell.row);
    out = putU16(out, cell.column);
    if (cell.type == kMultipleRk) {
        const uint32_t* rk = block.multipleRkValues.data() + cell.value;
        for (int column = cell.column; column <= cell.lastColumn; ++column) {
            out = putU16(out, 0);
            out = putU32(out, *rk++);
        }
        return putU16(out, cell.lastColumn);
    }
    out = putU16(out, 0);  // XF 0
    switch (cell.type) {
        case kBlank:
            return out;
        case kNumber: {
            const double number = static_cast<int32_t>(cell.value);
            const uint64_t bits = std::bit_cast<uint64_t>(number);
            out = putU32(out, static_cast<uint32_t>(bits));
            return putU32(out, static_cast<uint32_t>(bits >> 32));
        }
        default:  // RK value or SST index
            return putU32(out, cell.value);
    }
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

uint64_t SheetRecords::write(uint8_t* out) const {
    uint8_t* const start = out;
    out += bof.write(out);
    out += index.write(out);
    out += dimensions.write(out);
    for (const RowBlock& block : blocks) {
        for (const RowRecord& row : block.rows) out += row.write(out);
        for (const CellEntry& cell : block.cells) out = writeCell(cell, block, out);
        out += block.dbCell.write(out);
    }
    out += window2.write(out);
    out += eof.write(out);
    return static_cast<uint64_t>(out - start);
}

}  // namespace xls
