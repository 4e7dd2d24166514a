/*
 * Writes a single named stream as a compound file made of 512-byte sectors. Planning counts the
 * sectors of each part from the stream's size alone, so the head (header, FAT, DIFAT, mini FAT and
 * directory) can be built and written before the first byte of the stream. The source then pushes
 * its bytes through a sink that holds it to the planned size, and zeros fill up the last sector.
 * The head and the writer need a layout from a successful plan, and the source must deliver
 * exactly the size that was planned.
 */
#include "xls/compound_file.h"

#include <algorithm>

#include "xls/record.h"

namespace xls {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint64_t kMiniStreamCutoff = 4096;
constexpr uint32_t kEntriesPerSector = kSectorSize / 4;
// The header's fields take 76 bytes, and 109 entries of 4 bytes fill the rest of its 512.
constexpr uint32_t kHeaderDifatEntries = 109;
// The last entry of a DIFAT sector points at the next one.
constexpr uint32_t kDifatEntriesPerSector = kEntriesPerSector - 1;
constexpr uint32_t kDirectoryEntrySize = 128;

constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

uint32_t divideRoundingUp(uint64_t value, uint64_t divisor) {
    return static_cast<uint32_t>((value + divisor - 1) / divisor);
}

// Links consecutive sectors: first 5 and count 3 store 6, 7 and the end mark in entries 5 to 7. A
// count of 0 changes nothing.
void putChain(std::vector<uint32_t>& table, uint32_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

uint8_t* putU32s(uint8_t* out, const std::vector<uint32_t>& values, size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) out = putU32(out, values[i]);
    return out;
}

enum EntryType : uint8_t { kStreamEntry = 2, kRootEntry = 5 };

// Steps over the fields that are zero instead of writing them, so the target must already be
// zeroed. The name may have at most 31 units: its field holds 32 with the terminating zero, and a
// longer name would make the skip below go wrong.
void putDirectoryEntry(uint8_t* out, std::u16string_view name, EntryType type, uint32_t child,
                       uint32_t startSector, uint64_t size) {
    for (const char16_t unit : name) out = putU16(out, unit);
    out += 2 * (32 - name.size());  // the rest of the name field, its terminating zero included
    // In bytes, with the terminating zero: the ten units of "Root Entry" give 22.
    out = putU16(out, static_cast<uint16_t>(2 * (name.size() + 1)));
    out = putU8(out, type);
    out = putU8(out, 1);           // black: the tree has a single node per level
    out = putU32(out, kNoStream);  // left sibling
    out = putU32(out, kNoStream);  // right sibling
    out = putU32(out, child);
    out += 16 + 4 + 8 + 8;  // class id, state bits, creation and modification time: all zero
    out = putU32(out, startSector);
    putU32(putU32(out, static_cast<uint32_t>(size)), static_cast<uint32_t>(size >> 32));
}

void putUnusedDirectoryEntry(uint8_t* out) {
    // Offset 68 lies behind the name (64), its length (2), the type and the colour. The type stays
    // zero, which marks the entry as unused.
    putU32(putU32(putU32(out + 68, kNoStream), kNoStream), kNoStream);
}

}  // namespace

bool planCompoundFile(uint64_t streamSize, CompoundLayout& layout) {
    // On refusal the caller's layout is left as it was.
    if (streamSize > kMaxCompoundStreamSize) return false;
    layout = CompoundLayout{};
    layout.streamSize = streamSize;
    layout.inMiniStream = streamSize < kMiniStreamCutoff;
    if (layout.inMiniStream) {
        // A stream of 100 bytes takes two mini sectors, one mini FAT sector and one data sector.
        // An empty stream takes none of the three.
        layout.miniSectors = divideRoundingUp(streamSize, kMiniSectorSize);
        layout.miniFatSectors = divideRoundingUp(layout.miniSectors, kEntriesPerSector);
        layout.dataSectors =
            divideRoundingUp(uint64_t{layout.miniSectors} * kMiniSectorSize, kSectorSize);
    } else {
        layout.dataSectors = divideRoundingUp(streamSize, kSectorSize);
    }
    // The FAT covers every sector, its own and the DIFAT's too: grow both until they do.
    layout.fatSectors = 1;
    // The DIFAT is worked out anew in each round because its sectors count towards those the FAT
    // must cover. Up to 109 FAT sectors need no DIFAT sector, 110 to 236 need one, and 237 need
    // two. The loop ends since an added FAT sector covers 128 entries but takes up only a few
    // itself.
    for (;;) {
        layout.difatSectors =
            layout.fatSectors <= kHeaderDifatEntries
                ? 0
                : divideRoundingUp(layout.fatSectors - kHeaderDifatEntries, kDifatEntriesPerSector);
        const uint32_t needed = divideRoundingUp(layout.sectorCount(), kEntriesPerSector);
        if (needed <= layout.fatSectors) return true;
        layout.fatSectors = needed;
    }
}

std::vector<uint8_t> compoundFileHead(const CompoundLayout& layout,
                                      std::u16string_view streamName) {
    // The header comes before sector 0, so sector n starts at byte 512 * (n + 1).
    std::vector<uint8_t> head(kSectorSize * (1 + uint64_t{layout.firstDataSector()}), 0);
    const uint32_t firstData = layout.firstDataSector();
    const bool hasData = layout.dataSectors > 0;

    std::vector<uint32_t> fat(uint64_t{layout.fatSectors} * kEntriesPerSector, kFreeSector);
    std::fill_n(fat.begin(), layout.fatSectors, kFatSector);
    std::fill_n(fat.begin() + layout.firstDifatSector(), layout.difatSectors, kDifatSector);
    putChain(fat, layout.firstMiniFatSector(), layout.miniFatSectors);
    putChain(fat, layout.directorySector(), layout.directorySectors);
    putChain(fat, firstData, layout.dataSectors);

    // The FAT sectors are 0 .. fatSectors - 1: the header lists the first 109, the DIFAT
    // sectors the rest.
    std::vector<uint32_t> fatSectorNumbers(
        kHeaderDifatEntries + uint64_t{layout.difatSectors} * kDifatEntriesPerSector, kFreeSector);
    // Slots past the last FAT sector keep the free mark, which fills up the header's list and the
    // last DIFAT sector.
    for (uint32_t i = 0; i < layout.fatSectors; ++i) fatSectorNumbers[i] = i;

    uint8_t* out = head.data();
    static constexpr uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(kSignature), std::end(kSignature), out);
    out += 8 + 16;              // signature, class id
    out = putU16(out, 0x003E);  // minor version
    out = putU16(out, 0x0003);  // major version 3: 512-byte sectors
    out = putU16(out, 0xFFFE);  // little-endian
    out = putU16(out, 9);       // sector size 2^9
    out = putU16(out, 6);       // mini sector size 2^6
    out += 6;                   // reserved
    out = putU32(out, 0);       // directory sector count: always 0 in version 3
    out = putU32(out, layout.fatSectors);
    out = putU32(out, layout.directorySector());
    out = putU32(out, 0);  // transactions are not used
    out = putU32(out, static_cast<uint32_t>(kMiniStreamCutoff));
    out = putU32(out, layout.miniFatSectors > 0 ? layout.firstMiniFatSector() : kEndOfChain);
    out = putU32(out, layout.miniFatSectors);
    out = putU32(out, layout.difatSectors > 0 ? layout.firstDifatSector() : kEndOfChain);
    out = putU32(out, layout.difatSectors);
    putU32s(out, fatSectorNumbers, 0, kHeaderDifatEntries);

    // From here on out moves forward without gaps, so the order of writing must match the sector
    // numbers in the layout: FAT, DIFAT, mini FAT, directory.
    out = head.data() + kSectorSize;
    out = putU32s(out, fat, 0, fat.size());
    for (uint32_t i = 0; i < layout.difatSectors; ++i) {
        // The second DIFAT sector, for example, starts with list entry 109 + 127 = 236.
        out = putU32s(out, fatSectorNumbers, kHeaderDifatEntries + i * kDifatEntriesPerSector,
                      kDifatEntriesPerSector);
        const bool last = i + 1 == layout.difatSectors;
        out = putU32(out, last ? kEndOfChain : layout.firstDifatSector() + i + 1);
    }
    if (layout.miniFatSectors > 0) {
        std::vector<uint32_t> miniFat(uint64_t{layout.miniFatSectors} * kEntriesPerSector,
                                      kFreeSector);
        putChain(miniFat, 0, layout.miniSectors);
        out = putU32s(out, miniFat, 0, miniFat.size());
    }

    // Root entry, then the stream as its only child; the other two entries are unused.
    const uint32_t streamStart = !hasData ? kEndOfChain : layout.inMiniStream ? 0 : firstData;
    // The root entry locates the mini stream among the normal sectors, whereas the start of a
    // small stream counts mini sectors within it and is therefore 0.
    const uint32_t miniStreamStart = layout.inMiniStream && hasData ? firstData : kEndOfChain;
    // Whole mini sectors count here: 100 bytes of stream give 128, while the stream's own entry
    // keeps 100.
    const uint64_t miniStreamSize = uint64_t{layout.miniSectors} * kMiniSectorSize;
    putDirectoryEntry(out, u"Root Entry", kRootEntry, 1, miniStreamStart, miniStreamSize);
    putDirectoryEntry(out + kDirectoryEntrySize, streamName, kStreamEntry, kNoStream, streamStart,
                      layout.streamSize);
    putUnusedDirectoryEntry(out + 2 * kDirectoryEntrySize);
    putUnusedDirectoryEntry(out + 3 * kDirectoryEntrySize);
    return head;
}

namespace {

/// Passes the stream's bytes on to the file, refusing any beyond the announced size.
class FileSink final : public StreamSink {
  public:
    FileSink(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
    void write(const uint8_t* bytes, size_t count) override {
        // written_ never exceeds size_, so the subtraction cannot wrap. A chunk that is too large
        // is refused as a whole, and after one failure all later chunks are ignored.
        if (failed_ || count > size_ - written_) {
            failed_ = true;
            return;
        }
        written_ += count;
        failed_ = std::fwrite(bytes, 1, count, file_) != count;
    }
    // A source that delivered too little is caught here, as write sees only an excess.
    bool complete() const { return !failed_ && written_ == size_; }

  private:
    std::FILE* file_;
    uint64_t size_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace

// Expects a file on which no other operation has been done yet, since setvbuf must come first.
// When it returns false, part of the output may already be in the file.
bool writeCompoundFile(std::FILE* file, const CompoundLayout& layout,
                       std::u16string_view streamName, StreamSource& stream) {
    // The chunks are large: the stream's own buffer would only split them into more
    // system calls.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::vector<uint8_t> head = compoundFileHead(layout, streamName);
    if (std::fwrite(head.data(), 1, head.size(), file) != head.size()) return false;
    FileSink sink(file, layout.streamSize);
    stream.writeTo(sink);
    if (!sink.complete()) return false;
    static constexpr uint8_t kZeros[kSectorSize] = {};
    // A stream of 5000 bytes has ten data sectors, so 120 zeros follow. The gap is always shorter
    // than a sector, which kZeros can supply, and it is 0 for an empty stream.
    const auto padding =
        static_cast<size_t>(kSectorSize * uint64_t{layout.dataSectors} - layout.streamSize);
    return std::fwrite(kZeros, 1, padding, file) == padding;
}

}  // namespace xls
