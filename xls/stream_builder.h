#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xls/global_records.h"
#include "xls/large_block.h"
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

/// The sizing pass: rebuilds `records`, one per sheet, and the SST from the Worksheets, sets
/// every stream offset and `size` to the bytes of the whole "Workbook" stream. False, with the
/// SST cleared, when the stream would be larger than `maxSize` or than BIFF's offsets can
/// address. The memory of earlier records is reused.
bool planStream(GlobalRecords& globals, const std::vector<std::unique_ptr<Worksheet>>& sheets,
                uint64_t maxSize, std::vector<SheetRecords>& records, uint64_t& size);

/// The buffer the chunks of a stream pass through.
using ChunkBuffer = std::vector<uint8_t, LargeBlockAllocator<uint8_t>>;

/// The writing pass over what `planStream` laid out: the globals substream, then one
/// worksheet substream per sheet, handed to the sink a chunk at a time. The chunks pass
/// through one buffer, so the whole stream is never held in memory.
class StreamWriter final : public StreamSource {
  public:
    /// Bytes per chunk: one huge page, far above the largest record piece. Each write to a
    /// file costs the filesystem a fixed amount besides the copy (a 7 MB stream saves
    /// measurably faster in 2 MiB writes than in 512 KiB ones, though these stay in a
    /// core's cache), and a first save faults the buffer in at once.
    static constexpr size_t kChunkSize = kLargeBlockAlignment;

    /// `chunk` is the buffer the chunks pass through, sized here and kept for the next save.
    StreamWriter(const GlobalRecords& globals, const std::vector<SheetRecords>& records,
                 ChunkBuffer& chunk)
        : globals_(globals), records_(records), chunk_(chunk) {}
    /// Returns once the sink has every byte.
    void writeTo(StreamSink& sink) override;

  private:
    const GlobalRecords& globals_;
    const std::vector<SheetRecords>& records_;
    ChunkBuffer& chunk_;
};

}  // namespace xls
