// Fills a workbook from the input and checks that the built stream is a clean sequence of
// records: every size computed before writing matches what was written, and the SST's
// pieces add up. The sanitizers catch any write beyond the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "xls/compound_file.h"
#include "xls/workbook.h"

namespace {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

uint16_t u16At(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    xls::Workbook workbook;
    workbook.create(input.byte() % 4);
    // Keep grids small so that each input runs fast; texts may still be long.
    for (int operations = 0; !input.empty() && operations < 512; ++operations) {
        const uint8_t op = input.byte();
        xls::Worksheet* sheet = workbook.sheet(op >> 6);
        const int row = input.word() % 200;
        const int column = input.byte() % 40;
        xls::Cell* cell = sheet != nullptr ? sheet->cell(row, column) : nullptr;
        if (cell == nullptr) continue;
        switch (op % 4) {
            case 0:
                cell->setInteger(static_cast<int32_t>(input.word() | uint32_t{input.word()} << 16));
                break;
            case 1: {
                // Lengths up to 40000 units, so cuts and the 32767 limit are both reached.
                const size_t length = size_t{input.word()} % 40001;
                std::u16string text(length, u'x');
                for (size_t i = 0; i < length && !input.empty() && i < 64; ++i) {
                    text[i] = static_cast<char16_t>(input.word());
                }
                cell->setText(text);
                break;
            }
            case 2:
                cell->clear();
                break;
            default:
                cell->setText(std::u16string(1 + input.byte() % 4, u'a' + input.byte() % 3));
                break;
        }
    }

    std::vector<uint8_t> stream;
    check(workbook.buildStream(stream));
    size_t at = 0;
    while (at + 4 <= stream.size()) at += 4 + u16At(stream, at + 2);
    check(at == stream.size());
    xls::CompoundLayout layout;
    check(xls::planCompoundFile(stream.size(), layout));
    check(xls::compoundFileHead(layout, u"Workbook").size() + 512 * uint64_t{layout.dataSectors} ==
          layout.fileSize());
    return 0;
}
