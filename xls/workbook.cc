/*
 * Holds a workbook as dense grids of cells and turns it into one BIFF8 stream, either in memory or
 * inside a compound file. Both ways run the same two passes: planStream rebuilds the records from
 * the cells and fixes every size and offset, then a StreamWriter produces the bytes from those
 * records. The records and the chunk buffer stay allocated between saves until create drops them.
 * Texts are cut and hashed when a cell is set, so saving does not repeat that work.
 */
#include "xls/workbook.h"

#include <algorithm>
#include <new>

#include "xls/global_records.h"
#include "xls/stream_builder.h"

namespace xls {

static_assert(sizeof(Cell) <= 16, "a full sheet holds 16.7 million cells");

Cell::StoredText* Cell::storeText(std::u16string_view text, uint32_t hash) {
    // The header keeps the units aligned: it is a whole number of char16_t.
    static_assert(sizeof(StoredText) % sizeof(char16_t) == 0);
    void* block = ::operator new(sizeof(StoredText) + sizeof(char16_t) * (text.size() + 1));
    auto* stored = new (block) StoredText{static_cast<uint32_t>(text.size()), hash, {}};
    char16_t* units = stored->units();
    std::copy(text.begin(), text.end(), units);
    units[text.size()] = u'\0';
    return stored;
}

// Deleting null does nothing, so cells without a text may come here. No destructor runs for the
// header, so StoredText must hold nothing that needs one.
void Cell::releaseText() {
    ::operator delete(text_);
    text_ = nullptr;
}

Cell::Cell(const Cell& other)
    : word_(other.word_), stampedIndex_(other.stampedIndex_), kind_(other.kind_) {
    // The copy owns a block of its own with a fresh memo, but takes over the hash, which depends
    // on the units alone.
    if (other.text_ != nullptr) text_ = storeText(other.text(), other.text_->hash);
}

Cell& Cell::operator=(const Cell& other) {
    // The copy is complete before this cell changes, so a failed allocation leaves it as it was.
    if (this != &other) *this = Cell(other);
    return *this;
}

Cell& Cell::operator=(Cell&& other) noexcept {
    // Moving a cell onto itself would otherwise free the text first and lose it.
    if (this != &other) {
        releaseText();
        text_ = std::exchange(other.text_, nullptr);
        word_ = other.word_;
        stampedIndex_ = other.stampedIndex_;
        kind_ = other.kind_;
        other.kind_ = CellKind::Empty;
    }
    return *this;
}

void Cell::setInteger(int32_t value) {
    kind_ = CellKind::Integer;
    word_ = static_cast<uint32_t>(value);
}

void Cell::setText(std::u16string_view text) {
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
        // With 40,000 units and a pair at indices 32766 and 32767, the limit would keep only the
        // first half, so 32,766 units remain.
        --length;
    }
    const std::u16string_view kept = text.substr(0, length);
    // The new block is filled before the old one goes, so `text` may be a view of this cell's own
    // text.
    StoredText* stored = storeText(kept, SharedStringTable::hashOf(kept));
    releaseText();
    text_ = stored;
    kind_ = CellKind::Text;
    word_ = 0;  // no stamp
}

void Cell::clear() {
    kind_ = CellKind::Empty;
    releaseText();
}

namespace {

constexpr size_t kSmallSheetCells = 4096;

}  // namespace

Worksheet::Worksheet(int index) : index_(index), cells_(1) {}

Cell* Worksheet::cell(int row, int column) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return nullptr;
    const auto rows = static_cast<size_t>(std::max(row + 1, rowCount_));
    if (static_cast<size_t>(column) >= stride_) {
        // While the sheet is small, moving its cells costs little and the rows take no
        // more room than their columns, as when a table is filled row by row.
        const size_t growing = rowCount_ * stride_ <= kSmallSheetCells ? 1 : 2 * stride_;
        // A sheet of 100 rows and stride 6 has 600 cells, so column 6 widens it to 7; with 1,000
        // rows it has 6,000, so the stride doubles to 12.
        const size_t stride = std::min<size_t>(kMaxColumns, std::max<size_t>(growing, column + 1));
        decltype(cells_) cells(rows * stride);
        for (size_t r = 0; r < static_cast<size_t>(rowCount_); ++r) {
            std::move(cells_.begin() + r * stride_, cells_.begin() + r * stride_ + columnCount_,
                      cells.begin() + r * stride);
        }
        cells_.swap(cells);
        stride_ = stride;
    } else if (rows > static_cast<size_t>(rowCount_)) {
        cells_.resize(rows * stride_);
    }
    // The counts change only once the memory is there, so a failed allocation leaves the old grid
    // in use.
    rowCount_ = static_cast<int32_t>(rows);
    columnCount_ = std::max(columnCount_, column + 1);
    return &cells_[static_cast<size_t>(row) * stride_ + static_cast<size_t>(column)];
}

Workbook::Workbook() : globals_(std::make_unique<GlobalRecords>()) {}

// Defined here because the header only declares GlobalRecords and SheetRecords, and destroying the
// members needs the full types.
Workbook::~Workbook() = default;

void Workbook::create(int sheetCount) {
    globals_->reset();
    globals_->addDefaultFormats();
    globals_->addSheet("Sheet1");
    sheets_.clear();
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<SheetRecords>().swap(sheetRecords_);
    decltype(chunk_)().swap(chunk_);
    sheets_.push_back(std::make_unique<Worksheet>(0));
    for (int k = 2; k <= sheetCount; ++k) addSheet();
}

// The BOUNDSHEET record and the Worksheet are appended together, because an index must mean the
// same sheet in both lists.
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

namespace {

// Excel compares sheet names without case; the names here are Latin-1.
char foldCase(char byte) {
    const auto unit = static_cast<unsigned char>(byte);
    // A Latin-1 capital lies 0x20 below its small letter, as 0xC4 does below 0xE4; 0xD7 is the
    // multiplication sign, which sits among the capitals.
    const bool upper =
        (unit >= 'A' && unit <= 'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7);
    return static_cast<char>(upper ? unit + 0x20 : unit);
}

bool sameSheetName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldCase(x) == foldCase(y);
           });
}

}  // namespace

bool Workbook::setSheetName(int index, std::u16string_view name) {
    if (index < 0 || index >= sheetCount()) return false;
    if (name.empty() || name.size() > kMaxSheetNameLength) return false;
    if (name.front() == u'\'' || name.back() == u'\'') return false;
    std::string latin1;
    for (const char16_t unit : name) {
        if (unit > 0xFF || std::u16string_view(u":\\/?*[]").find(unit) != std::u16string_view::npos)
            return false;
        latin1 += static_cast<char>(unit);
    }
    if (sameSheetName(latin1, "History")) return false;
    std::vector<BoundSheetRecord>& sheets = globals_->sheets();
    for (int other = 0; other < sheetCount(); ++other) {
        if (other != index && sameSheetName(sheets[static_cast<size_t>(other)].name(), latin1))
            return false;
    }
    // The old record's stream position need not be carried over, since placeSheets sets it anew on
    // every save.
    sheets[static_cast<size_t>(index)] = BoundSheetRecord(std::move(latin1));
    return true;
}

std::u16string Workbook::sheetName(int index) const {
    if (index < 0 || index >= sheetCount()) return {};
    const std::string& name = globals_->sheets()[static_cast<size_t>(index)].name();
    std::u16string units;
    // Without the step through unsigned char, a signed char holding 0xE4 would widen to 0xFFE4
    // instead of 0x00E4.
    for (const char byte : name) units += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return units;
}

namespace {

/// Collects a stream in memory.
class BytesSink final : public StreamSink {
  public:
    explicit BytesSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void write(const uint8_t* bytes, size_t count) override {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    }

  private:
    std::vector<uint8_t>& bytes_;
};

}  // namespace

bool Workbook::buildStream(std::vector<uint8_t>& stream, uint64_t maxSize) {
    stream.clear();
    uint64_t size = 0;
    if (!planStream(*globals_, sheets_, maxSize, sheetRecords_, size)) return false;
    stream.reserve(static_cast<size_t>(size));
    BytesSink sink(stream);
    StreamWriter(*globals_, sheetRecords_, chunk_).writeTo(sink);
    return true;
}

bool Workbook::saveAs(const std::string& path) {
    if (isOpen()) close();
    // Without `create` there is no sheet, and a workbook without one opens nowhere.
    if (sheets_.empty()) return false;
    if (!createFile(path)) return false;
    // The sizing pass places every record, so the compound file around the stream is known
    // before the writing pass produces the stream straight into the file.
    uint64_t size = 0;
    // The writer keeps references only, so it can be made before planStream fills the records.
    StreamWriter writer(*globals_, sheetRecords_, chunk_);
    // The order matters: the stream must exist before it is written, and planStream sets the size
    // that writeStream announces.
    const bool saved = createStream("Workbook") == 1 &&
                       planStream(*globals_, sheets_, kMaxStreamSize, sheetRecords_, size) &&
                       writeStream("Workbook", size, writer) == 1;
    // A failed save leaves nothing behind: closing removes the temporary file.
    if (!saved) close();
    return saved;
}

}  // namespace xls
