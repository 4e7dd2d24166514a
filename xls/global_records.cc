#include "xls/global_records.h"

#include <algorithm>

namespace xls {
namespace {

constexpr int kDefaultXfCount = 21;
constexpr int kDefaultStyleCount = 6;

template <typename Records>
uint64_t sizeOfAll(const Records& records) {
    uint64_t size = 0;
    for (const auto& record : records) size += record.streamSize();
    return size;
}

template <typename Records>
void writeAll(const Records& records, ChunkedOutput& output) {
    for (const auto& record : records) putRecord(record, output);
}

}  // namespace

void Window1Record::writeData(uint8_t* out) const {
    out = putU16(out, 120);     // xWn
    out = putU16(out, 120);     // yWn
    out = putU16(out, 15135);   // dxWn
    out = putU16(out, 9300);    // dyWn
    out = putU16(out, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
    out = putU16(out, 0);       // itabCur
    out = putU16(out, 0);       // itabFirst
    out = putU16(out, 1);       // ctabSel
    putU16(out, 600);           // wTabRatio
}

void FontRecord::writeData(uint8_t* out) const {
    out = putU16(out, 200);     // 10 pt in twips
    out = putU16(out, 0);       // no italic, strike-out, outline or shadow
    out = putU16(out, 0x7FFF);  // automatic colour
    out = putU16(out, 400);     // normal weight
    out = putU16(out, 0);       // no super- or subscript
    out = putU8(out, 0);        // no underline
    out = putU8(out, 0);        // family
    out = putU8(out, 0);        // character set
    out = putU8(out, 0);
    static constexpr char16_t kName[] = u"Arial";
    out = putU8(out, 5);
    out = putU8(out, 0x01);  // 16-bit characters
    for (int i = 0; i < 5; ++i) out = putU16(out, kName[i]);
}

void XfRecord::writeData(uint8_t* out) const {
    out = putU16(out, 0);       // font 0
    out = putU16(out, 0);       // number format 0 (General)
    out = putU16(out, 0xFFF5);  // locked, style XF, parent 0xFFF
    out = putU8(out, 0x20);     // general alignment, bottom
    out = putU8(out, 0);        // no rotation
    out = putU8(out, 0);        // no indent
    out = putU8(out, 0);        // used attributes
    out = putU32(out, 0);       // no borders
    out = putU32(out, 0);       // no border colours, no pattern
    putU16(out, 0x20C0);        // pattern colours 64 and 65
}

void StyleRecord::writeData(uint8_t* out) const {
    out = putU16(out, 0x8000);  // built-in style on XF 0
    out = putU8(out, 0);        // Normal
    putU8(out, 0xFF);           // no outline level
}

void BoundSheetRecord::writeData(uint8_t* out) const {
    out = putU32(out, position_);
    out = putU8(out, 0);  // visible
    out = putU8(out, 0);  // worksheet
    out = putU8(out, static_cast<uint8_t>(name_.size()));
    out = putU8(out, 0x00);  // 8-bit characters
    std::copy(name_.begin(), name_.end(), out);
}

void GlobalRecords::reset() {
    fonts_.clear();
    xfs_.clear();
    styles_.clear();
    sheets_.clear();
    sharedStrings_.clear();
}

void GlobalRecords::addDefaultFormats() {
    fonts_.assign(1, FontRecord());
    xfs_.assign(kDefaultXfCount, XfRecord());
    styles_.assign(kDefaultStyleCount, StyleRecord());
}

void GlobalRecords::addSheet(std::string name) { sheets_.emplace_back(std::move(name)); }

bool GlobalRecords::hasSheetNamed(const std::string& name) const {
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [&](const BoundSheetRecord& sheet) { return sheet.name() == name; });
}

uint64_t GlobalRecords::streamSize() const {
    return bof_.streamSize() + window1_.streamSize() + sizeOfAll(fonts_) + sizeOfAll(xfs_) +
           sizeOfAll(styles_) + sizeOfAll(sheets_) + sharedStrings_.streamSize() +
           eof_.streamSize();
}

uint64_t GlobalRecords::write(uint8_t* out) const {
    ChunkedOutput output(out, streamSize(), nullptr);
    write(output);
    return output.written();
}

void GlobalRecords::write(ChunkedOutput& output) const {
    putRecord(bof_, output);
    putRecord(window1_, output);
    writeAll(fonts_, output);
    writeAll(xfs_, output);
    writeAll(styles_, output);
    writeAll(sheets_, output);
    sharedStrings_.write(output);
    putRecord(eof_, output);
}

}  // namespace xls
