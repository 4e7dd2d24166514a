#include "xls/stream_builder.h"

#include <algorithm>

namespace xls {
namespace {

// RK keeps an integer in 30 bits; anything outside is written as a NUMBER instead.
constexpr int32_t kMinRkInteger = -(1 << 29);
constexpr int32_t kMaxRkInteger = (1 << 29) - 1;

bool isRkInteger(const Cell& cell) {
    return cell.kind() == CellKind::Integer && cell.intValue() >= kMinRkInteger &&
           cell.intValue() <= kMaxRkInteger;
}

// Integer form (bit 1 set), not divided by 100 (bit 0 clear), the value in bits 2-31.
uint32_t rkValue(int32_t value) { return (static_cast<uint32_t>(value) << 2) | 2u; }

/// The SST index of the text last written in each column. Tables often repeat a text down
/// a column (the export does in two of its columns), and comparing with the text above
/// is much cheaper than a lookup in the whole table.
struct ColumnTexts {
    std::vector<const Cell*> cells;
    std::vector<uint32_t> indices;
};

uint32_t fileText(const Cell& cell, int32_t column, ColumnTexts& above,
                  SharedStringTable& sharedStrings) {
    SharedStringMemo& memo = cell.sharedStringMemo();
    uint32_t index;
    if (sharedStrings.addRemembered(memo, index)) return index;
    const auto c = static_cast<size_t>(column);
    const Cell* previous = above.cells[c];
    if (previous != nullptr && previous->textHash() == cell.textHash() &&
        SharedStringTable::sameText(previous->text(), cell.text())) {
        return sharedStrings.addTextAgain(above.indices[c], memo);
    }
    above.cells[c] = &cell;
    above.indices[c] = sharedStrings.addText(cell.text(), cell.textHash(), memo);
    return above.indices[c];
}

uint32_t sharedStringIndex(const Cell& cell, int32_t column, ColumnTexts& above,
                           SharedStringTable& sharedStrings,
                           SharedStringTable::StampedFiling& filing) {
    // The memo in the cell spares a read of the text's block, which lies elsewhere.
    if (filing.add(cell.memoStamp(), cell.memoIndex())) return cell.memoIndex();
    sharedStrings.putBack(filing);
    const uint32_t index = fileText(cell, column, above, sharedStrings);
    cell.stampMemo(index <= Cell::kMaxStampedIndex ? sharedStrings.stamp() : 0, index);
    filing = sharedStrings.takeStamped();
    return index;
}

// Appends the cell records of one row of `block` at `records`, which has room for one per
// cell, and returns their stream bytes; `records` moves past them.
uint64_t appendRowCells(const Worksheet& sheet, int32_t row, RowBlock& block, CellEntry*& records,
                        ColumnTexts& above, SharedStringTable& sharedStrings,
                        SharedStringTable::StampedFiling& filing) {
    const auto rowInBlock = static_cast<uint8_t>(static_cast<size_t>(row) % kRowsPerBlock);
    const int32_t columns = sheet.columnCount();
    const Cell* cells = sheet.rowCells(row);
    uint64_t bytes = 0;
    for (int32_t column = 0; column < columns;) {
        const Cell& cell = cells[column];
        const auto col = static_cast<uint8_t>(column);
        switch (cell.kind()) {
            case CellKind::Empty:
                *records++ = CellEntry{kBlank, rowInBlock, col, 0};
                bytes += kBlankStreamSize;
                ++column;
                break;
            case CellKind::Text:
                *records++ =
                    CellEntry{kLabelSst, rowInBlock, col,
                              sharedStringIndex(cell, column, above, sharedStrings, filing)};
                bytes += kLabelSstStreamSize;
                ++column;
                break;
            case CellKind::Integer: {
                if (!isRkInteger(cell)) {
                    *records++ =
                        CellEntry{kNumber, rowInBlock, col, static_cast<uint32_t>(cell.intValue())};
                    bytes += kNumberStreamSize;
                    ++column;
                    break;
                }
                int32_t end = column + 1;
                while (end < columns && isRkInteger(cells[end])) ++end;
                const auto count = static_cast<uint32_t>(end - column);
                if (count == 1) {
                    *records++ = CellEntry{kRk, rowInBlock, col, rkValue(cell.intValue())};
                    bytes += kRkStreamSize;
                } else {
                    const auto run = static_cast<uint32_t>(block.multipleRkValues.size());
                    block.multipleRkValues.push_back(count);
                    for (int32_t c = column; c < end; ++c) {
                        block.multipleRkValues.push_back(rkValue(cells[c].intValue()));
                    }
                    *records++ = CellEntry{kMultipleRk, rowInBlock, col, run};
                    bytes += multipleRkStreamSize(count);
                }
                column = end;
                break;
            }
        }
    }
    return bytes;
}

}  // namespace

void prepareRecords(const std::vector<std::unique_ptr<Worksheet>>& sheets,
                    SharedStringTable& sharedStrings, std::vector<SheetRecords>& records) {
    sharedStrings.beginFilling();
    records.resize(sheets.size());
    for (size_t s = 0; s < sheets.size(); ++s) {
        const Worksheet& sheet = *sheets[s];
        SheetRecords& sheetRecords = records[s];
        const int32_t rows = sheet.rowCount();
        const int32_t columns = sheet.columnCount();
        sheetRecords.index.rowLimit = static_cast<uint32_t>(rows);
        sheetRecords.dimensions.rowLimit = static_cast<uint32_t>(rows);
        sheetRecords.dimensions.columnLimit = static_cast<uint16_t>(columns);
        sheetRecords.window2.selected = s == 0;
        sheetRecords.blocks.resize((static_cast<size_t>(rows) + kRowsPerBlock - 1) / kRowsPerBlock);
        for (RowBlock& block : sheetRecords.blocks) block.clear();
        // At most one record per cell: room for that many (left unset, and so not touched
        // until written), cut to the records made once the sheet is walked.
        std::vector<CellEntry, LargeBlockAllocator<CellEntry>>& cellRecords = sheetRecords.cells;
        cellRecords.clear();
        cellRecords.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
        CellEntry* nextRecord = cellRecords.data();
        ColumnTexts above{std::vector<const Cell*>(static_cast<size_t>(columns)),
                          std::vector<uint32_t>(static_cast<size_t>(columns))};
        SharedStringTable::StampedFiling filing = sharedStrings.takeStamped();
        for (int32_t row = 0; row < rows; ++row) {
            RowBlock& block = sheetRecords.blocks[static_cast<size_t>(row) / kRowsPerBlock];
            if (block.rows.empty()) {
                const size_t blockRows =
                    std::min(kRowsPerBlock, static_cast<size_t>(rows) - static_cast<size_t>(row));
                // Sized once here; each row sets its own entry, and the offsets are set when
                // the blocks are placed.
                block.rowCellBytes.resize(blockRows);
                block.dbCell.offsets.resize(blockRows);
                block.firstCell = static_cast<size_t>(nextRecord - cellRecords.data());
            }
            block.rows.push_back(
                RowRecord(static_cast<uint16_t>(row), static_cast<uint16_t>(columns)));
            // A row holds at most 256 cell records of at most 18 bytes: 16 bits suffice.
            const uint64_t bytes =
                appendRowCells(sheet, row, block, nextRecord, above, sharedStrings, filing);
            block.rowCellBytes[static_cast<size_t>(row) % kRowsPerBlock] =
                static_cast<uint16_t>(bytes);
            block.cellBytes += bytes;
        }
        sharedStrings.putBack(filing);
        cellRecords.resize(static_cast<size_t>(nextRecord - cellRecords.data()));
        // The grid is dense, so the first cell record is always at (0, 0).
        sheetRecords.index.firstRow = 0;
        sheetRecords.dimensions.firstRow = 0;
        sheetRecords.dimensions.firstColumn = 0;
        sheetRecords.index.dbCellPositions.assign(sheetRecords.blocks.size(), 0);
    }
    sharedStrings.endFilling();
}

void placeSheets(GlobalRecords& globals, const std::vector<SheetRecords>& sheets) {
    uint64_t position = globals.streamSize();
    for (size_t i = 0; i < sheets.size(); ++i) {
        globals.sheets()[i].setPosition(static_cast<uint32_t>(position));
        position += sheets[i].streamSize();
    }
}

void placeRowBlocks(uint64_t globalsSize, std::vector<SheetRecords>& sheets) {
    uint64_t position = globalsSize;
    for (SheetRecords& sheet : sheets) {
        position +=
            sheet.bof.streamSize() + sheet.index.streamSize() + sheet.dimensions.streamSize();
        for (size_t k = 0; k < sheet.blocks.size(); ++k) {
            RowBlock& block = sheet.blocks[k];
            const uint64_t rowBytes = RowRecord::kStreamSize * block.rows.size();
            DbCellRecord& dbCell = block.dbCell;
            dbCell.offsets[0] = static_cast<uint16_t>(rowBytes - RowRecord::kStreamSize);
            // Offset j leads from the first cell record of row j - 1 to that of row j.
            for (size_t j = 1; j < block.rows.size(); ++j) {
                dbCell.offsets[j] = block.rowCellBytes[j - 1];
            }
            const uint64_t cellBytes = block.cellBytes;
            position += rowBytes + cellBytes;
            sheet.index.dbCellPositions[k] = static_cast<uint32_t>(position);
            dbCell.firstRowDistance = static_cast<uint32_t>(rowBytes + cellBytes);
            position += dbCell.streamSize();
        }
        position += sheet.window2.streamSize() + sheet.eof.streamSize();
    }
}

bool planStream(GlobalRecords& globals, const std::vector<std::unique_ptr<Worksheet>>& sheets,
                uint64_t maxSize, std::vector<SheetRecords>& records, uint64_t& size) {
    SharedStringTable& sharedStrings = globals.sharedStrings();
    prepareRecords(sheets, sharedStrings, records);
    const uint64_t globalsSize = globals.streamSize();
    uint64_t total = globalsSize;
    for (const SheetRecords& sheet : records) total += sheet.streamSize();
    if (total > std::min(maxSize, kMaxBiffStreamSize)) {
        sharedStrings.clear();
        return false;
    }
    placeSheets(globals, records);
    placeRowBlocks(globalsSize, records);
    size = total;
    return true;
}

void StreamWriter::writeTo(StreamSink& sink) {
    // Every byte of a chunk is written before it is handed on, so the buffer needs no clearing.
    if (chunk_.size() != kChunkSize) chunk_.resize(kChunkSize);
    ChunkedOutput output(chunk_.data(), chunk_.size(), &sink);
    globals_.write(output);
    for (const SheetRecords& sheet : records_) sheet.write(output);
    output.flush();
}

}  // namespace xls
