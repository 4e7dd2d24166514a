#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xls/stream_output.h"

namespace xls {

/// Every BIFF record starts with its type and its data length, 16 bits each.
constexpr uint64_t kRecordHeaderSize = 4;
/// The most data one record (or one CONTINUE piece of the SST) may carry.
constexpr uint64_t kMaxRecordData = 8224;

/// Little-endian stores into a buffer that the caller has sized; each returns the position
/// after the bytes written.
inline uint8_t* putU8(uint8_t* out, uint8_t value) {
    *out = value;
    return out + 1;
}
inline uint8_t* putU16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    return out + 2;
}
inline uint8_t* putU32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
    return out + 4;
}
/// Eight bytes in one store, for the records written millions of times.
inline uint8_t* putU64(uint8_t* out, uint64_t value) {
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    std::memcpy(out, &value, sizeof value);
    return out + 8;
}
/// A record header: type, then the data length of this piece.
inline uint8_t* putHeader(uint8_t* out, uint16_t type, uint16_t dataLength) {
    return putU16(putU16(out, type), dataLength);
}

/// A BIFF record: its sizes are known before anything is written, so the whole stream can be
/// laid out in one buffer of exactly the right size.
class Record {
  public:
    explicit Record(uint16_t type) : type_(type) {}

    uint16_t type() const { return type_; }
    /// The number of data bytes, computed from the fields, CONTINUE headers excluded.
    virtual uint64_t dataSize() const = 0;
    /// The bytes the record takes on the stream: its data and every header.
    virtual uint64_t streamSize() const { return dataSize() + kRecordHeaderSize; }
    /// Writes the framed record at `out`, which must have room for `streamSize()` bytes,
    /// and returns that number of bytes.
    virtual uint64_t write(uint8_t* out) const = 0;

  protected:
    // Records are held by value and never deleted through the base, so destroying one is
    // trivial: a sheet holds a ROW per row, up to 65536 of them.
    ~Record() = default;
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;

  private:
    uint16_t type_;
};

/// Writes `record` at the next place of `output`; its stream size must not exceed the
/// output's capacity.
inline void putRecord(const Record& record, ChunkedOutput& output) {
    uint8_t* out = output.room(record.streamSize());
    output.advance(out + record.write(out));
}

/// A record whose data always fits one piece (at most `kMaxRecordData` bytes).
class SinglePieceRecord : public Record {
  public:
    using Record::Record;
    uint64_t write(uint8_t* out) const final;

  protected:
    /// Writes exactly `dataSize()` bytes of data.
    virtual void writeData(uint8_t* out) const = 0;
};

/// BOF: opens a substream. `substreamType` is 0x0005 for the workbook globals and 0x0010
/// for a worksheet; the build fields name Excel 97.
class BofRecord final : public SinglePieceRecord {
  public:
    static constexpr uint16_t kGlobals = 0x0005;
    static constexpr uint16_t kWorksheet = 0x0010;

    explicit BofRecord(uint16_t substreamType)
        : SinglePieceRecord(0x0809), substreamType_(substreamType) {}
    uint64_t dataSize() const override { return 16; }

  private:
    void writeData(uint8_t* out) const override;

    uint16_t substreamType_;
};

/// EOF: closes a substream; no data.
class EofRecord final : public SinglePieceRecord {
  public:
    EofRecord() : SinglePieceRecord(0x000A) {}
    uint64_t dataSize() const override { return 0; }

  private:
    void writeData(uint8_t*) const override {}
};

}  // namespace xls
