#include "xls/stream_builder.h"

#include <algorithm>

namespace xls {
namespace {

constexpr int32_t kRowsPerBlock = 32;

// RK keeps an integer in 30 bits; anything outside is written as a NUMBER instead.
constexpr int32_t kMinRkInteger = -(1 << 29);
constexpr int32_t kMaxRkInteger = (1 << 29) - 1;

bool isRkInteger(const Cell& cell) {
    return cell.kind() == CellKind::Integer && cell.intValue() >= kMinRkInteger &&
           cell.intValue() <= kMaxRkInteger;
}

// Integer form (bit 1 set), not divided by 100 (bit 0 clear), the value in bits 2-31.
uint32_t rkValue(int32_t value) { return (static_cast<uint32_t>(value) << 2) | 2u; }

void appendRowCells(const Worksheet& sheet, int32_t row, RowBlock& block,
                    SharedStringTable& sharedStrings) {
    const auto rw = static_cast<uint16_t>(row);
    const int32_t columns = sheet.columnCount();
    for (int32_t column = 0; column < columns;) {
        const Cell& cell = *sheet.cellAt(row, column);
        const auto col = static_cast<uint16_t>(column);
        switch (cell.kind()) {
            case CellKind::Empty:
                block.cells.push_back({kBlank, rw, col, col, 0});
                ++column;
                break;
            case CellKind::Text:
                block.cells.push_back(
                    {kLabelSst, rw, col, col, sharedStrings.addText(cell.text())});
                ++column;
                break;
            case CellKind::Integer: {
                if (!isRkInteger(cell)) {
                    block.cells.push_back(
                        {kNumber, rw, col, col, static_cast<uint32_t>(cell.intValue())});
                    ++column;
                    break;
                }
                int32_t end = column + 1;
                while (end < columns && isRkInteger(*sheet.cellAt(row, end))) ++end;
                if (end - column == 1) {
                    block.cells.push_back({kRk, rw, col, col, rkValue(cell.intValue())});
                } else {
                    const auto first = static_cast<uint32_t>(block.multipleRkValues.size());
                    for (int32_t c = column; c < end; ++c) {
                        block.multipleRkValues.push_back(rkValue(sheet.cellAt(row, c)->intValue()));
                    }
                    block.cells.push_back(
                        {kMultipleRk, rw, col, static_cast<uint16_t>(end - 1), first});
                }
                column = end;
                break;
            }
        }
    }
}

}  // namespace

std::vector<SheetRecords> prepareRecords(const std::vector<std::unique_ptr<Worksheet>>& sheets,
                                         SharedStringTable& sharedStrings) {
    sharedStrings.clear();
    std::vector<SheetRecords> records;
    records.reserve(sheets.size());
    for (const std::unique_ptr<Worksheet>& sheet : sheets) {
        SheetRecords& sheetRecords = records.emplace_back(records.empty());
        const int32_t rows = sheet->rowCount();
        const int32_t columns = sheet->columnCount();
        sheetRecords.index.rowLimit = static_cast<uint32_t>(rows);
        sheetRecords.dimensions.rowLimit = static_cast<uint32_t>(rows);
        sheetRecords.dimensions.columnLimit = static_cast<uint16_t>(columns);
        sheetRecords.blocks.resize((rows + kRowsPerBlock - 1) / kRowsPerBlock);
        for (int32_t row = 0; row < rows; ++row) {
            RowBlock& block = sheetRecords.blocks[row / kRowsPerBlock];
            if (block.rows.empty()) {
                // At most one record per cell, so the block's lists never reallocate.
                const auto blockRows = static_cast<size_t>(std::min(kRowsPerBlock, rows - row));
                block.rows.reserve(blockRows);
                block.dbCell.offsets.reserve(blockRows);
                block.cells.reserve(blockRows * static_cast<size_t>(columns));
            }
            block.rows.emplace_back(static_cast<uint16_t>(row), static_cast<uint16_t>(columns));
            block.dbCell.offsets.push_back(0);
            appendRowCells(*sheet, row, block, sharedStrings);
        }
        // The grid is dense, so the first cell record is always at (0, 0).
        sheetRecords.index.firstRow = 0;
        sheetRecords.dimensions.firstRow = 0;
        sheetRecords.dimensions.firstColumn = 0;
        sheetRecords.index.dbCellPositions.assign(sheetRecords.blocks.size(), 0);
    }
    return records;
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
            // Offset j is the cell bytes of row j - 1; the walk over the cells goes on
            // where the one for the row before stopped.
            const uint32_t firstRow = block.rows.front().row();
            size_t next = 0;
            uint64_t cellBytes = 0;
            for (size_t j = 1; j <= block.rows.size(); ++j) {
                uint64_t rowCellBytes = 0;
                while (next < block.cells.size() && block.cells[next].row < firstRow + j) {
                    rowCellBytes += cellStreamSize(block.cells[next++]);
                }
                cellBytes += rowCellBytes;
                if (j < block.rows.size()) dbCell.offsets[j] = static_cast<uint16_t>(rowCellBytes);
            }
            position += rowBytes + cellBytes;
            sheet.index.dbCellPositions[k] = static_cast<uint32_t>(position);
            dbCell.firstRowDistance = static_cast<uint32_t>(rowBytes + cellBytes);
            position += dbCell.streamSize();
        }
        position += sheet.window2.streamSize() + sheet.eof.streamSize();
    }
}

bool buildStream(GlobalRecords& globals, const std::vector<std::unique_ptr<Worksheet>>& sheets,
                 uint64_t maxSize, std::vector<uint8_t>& stream) {
    stream.clear();
    SharedStringTable& sharedStrings = globals.sharedStrings();
    std::vector<SheetRecords> sheetRecords = prepareRecords(sheets, sharedStrings);
    const uint64_t globalsSize = globals.streamSize();
    uint64_t total = globalsSize;
    for (const SheetRecords& sheet : sheetRecords) total += sheet.streamSize();
    if (total > std::min(maxSize, kMaxBiffStreamSize)) {
        sharedStrings.clear();
        return false;
    }
    placeSheets(globals, sheetRecords);
    placeRowBlocks(globalsSize, sheetRecords);

    stream.resize(total);
    uint8_t* out = stream.data();
    out += globals.write(out);
    for (const SheetRecords& sheet : sheetRecords) out += sheet.write(out);
    sharedStrings.clear();
    return true;
}

}  // namespace xls
