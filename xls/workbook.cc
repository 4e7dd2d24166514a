#include "xls/workbook.h"

#include <algorithm>

#include "xls/global_records.h"
#include "xls/stream_builder.h"

namespace xls {

void Cell::setInteger(int32_t value) {
    kind_ = CellKind::Integer;
    intValue_ = value;
}

void Cell::setText(const std::u16string& text) {
    // A cell's text ends at its first zero unit, as a zero-terminated text would.
    const size_t end = std::min(text.find(u'\0'), text.size());
    if (end == 0) {
        clear();
        return;
    }
    size_t length = std::min(end, kMaxTextLength);
    // Never keep the first half of a surrogate pair without its second half.
    if (length < end && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF &&
        text[length] >= 0xDC00 && text[length] <= 0xDFFF) {
        --length;
    }
    kind_ = CellKind::Text;
    text_.assign(text, 0, length);
}

void Cell::clear() {
    kind_ = CellKind::Empty;
    text_.clear();
}

Worksheet::Worksheet(int index) : index_(index), rows_(1, std::vector<Cell>(1)) {}

Cell* Worksheet::cell(int row, int column) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return nullptr;
    if (column >= columnCount_) {
        columnCount_ = column + 1;
        for (std::vector<Cell>& cells : rows_) cells.resize(static_cast<size_t>(columnCount_));
    }
    if (row >= rowCount()) {
        rows_.resize(static_cast<size_t>(row) + 1,
                     std::vector<Cell>(static_cast<size_t>(columnCount_)));
    }
    return &rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

Workbook::Workbook() : globals_(std::make_unique<GlobalRecords>()) {}

Workbook::~Workbook() = default;

void Workbook::create(int sheetCount) {
    globals_->reset();
    globals_->addDefaultFormats();
    globals_->addSheet("Sheet1");
    sheets_.clear();
    std::vector<SheetRecords>().swap(sheetRecords_);
    std::vector<uint8_t>().swap(stream_);
    sheets_.push_back(std::make_unique<Worksheet>(0));
    for (int k = 2; k <= sheetCount; ++k) addSheet();
}

void Workbook::addSheet() {
    int number = sheetCount() + 1;
    std::string name = "Sheet" + std::to_string(number);
    while (globals_->hasSheetNamed(name)) name = "Sheet" + std::to_string(++number);
    globals_->addSheet(std::move(name));
    sheets_.push_back(std::make_unique<Worksheet>(sheetCount()));
}

Worksheet* Workbook::sheet(int index) {
    if (index < 0 || index >= sheetCount()) return nullptr;
    return sheets_[static_cast<size_t>(index)].get();
}

bool Workbook::buildStream(std::vector<uint8_t>& stream, uint64_t maxSize) {
    return xls::buildStream(*globals_, sheets_, maxSize, sheetRecords_, stream);
}

bool Workbook::saveAs(const std::string& path) {
    if (isOpen()) close();
    // Without `create` there is no sheet, and a workbook without one opens nowhere.
    if (sheets_.empty()) return false;
    if (!createFile(path)) return false;
    const bool saved = createStream("Workbook") == 1 && buildStream(stream_, kMaxStreamSize) &&
                       writeStream("Workbook", stream_.data(), stream_.size()) == 1;
    // A failed save leaves nothing behind: closing removes the temporary file.
    if (!saved) close();
    return saved;
}

}  // namespace xls
