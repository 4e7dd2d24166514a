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
    writeData(putHeader(out, type(), kStreamSize - kRecordHeaderSize));
    return out + kStreamSize;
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
    endCell = 0;
    multipleRkValues.clear();
    rowCellBytes.clear();
    cellBytes = 0;
    dbCell.offsets.clear();
}

uint8_t* writeCell(const CellEntry& cell, const RowBlock& block, uint8_t* out) {
    const auto row = static_cast<uint16_t>(block.firstRow() + cell.rowInBlock);
    if (cell.type == kMultipleRk) {
        const uint32_t* run = block.multipleRkValues.data() + cell.value;
        const uint32_t count = *run++;
        out = putHeader(out, kMultipleRk,
                        static_cast<uint16_t>(multipleRkStreamSize(count) - kRecordHeaderSize));
        out = putU16(out, row);
        out = putU16(out, cell.column);
        for (uint32_t i = 0; i < count; ++i) {
            out = putU16(out, 0);  // XF 0
            out = putU32(out, run[i]);
        }
        return putU16(out, static_cast<uint16_t>(cell.column + count - 1));
    }
    switch (cell.type) {
        case kBlank:
            out = putHeader(out, kBlank, kBlankStreamSize - kRecordHeaderSize);
            out = putU16(out, row);
            out = putU16(out, cell.column);
            return putU16(out, 0);
        case kNumber: {
            out = putHeader(out, kNumber, kNumberStreamSize - kRecordHeaderSize);
            out = putU16(out, row);
            out = putU16(out, cell.column);
            out = putU16(out, 0);
            const double number = static_cast<int32_t>(cell.value);
            const uint64_t bits = std::bit_cast<uint64_t>(number);
            out = putU32(out, static_cast<uint32_t>(bits));
            return putU32(out, static_cast<uint32_t>(bits >> 32));
        }
        default:  // RK value or SST index, the same size
            static_assert(kRkStreamSize == kLabelSstStreamSize);
            out = putHeader(out, cell.type, kRkStreamSize - kRecordHeaderSize);
            out = putU16(out, row);
            out = putU16(out, cell.column);
            out = putU16(out, 0);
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

void SheetRecords::write(ChunkedOutput& output) const {
    putRecord(bof, output);
    putRecord(index, output);
    putRecord(dimensions, output);
    for (const RowBlock& block : blocks) {
        uint8_t* out = output.room(RowRecord::kStreamSize * block.rows.size());
        for (const RowRecord& row : block.rows) out = row.writeRow(out);
        output.advance(out);
        // The cell records go a row at a time: a row's bytes are known and far below a block's.
        size_t cell = block.firstCell;
        for (size_t row = 0; row < block.rows.size(); ++row) {
            out = output.room(block.rowCellBytes[row]);
            do {
                out = writeCell(cells[cell], block, out);
            } while (++cell < block.endCell && cells[cell].rowInBlock == row);
            output.advance(out);
        }
        putRecord(block.dbCell, output);
    }
    putRecord(window2, output);
    putRecord(eof, output);
}

}  // namespace xls
