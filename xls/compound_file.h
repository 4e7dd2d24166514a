#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "xls/stream_output.h"

namespace xls {

/// Where the parts of a compound file with one stream lie, as sector numbers: 512-byte
/// sectors counted from the end of the header. The parts follow each other in the order of
/// the fields; only one of the mini stream and the stream sectors is used.
struct CompoundLayout {
    uint64_t streamSize = 0;
    /// A stream below the 4096-byte cutoff lives in 64-byte mini sectors of the mini stream.
    bool inMiniStream = false;
    uint32_t fatSectors = 0;
    uint32_t difatSectors = 0;  // only once the FAT needs more than the header's 109 entries
    uint32_t miniFatSectors = 0;
    uint32_t directorySectors = 1;
    uint32_t dataSectors = 0;  // the mini stream's or the stream's
    uint32_t miniSectors = 0;

    uint32_t firstDifatSector() const { return fatSectors; }
    uint32_t firstMiniFatSector() const { return firstDifatSector() + difatSectors; }
    uint32_t directorySector() const { return firstMiniFatSector() + miniFatSectors; }
    uint32_t firstDataSector() const { return directorySector() + directorySectors; }
    uint32_t sectorCount() const { return firstDataSector() + dataSectors; }
    /// The size of the whole file: the header and every sector.
    uint64_t fileSize() const { return 512 * (1 + uint64_t{sectorCount()}); }
};

/// The largest stream a version 3 compound file may hold; its sector numbers then stay far
/// below the highest regular sector number.
constexpr uint64_t kMaxCompoundStreamSize = 0x80000000u;

/// Lays out a compound file holding one stream of `streamSize` bytes. False when the stream
/// is larger than `kMaxCompoundStreamSize`.
bool planCompoundFile(uint64_t streamSize, CompoundLayout& layout);

/// Everything of the file before the stream data: header, FAT, DIFAT, mini FAT and the
/// directory with the root entry and the one stream entry named `streamName` (at most 31
/// units). The data follows, padded with zeros to whole sectors.
std::vector<uint8_t> compoundFileHead(const CompoundLayout& layout, std::u16string_view streamName);

/// Writes the whole compound file to `file`: everything before the stream data, which only
/// needs the layout, then the bytes `stream` produces, then the padding. False when a write
/// fails or `stream` produces other than `layout.streamSize` bytes.
bool writeCompoundFile(std::FILE* file, const CompoundLayout& layout,
                       std::u16string_view streamName, StreamSource& stream);

}  // namespace xls
