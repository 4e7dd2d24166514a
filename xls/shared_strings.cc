#include "xls/shared_strings.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace xls {
namespace {

constexpr uint8_t kWideCharacters = 0x01;
constexpr uint16_t kContinueType = 0x003C;
constexpr uint64_t kStringHeaderSize = 3;  // character count and option flags
// A string cut across pieces repeats its option flags at the start of each new piece.
constexpr uint64_t kCharacterBytesPerContinuation = kMaxRecordData - 2;
// Fewer bytes left than this and a string starts a new piece, so its header is never cut.
constexpr uint64_t kMinRoomForStart = 12;

}  // namespace

uint32_t SharedStringTable::hashOf(std::u16string_view text) {
    uint64_t hash = 14695981039346656037u;  // 64-bit FNV-1a over the code units
    for (const char16_t unit : text) hash = (hash ^ unit) * 1099511628211u;
    return static_cast<uint32_t>(hash ^ hash >> 32);
}

namespace {

uint64_t newIdentity() {
    static std::atomic<uint64_t> lastIdentity{0};
    return ++lastIdentity;
}

uint32_t newStamp() {
    static std::atomic<uint32_t> lastStamp{0};
    uint32_t last = lastStamp.load(std::memory_order_relaxed);
    do {
        // Never one twice: once all are used up, tables go without.
        if (last == UINT32_MAX) return 0;
    } while (!lastStamp.compare_exchange_weak(last, last + 1, std::memory_order_relaxed));
    return last + 1;
}

}  // namespace

SharedStringTable::SharedStringTable()
    : Record(0x00FC), identity_(newIdentity()), stamp_(newStamp()) {}

SharedStringTable::SharedStringTable(const SharedStringTable& other) : Record(other) {
    *this = other;
}

SharedStringTable& SharedStringTable::operator=(const SharedStringTable& other) {
    if (this == &other) return *this;
    Record::operator=(other);
    identity_ = newIdentity();
    stamp_ = newStamp();
    generation_ = other.generation_;
    totalCount_ = other.totalCount_;
    count_ = other.count_;
    following_ = other.following_;
    characters_ = other.characters_;
    strings_ = other.strings_;
    births_ = other.births_;
    filed_ = other.filed_;
    slots_ = other.slots_;
    staleSlots_ = other.staleSlots_;
    placementStale_ = other.placementStale_;
    boundaries_ = other.boundaries_;
    placed_ = other.placed_;
    pieceEnd_ = other.pieceEnd_;
    return *this;
}

void SharedStringTable::clear() {
    // The memory is kept for the next save, which will probably need as much.
    beginFilling();
    truncate(0);
}

void SharedStringTable::beginFilling() {
    totalCount_ = 0;
    count_ = 0;
    following_ = true;
}

void SharedStringTable::endFilling() {
    if ((following_ && count_ < strings_.size()) || placementStale_) truncate(count_);
}

void SharedStringTable::newGeneration() {
    stamp_ = newStamp();
    if (++generation_ == 0) {
        // After 2^32 generations a memo's could come round again: under a new identity,
        // no memo written so far names this table.
        identity_ = newIdentity();
        std::fill(births_.begin(), births_.end(), 0);
    }
}

void SharedStringTable::stopFollowing() {
    following_ = false;
    if (count_ < strings_.size() || placementStale_) truncate(count_);
    newGeneration();
}

void SharedStringTable::truncate(uint32_t count) {
    if (filed_ > count) {
        std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
        filed_ = 0;
        staleSlots_ = 0;
    }
    strings_.resize(count);
    births_.resize(count);
    count_ = count;
    boundaries_.clear();
    placed_ = 8;
    pieceEnd_ = kMaxRecordData;
    placementStale_ = false;
    // A replaced string's characters lie after all others, and its old ones stay where
    // they were until so many have gathered that the characters are packed again.
    uint64_t end = 0;
    uint64_t used = 0;
    for (const Placement& string : strings_) {
        place(2 * uint64_t{string.length});
        end = std::max<uint64_t>(end, uint64_t{string.offset} + string.length);
        used += string.length;
    }
    if (end <= 2 * used + 4096) {
        characters_.resize(end);
        return;
    }
    decltype(characters_) packed;
    packed.reserve(used);
    for (Placement& string : strings_) {
        const std::u16string_view text =
            std::u16string_view(characters_).substr(string.offset, string.length);
        string.offset = static_cast<uint32_t>(packed.size());
        packed.append(text);
    }
    characters_.swap(packed);
}

bool SharedStringTable::find(std::u16string_view text, uint32_t hash, uint32_t& index,
                             size_t& slot) {
    fileStrings();
    if (4 * (strings_.size() + staleSlots_ + 1) > 3 * slots_.size()) growSlots();
    const size_t mask = slots_.size() - 1;
    for (slot = hash & mask; slots_[slot].indexPlusOne != 0; slot = (slot + 1) & mask) {
        index = slots_[slot].indexPlusOne - 1;
        if (slots_[slot].hash == hash && sameText(stringAt(index), text)) return true;
    }
    return false;
}

uint32_t SharedStringTable::addNew(std::u16string_view text, uint32_t hash,
                                   SharedStringMemo& memo) {
    ++totalCount_;
    uint32_t index = 0;
    size_t slot = 0;
    if (find(text, hash, index, slot)) {
        if (following_ && index >= count_) {
            // A string of the last filling that this one has not reached yet: from here on
            // the texts take other places than their memos say.
            stopFollowing();
            if (!find(text, hash, index, slot)) index = append(text, hash, slot);
        }
    } else if (following_ && count_ < strings_.size()) {
        // A new text where the last filling had a string of its own, as a changed cell
        // brings: it takes that place, and the texts after it still come as their memos say.
        index = replaceNext(text, hash, slot);
    } else {
        if (following_) stopFollowing();
        index = append(text, hash, slot);
    }
    remember(memo, index);
    return index;
}

uint32_t SharedStringTable::replaceNext(std::u16string_view text, uint32_t hash, size_t slot) {
    const uint32_t index = count_;
    // No memo of the string that was here may name the new one.
    newGeneration();
    reserveCharacters(text.size());
    strings_[index] = {static_cast<uint32_t>(characters_.size()),
                       static_cast<uint32_t>(text.size()), hash};
    births_[index] = generation_;
    characters_.append(text);
    // The slot of the string that was here stays, naming `index` under another hash.
    slots_[slot] = {hash, index + 1};
    ++staleSlots_;
    placementStale_ = true;
    count_ = index + 1;
    return index;
}

void SharedStringTable::reserveCharacters(size_t count) {
    if (characters_.size() + count > characters_.capacity()) {
        characters_.reserve(
            grownCapacity(characters_.capacity(), characters_.size() + count, sizeof(char16_t)));
    }
}

uint32_t SharedStringTable::append(std::u16string_view text, uint32_t hash, size_t slot) {
    const uint32_t index = uniqueCount();
    if (strings_.size() == strings_.capacity()) {
        strings_.reserve(
            grownCapacity(strings_.capacity(), strings_.size() + 1, sizeof(Placement)));
    }
    reserveCharacters(text.size());
    if (births_.size() == births_.capacity()) {
        births_.reserve(grownCapacity(births_.capacity(), births_.size() + 1, sizeof(uint32_t)));
    }
    strings_.push_back(
        {static_cast<uint32_t>(characters_.size()), static_cast<uint32_t>(text.size()), hash});
    births_.push_back(generation_);
    characters_.append(text);
    count_ = index + 1;
    place(2 * static_cast<uint64_t>(text.size()));
    slots_[slot] = {hash, index + 1};
    filed_ = index + 1;
    return index;
}

void SharedStringTable::fileStrings() {
    if (filed_ == strings_.size()) return;
    while (4 * (strings_.size() + staleSlots_) > 3 * slots_.size()) growSlots();
    const size_t mask = slots_.size() - 1;
    for (; filed_ < strings_.size(); ++filed_) {
        size_t slot = strings_[filed_].hash & mask;
        while (slots_[slot].indexPlusOne != 0) slot = (slot + 1) & mask;
        slots_[slot] = {strings_[filed_].hash, filed_ + 1};
    }
}

void SharedStringTable::growSlots() {
    // Always a power of two: the large block holds one.
    static_assert((kLargeBlockSize & (kLargeBlockSize - 1)) == 0 &&
                  kLargeBlockSize % sizeof(Slot) == 0);
    decltype(slots_) slots(grownCapacity(std::max<size_t>(32, slots_.size()), 0, sizeof(Slot)),
                           Slot{0, 0});
    const size_t mask = slots.size() - 1;
    for (const Slot& used : slots_) {
        // A slot left by a replaced string names its index under the old hash.
        if (used.indexPlusOne == 0 || used.indexPlusOne > strings_.size() ||
            strings_[used.indexPlusOne - 1].hash != used.hash) {
            continue;
        }
        size_t slot = used.hash & mask;
        while (slots[slot].indexPlusOne != 0) slot = (slot + 1) & mask;
        slots[slot] = used;
    }
    slots_.swap(slots);
    staleSlots_ = 0;
}

void SharedStringTable::place(uint64_t characterBytes) {
    const uint64_t needed = kStringHeaderSize + characterBytes;
    if (placed_ + needed <= pieceEnd_) {
        placed_ += needed;
        return;
    }
    if (pieceEnd_ - placed_ < kMinRoomForStart) {
        boundaries_.push_back(placed_);
        pieceEnd_ = placed_ + kMaxRecordData;
        if (placed_ + needed <= pieceEnd_) {
            placed_ += needed;
            return;
        }
    }
    // Cut the string. The part before the cut holds its header and whole characters, so
    // the room used must be odd.
    if ((pieceEnd_ - placed_) % 2 == 0) --pieceEnd_;
    uint64_t pieceStart = pieceEnd_;
    uint64_t remaining = placed_ + needed - pieceEnd_;
    boundaries_.push_back(pieceStart);
    // Every piece but the string's last is full: its option byte and 8222 character bytes.
    // The last one is not followed by a cut of its own, so no CONTINUE is ever empty.
    while (remaining > kCharacterBytesPerContinuation) {
        pieceStart += 1 + kCharacterBytesPerContinuation;
        remaining -= kCharacterBytesPerContinuation;
        boundaries_.push_back(pieceStart);
    }
    placed_ = pieceStart + 1 + remaining;
    pieceEnd_ = pieceStart + kMaxRecordData;
}

namespace {

/// Writes the record pieces, starting a CONTINUE at each boundary.
class PieceWriter {
  public:
    PieceWriter(ChunkedOutput& output, const std::vector<uint64_t>& boundaries, uint64_t dataSize)
        : output_(output), boundaries_(boundaries), dataSize_(dataSize) {}

    void startFirst(uint16_t type) { startPiece(type, 0); }
    /// True when the data written so far ends exactly at the next boundary.
    bool atBoundary() const { return next_ < boundaries_.size() && offset_ == boundaries_[next_]; }
    void startContinue() { startPiece(kContinueType, boundaries_[next_++]); }
    /// Bytes that still fit in the current piece.
    uint64_t room() const { return pieceEnd() - offset_; }

    /// A whole string with its header, which `room()` must have room for.
    void putString(std::u16string_view text) {
        const uint64_t bytes = kStringHeaderSize + 2 * text.size();
        uint8_t* out = xls::putU8(
            xls::putU16(output_.room(bytes), static_cast<uint16_t>(text.size())), kWideCharacters);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, text.data(), 2 * text.size());
            out += 2 * text.size();
        } else {
            for (const char16_t unit : text) out = xls::putU16(out, unit);
        }
        advance(out, bytes);
    }
    void putU8(uint8_t value) { advance(xls::putU8(output_.room(1), value), 1); }
    void putU16(uint16_t value) { advance(xls::putU16(output_.room(2), value), 2); }
    void putU32(uint32_t value) { advance(xls::putU32(output_.room(4), value), 4); }
    /// At most one piece of characters: `room()` bounds `count`.
    void putCharacters(const char16_t* characters, size_t count) {
        uint8_t* out = output_.room(2 * count);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, characters, 2 * count);
            advance(out + 2 * count, 2 * count);
        } else {
            for (size_t i = 0; i < count; ++i) out = xls::putU16(out, characters[i]);
            advance(out, 2 * count);
        }
    }

  private:
    uint64_t pieceEnd() const {
        return next_ < boundaries_.size() ? boundaries_[next_] : dataSize_;
    }
    void startPiece(uint16_t type, uint64_t pieceStart) {
        const uint64_t length = pieceEnd() - pieceStart;
        output_.advance(
            putHeader(output_.room(kRecordHeaderSize), type, static_cast<uint16_t>(length)));
    }
    void advance(uint8_t* to, uint64_t bytes) {
        output_.advance(to);
        offset_ += bytes;
    }

    ChunkedOutput& output_;
    const std::vector<uint64_t>& boundaries_;
    uint64_t dataSize_;
    size_t next_ = 0;
    uint64_t offset_ = 0;
};

}  // namespace

uint64_t SharedStringTable::write(uint8_t* out) const {
    ChunkedOutput output(out, streamSize(), nullptr);
    write(output);
    return output.written();
}

void SharedStringTable::write(ChunkedOutput& output) const {
    PieceWriter writer(output, boundaries_, placed_);
    writer.startFirst(type());
    writer.putU32(totalCount_);
    writer.putU32(uniqueCount());
    for (uint32_t index = 0; index < uniqueCount(); ++index) {
        const std::u16string_view text = stringAt(index);
        if (writer.atBoundary()) writer.startContinue();
        if (kStringHeaderSize + 2 * text.size() <= writer.room()) {
            writer.putString(text);
            continue;
        }
        writer.putU16(static_cast<uint16_t>(text.size()));
        writer.putU8(kWideCharacters);
        size_t done = 0;
        while (done < text.size()) {
            if (writer.room() == 0) {
                writer.startContinue();
                writer.putU8(kWideCharacters);
            }
            const size_t count = std::min<uint64_t>(text.size() - done, writer.room() / 2);
            writer.putCharacters(text.data() + done, count);
            done += count;
        }
    }
}

}  // namespace xls
