#include <gtest/gtest.h>

#include "tests/xls/bytes.h"
#include "tests/xls/expected_globals.h"
#include "xls/workbook.h"

namespace xls {
namespace {

using testing::Bytes;
using testing::concat;
using testing::readU16;
using testing::readU32;
using testing::record;
using testing::RecordAt;

constexpr uint16_t kBof = 0x0809, kIndex = 0x020B, kRow = 0x0208, kBlank = 0x0201, kRk = 0x027E,
                   kMulRk = 0x00BD, kLabelSst = 0x00FD, kNumber = 0x0203, kDbCell = 0x00D7,
                   kWindow2 = 0x023E, kBoundSheet = 0x0085, kEof = 0x000A;

Bytes streamOf(Workbook& workbook) {
    Bytes stream;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the test goes on with whatever the stream holds.
    EXPECT_TRUE(workbook.buildStream(stream));
    return stream;
}

// Keeps stream order and the records' offsets, so the k-th result can be matched with the k-th
// entry of an index.
std::vector<RecordAt> recordsOf(const Bytes& stream, uint16_t type) {
    std::vector<RecordAt> found;
    for (RecordAt& r : testing::records(stream)) {
        if (r.type == type) found.push_back(std::move(r));
    }
    return found;
}

/// The cell records of a stream as (type, row, column).
std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> cellRecords(const Bytes& stream) {
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> cells;
    for (const RecordAt& r : testing::records(stream)) {
        if (r.type == kBlank || r.type == kRk || r.type == kMulRk || r.type == kLabelSst ||
            r.type == kNumber) {
            // These types all start with row and column. For a MULRK the column is that of its
            // first cell, so a run shows up once.
            cells.emplace_back(r.type, readU16(r.data, 0), readU16(r.data, 2));
        }
    }
    return cells;
}

TEST(Stream, WorkedExampleIs868BytesByteForByte) {
    Workbook workbook;
    workbook.create(1);
    Worksheet* sheet = workbook.sheet(0);
    sheet->cell(0, 0)->setText(u"id");
    sheet->cell(0, 1)->setText(u"Name");
    sheet->cell(1, 0)->setInteger(1);

    // The offsets follow from the record sizes. The globals end at 676, or 0x2A4, where the
    // sheet's BOF stands. BOF, INDEX and DIMENSIONS take 62 bytes, so the first ROW is at 738; two
    // ROWs and 52 bytes of cells put DBCELL at 830, or 0x33E. It leads back 92 bytes (0x5C) to the
    // first ROW, then gives 20 from the second ROW to the first cell and 28 from there to row 1's
    // first cell.
    const Bytes expected = concat({
        testing::expected::globalsBeforeSheets(),
        record(kBoundSheet, "a4 02 00 00 00 00 06 00 53 68 65 65 74 31"),
        record(0x00FC,
               "02 00 00 00 02 00 00 00 02 00 01 69 00 64 00 04 00 01 4e 00 61 00 6d 00 65 00"),
        record(kEof, ""),
        record(kBof, "00 06 10 00 a0 19 cd 07 c9 c0 00 00 06 03 00 00"),
        record(kIndex, "00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 3e 03 00 00"),
        record(0x0200, "00 00 00 00 02 00 00 00 00 00 02 00 00 00"),
        record(kRow, "00 00 00 00 02 00 ff 00 00 00 00 00 00 01 00 00"),
        record(kRow, "01 00 00 00 02 00 ff 00 00 00 00 00 00 01 00 00"),
        record(kLabelSst, "00 00 00 00 00 00 00 00 00 00"),
        record(kLabelSst, "00 00 01 00 00 00 01 00 00 00"),
        record(kRk, "01 00 00 00 00 00 06 00 00 00"),
        record(kBlank, "01 00 01 00 00 00"),
        record(kDbCell, "5c 00 00 00 14 00 1c 00"),
        record(kWindow2, "b6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"),
        record(kEof, ""),
    });
    const Bytes stream = streamOf(workbook);
    // Checks the hand-written bytes themselves before they judge the stream.
    ASSERT_EQ(expected.size(), 868u);
    EXPECT_EQ(stream, expected);
}

TEST(Stream, RepeatedSavesGiveTheSameBytes) {
    Workbook workbook;
    workbook.create(2);
    workbook.sheet(0)->cell(3, 3)->setText(u"a");
    // The same text on both sheets: string counts or indices kept from the first save would change
    // the second.
    workbook.sheet(1)->cell(40, 1)->setText(u"a");
    const Bytes first = streamOf(workbook);
    EXPECT_EQ(streamOf(workbook), first);
}

TEST(Stream, UntouchedWorkbookHasOneBlankAtOrigin) {
    Workbook workbook;
    workbook.create(1);
    const Bytes stream = streamOf(workbook);
    // After 658 bytes of globals come BOF, INDEX, DIMENSIONS, ROW, BLANK, DBCELL, WINDOW2 and EOF
    // with their headers, 786 bytes in all.
    EXPECT_EQ(stream.size(), 658u + 20 + 24 + 18 + 20 + 10 + 10 + 22 + 4);
    EXPECT_EQ(cellRecords(stream),
              (std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>{{kBlank, 0, 0}}));
}

// Each row is given as a string, one character per cell: '.' empty, 'i' in-range integer,
// 'n' integer outside the RK range, 't' text.
struct RunCase {
    const char* name;
    const char* row;
    std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> cells;  // type, row, first column
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class CellRecordChoice : public ::testing::TestWithParam<RunCase> {};

TEST_P(CellRecordChoice, RecordsFollowTheRuns) {
    Workbook workbook;
    workbook.create(1);
    const std::string row = GetParam().row;
    for (size_t c = 0; c < row.size(); ++c) {
        Cell* cell = workbook.sheet(0)->cell(0, static_cast<int>(c));
        // Values run from -2 upwards, so runs mix signs while staying within the RK range.
        if (row[c] == 'i') cell->setInteger(static_cast<int32_t>(c) - 2);
        if (row[c] == 'n') cell->setInteger(1 << 29);
        if (row[c] == 't') cell->setText(u"t");
    }
    // In "iiitii.i" columns 0 to 2 share a MULRK, the text breaks the run, columns 4 and 5 share
    // another, and the empty cell leaves the last integer alone as an RK. A blank is written there
    // because a used cell comes later in the row.
    EXPECT_EQ(cellRecords(streamOf(workbook)), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CellRecordChoice,
    ::testing::Values(
        RunCase{"TwoIntegersMakeOneMulRk", "ii", {{kMulRk, 0, 0}}},
        RunCase{"IntegerBesideTextIsRk", "it", {{kRk, 0, 0}, {kLabelSst, 0, 1}}},
        RunCase{"RunsBrokenByTextAndEmpty",
                "iiitii.i",
                {{kMulRk, 0, 0}, {kLabelSst, 0, 3}, {kMulRk, 0, 4}, {kBlank, 0, 6}, {kRk, 0, 7}}},
        RunCase{"OutOfRangeIntegerIsNumberAndBreaksRun",
                "iinii",
                {{kMulRk, 0, 0}, {kNumber, 0, 2}, {kMulRk, 0, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stream, MulRkCarriesEveryValueAndItsLastColumn) {
    Workbook workbook;
    workbook.create(1);
    Worksheet* sheet = workbook.sheet(0);
    // The text makes the run start at column 2, so a first column wrongly given as 0 would show.
    sheet->cell(2, 1)->setText(u"x");
    sheet->cell(2, 2)->setInteger(-1);
    sheet->cell(2, 3)->setInteger(0);
    sheet->cell(2, 4)->setInteger(536870911);
    const auto mulRk = recordsOf(streamOf(workbook), kMulRk);
    ASSERT_EQ(mulRk.size(), 1u);
    // Row 2 and first column 2, then a 2-byte format and a 4-byte value for each cell, and last
    // column 4. An integer is stored as four times its value plus 2, so -1 becomes -2, or fe ff ff
    // ff, and 0 becomes 2.
    EXPECT_EQ(record(kMulRk, mulRk[0].data),
              record(kMulRk,
                     "02 00 02 00  00 00 fe ff ff ff  00 00 02 00 00 00"
                     "00 00 fe ff ff 7f  04 00"));
    EXPECT_EQ(record(kMulRk, mulRk[0].data).size(), 10u + 6 * 3);
}

struct IntegerCase {
    int32_t value;
    uint16_t type;
    // The whole data in hex: row, column and format take 6 bytes, then 4 for an RK value or 8 for
    // a double.
    const char* data;
};

// "Minus1AsRk", "536870912AsNumber": the value and the record it must take.
std::string integerCaseName(const IntegerCase& c) {
    const std::int64_t value = c.value;
    return (value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value)) +
           (c.type == kRk ? "AsRk" : "AsNumber");
}

void PrintTo(const IntegerCase& c, std::ostream* out) { *out << integerCaseName(c); }

class IntegerCells : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerCells, EveryValueIsStoredExactly) {
    Workbook workbook;
    workbook.create(1);
    workbook.sheet(0)->cell(0, 0)->setInteger(GetParam().value);
    // Searching by the expected type checks the choice of record too: an integer stored as the
    // other type would leave this empty.
    const auto found = recordsOf(streamOf(workbook), GetParam().type);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].data, testing::hex(GetParam().data));
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntegerCells,
    ::testing::Values(IntegerCase{-1, kRk, "00 00 00 00 00 00 fe ff ff ff"},
                      IntegerCase{1, kRk, "00 00 00 00 00 00 06 00 00 00"},
                      IntegerCase{-536870912, kRk, "00 00 00 00 00 00 02 00 00 80"},
                      IntegerCase{536870911, kRk, "00 00 00 00 00 00 fe ff ff 7f"},
                      // 2^29 and beyond do not fit 30 bits: IEEE doubles instead.
                      IntegerCase{536870912, kNumber, "00 00 00 00 00 00 00 00 00 00 00 00 c0 41"},
                      IntegerCase{-536870913, kNumber, "00 00 00 00 00 00 00 00 80 00 00 00 c0 c1"},
                      IntegerCase{2147483647, kNumber, "00 00 00 00 00 00 00 00 c0 ff ff ff df 41"},
                      IntegerCase{-2147483647 - 1, kNumber,
                                  "00 00 00 00 00 00 00 00 00 00 00 00 e0 c1"}),
    [](const auto& info) { return integerCaseName(info.param); });

TEST(Stream, ThirtyThreeRowsMakeTwoRowBlocks) {
    Workbook workbook;
    workbook.create(1);
    // Row 32 is the 33rd row, one more than a block holds; the rows above it get a blank in column
    // 0.
    workbook.sheet(0)->cell(32, 0)->setInteger(7);
    const Bytes stream = streamOf(workbook);

    const auto index = recordsOf(stream, kIndex);
    ASSERT_EQ(index.size(), 1u);
    // 16 fixed bytes and one 4-byte offset for each row block.
    ASSERT_EQ(index[0].data.size(), 16u + 4 * 2);
    EXPECT_EQ(readU32(index[0].data, 8), 33u);
    const auto dbCells = recordsOf(stream, kDbCell);
    ASSERT_EQ(dbCells.size(), 2u);
    // 4 bytes for the distance back to the first ROW and 2 for each row of the block.
    EXPECT_EQ(dbCells[0].data.size(), 4u + 2 * 32);
    EXPECT_EQ(dbCells[1].data.size(), 4u + 2 * 1);

    // Each INDEX entry is its DBCELL's offset; each dbRtrw leads back to the block's first
    // ROW; the offsets walk from the second ROW to each row's first cell record.
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(readU32(index[0].data, 16 + 4 * k), dbCells[k].offset);
        const size_t firstRow = dbCells[k].offset - readU32(dbCells[k].data, 0);
        ASSERT_EQ(readU16(stream, firstRow), kRow);
        EXPECT_EQ(readU16(stream, firstRow + 4), 32 * k);
    }
    const size_t secondRow = dbCells[0].offset - readU32(dbCells[0].data, 0) + 20;
    // The first distance passes the 31 ROWs from the second one on, 31 * 20 = 620 bytes. Later
    // ones count from the previous row's first cell, here 10 bytes for one BLANK.
    size_t cell = secondRow + readU16(dbCells[0].data, 4);
    for (uint16_t row = 0; row < 32; ++row) {
        ASSERT_EQ(readU16(stream, cell), kBlank) << row;
        EXPECT_EQ(readU16(stream, cell + 4), row);
        // The last row has no successor, and reading on would pass the end of the DBCELL data.
        if (row + 1 < 32) cell += readU16(dbCells[0].data, 4 + 2 * (row + 1));
    }
    EXPECT_EQ(readU16(dbCells[1].data, 4), 0u);  // a one-row block: its first cell follows
}

TEST(Stream, SecondSheetIsPlacedAfterTheFirstAndNotSelected) {
    Workbook workbook;
    workbook.create(2);
    // 41 rows here make two blocks and 71 rows on the second sheet make three, so a mix-up of the
    // sheets' DBCELLs shows in the offsets.
    workbook.sheet(0)->cell(40, 3)->setText(u"first");
    workbook.sheet(1)->cell(70, 0)->setText(u"second");
    const Bytes stream = streamOf(workbook);

    const auto sheets = recordsOf(stream, kBoundSheet);
    const auto bofs = recordsOf(stream, kBof);
    ASSERT_EQ(sheets.size(), 2u);
    // One BOF opens the globals, and one opens each sheet.
    ASSERT_EQ(bofs.size(), 3u);
    EXPECT_EQ(readU32(sheets[0].data, 0), bofs[1].offset);
    EXPECT_EQ(readU32(sheets[1].data, 0), bofs[2].offset);
    // The name follows 8 bytes of offset, flags, length and character option, with one byte per
    // character.
    EXPECT_EQ(std::string(sheets[1].data.begin() + 8, sheets[1].data.end()), "Sheet2");

    const auto windows = recordsOf(stream, kWindow2);
    ASSERT_EQ(windows.size(), 2u);
    // The two values differ by 0x0200, the bit that marks a sheet as selected.
    EXPECT_EQ(readU16(windows[0].data, 0), 0x06B6);
    EXPECT_EQ(readU16(windows[1].data, 0), 0x04B6);

    // The second sheet's INDEX points at its own DBCELLs, counted from the stream start.
    const auto indexes = recordsOf(stream, kIndex);
    const auto dbCells = recordsOf(stream, kDbCell);
    ASSERT_EQ(indexes.size(), 2u);
    ASSERT_EQ(dbCells.size(), 2u + 3u);
    for (size_t k = 0; k < 3; ++k) {
        // The first two DBCELLs belong to the first sheet, hence the shift by 2.
        EXPECT_EQ(readU32(indexes[1].data, 16 + 4 * k), dbCells[2 + k].offset);
    }
    // Texts are numbered across sheets in walking order.
    const auto labels = recordsOf(stream, kLabelSst);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(readU32(labels[1].data, 6), 1u);
}

TEST(Stream, ExportRowTakes80BytesOfCellRecords) {
    Workbook workbook;
    workbook.create(1);
    Worksheet* sheet = workbook.sheet(0);
    for (int c = 0; c < 6; ++c) sheet->cell(0, c)->setText(u"h" + std::u16string(1, u'0' + c));
    const size_t headerOnly = streamOf(workbook).size();
    sheet->cell(1, 0)->setInteger(1);
    // Row 1 has an RK and four LABELSSTs of 14 bytes and, since the header reaches column 5, a
    // 10-byte BLANK: 70 + 10 = 80. The row joins the block of row 0, so INDEX does not grow.
    for (int c = 1; c < 5; ++c) sheet->cell(1, c)->setText(u"v");
    // One more ROW, its cell records, one more DBCELL offset and the SST string "v".
    EXPECT_EQ(streamOf(workbook).size(), headerOnly + 20 + 80 + 2 + 5);
}

TEST(Stream, SameTextInTwoCellsSharesOneString) {
    Workbook workbook;
    workbook.create(1);
    workbook.sheet(0)->cell(0, 0)->setText(u"Float");
    workbook.sheet(0)->cell(1, 0)->setText(u"Float");
    const Bytes stream = streamOf(workbook);
    const auto sst = recordsOf(stream, 0x00FC);
    ASSERT_EQ(sst.size(), 1u);
    // Cells that refer to the table come first, then the strings it stores.
    EXPECT_EQ(readU32(sst[0].data, 0), 2u);
    EXPECT_EQ(readU32(sst[0].data, 4), 1u);
    for (const RecordAt& label : recordsOf(stream, kLabelSst))
        EXPECT_EQ(readU32(label.data, 6), 0u);
}

TEST(Stream, TooLargeForTheLimitFailsWithNothingBuilt) {
    Workbook workbook;
    workbook.create(1);
    Bytes stream;
    ASSERT_TRUE(workbook.buildStream(stream));
    const size_t size = stream.size();
    // The limit is inclusive: a stream of exactly that size is built.
    EXPECT_TRUE(workbook.buildStream(stream, size));
    EXPECT_FALSE(workbook.buildStream(stream, size - 1));
    // The stream held the earlier result, so empty shows that a failed build clears it.
    EXPECT_TRUE(stream.empty());
    // The failed build leaves the workbook as it was.
    EXPECT_TRUE(workbook.buildStream(stream));
    EXPECT_EQ(stream.size(), size);
}

}  // namespace
}  // namespace xls
