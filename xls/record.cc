/*
 * Frames a single-piece record: the header takes its length from dataSize(), then writeData()
 * fills the bytes right behind it.
 */
#include "xls/record.h"

namespace xls {

uint64_t SinglePieceRecord::write(uint8_t* out) const {
    const uint64_t size = dataSize();
    writeData(putHeader(out, type(), static_cast<uint16_t>(size)));
    return size + kRecordHeaderSize;
}

// Four 16-bit and two 32-bit fields make up the 16 bytes that dataSize() announces in the header.
void BofRecord::writeData(uint8_t* out) const {
    out = putU16(out, 0x0600);  // BIFF8
    out = putU16(out, substreamType_);
    out = putU16(out, 0x19A0);  // build 6560
    out = putU16(out, 0x07CD);  // 1997
    out = putU32(out, 0x0000C0C9);
    putU32(out, 0x00000306);
}

}  // namespace xls
