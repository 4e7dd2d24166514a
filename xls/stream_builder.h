#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xls/global_records.h"
#include "xls/sheet_records.h"
#include "xls/workbook.h"

namespace xls {

/// The largest stream BIFF can describe: BOUNDSHEET and INDEX hold 32-bit stream offsets.
constexpr uint64_t kMaxBiffStreamSize = 0xFFFFFFFFu;

/// Rebuilds `records`, one per sheet, from the Worksheets and refills the SST with the texts
/// in the order the cells are walked: sheet by sheet, row by row, column by column. The
/// memory of earlier records is reused.
void prepareRecords(const std::vector<std::unique_ptr<Worksheet>>& sheets,
                    SharedStringTable& sharedStrings, std::vector<SheetRecords>& records);
/// Sets each BOUNDSHEET's position to the stream offset of its sheet's BOF.
void placeSheets(GlobalRecords& globals, const std::vector<SheetRecords>& sheets);
/// Sets every INDEX entry to the stream offset of its DBCELL and fills each DBCELL.
void placeRowBlocks(uint64_t globalsSize, std::vector<SheetRecords>& sheets);

/// Builds the complete "Workbook" stream into `stream`: the globals substream, then one
/// worksheet substream per sheet, whose records are rebuilt in `records`. Returns false,
/// leaving `stream` empty, when the stream would be larger than `maxSize` or than BIFF's
/// offsets can address; that is known before the stream is allocated. The SST is cleared
/// again before returning. `records` and `stream` keep their memory for the next build.
bool buildStream(GlobalRecords& globals, const std::vector<std::unique_ptr<Worksheet>>& sheets,
                 uint64_t maxSize, std::vector<SheetRecords>& records, StreamBytes& stream);

}  // namespace xls
