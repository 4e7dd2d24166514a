#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xls/record.h"
#include "xls/shared_strings.h"

namespace xls {

/// WINDOW1: the workbook window's position and size, the first tab selected.
class Window1Record final : public SinglePieceRecord {
  public:
    Window1Record() : SinglePieceRecord(0x003D) {}
    uint64_t dataSize() const override { return 18; }

  private:
    void writeData(uint8_t* out) const override;
};

/// FONT: 10 pt Arial, the only font, used by every XF.
class FontRecord final : public SinglePieceRecord {
  public:
    FontRecord() : SinglePieceRecord(0x0031) {}
    uint64_t dataSize() const override { return 26; }

  private:
    void writeData(uint8_t* out) const override;
};

/// XF: a style XF with general alignment and font 0. Every cell refers to XF 0.
class XfRecord final : public SinglePieceRecord {
  public:
    XfRecord() : SinglePieceRecord(0x00E0) {}
    uint64_t dataSize() const override { return 20; }

  private:
    void writeData(uint8_t* out) const override;
};

/// STYLE: the built-in Normal style on XF 0.
class StyleRecord final : public SinglePieceRecord {
  public:
    StyleRecord() : SinglePieceRecord(0x0293) {}
    uint64_t dataSize() const override { return 4; }

  private:
    void writeData(uint8_t* out) const override;
};

/// BOUNDSHEET: a visible worksheet's name (8-bit characters, at most 31 of them) and the
/// stream offset of its BOF, which the stream assembly sets at every save.
class BoundSheetRecord final : public SinglePieceRecord {
  public:
    explicit BoundSheetRecord(std::string name)
        : SinglePieceRecord(0x0085), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    uint32_t position() const { return position_; }
    void setPosition(uint32_t position) { position_ = position; }

    uint64_t dataSize() const override { return 8 + name_.size(); }

  private:
    void writeData(uint8_t* out) const override;

    std::string name_;
    uint32_t position_ = 0;
};

/// The workbook-globals substream, written in this order: BOF, WINDOW1, the FONT, XF and
/// STYLE lists, one BOUNDSHEET per sheet, the SST, EOF.
class GlobalRecords {
  public:
    /// Back to the state of a new workbook: no FONT, XF, STYLE or BOUNDSHEET, an empty SST.
    void reset();
    /// The formatting every workbook carries: one FONT, 21 XF and 6 STYLE records.
    void addDefaultFormats();
    /// Appends the BOUNDSHEET of a new last sheet.
    void addSheet(std::string name);
    /// Whether a sheet of that name exists (byte for byte, case-sensitive).
    bool hasSheetNamed(const std::string& name) const;

    std::vector<BoundSheetRecord>& sheets() { return sheets_; }
    const std::vector<BoundSheetRecord>& sheets() const { return sheets_; }
    SharedStringTable& sharedStrings() { return sharedStrings_; }
    const SharedStringTable& sharedStrings() const { return sharedStrings_; }

    /// The bytes of the whole substream, the SST with its current strings included.
    uint64_t streamSize() const;
    /// Writes the substream at `out` (room for `streamSize()` bytes); returns the bytes written.
    uint64_t write(uint8_t* out) const;
    /// The same bytes through `output`, record by record.
    void write(ChunkedOutput& output) const;

  private:
    BofRecord bof_{BofRecord::kGlobals};
    Window1Record window1_;
    std::vector<FontRecord> fonts_;
    std::vector<XfRecord> xfs_;
    std::vector<StyleRecord> styles_;
    std::vector<BoundSheetRecord> sheets_;
    SharedStringTable sharedStrings_;
    EofRecord eof_;
};

}  // namespace xls
