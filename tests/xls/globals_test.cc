/*
 * Compares the serialized workbook globals byte for byte with records built by hand. The tests
 * share one helper that writes globals into a buffer of exactly the announced size and another
 * that sets up the usual one-sheet state.
 */
#include <gtest/gtest.h>

#include "tests/xls/bytes.h"
#include "tests/xls/expected_globals.h"
#include "xls/global_records.h"

namespace xls {
namespace {

using testing::Bytes;
using testing::concat;
using testing::hex;
using testing::record;
using namespace testing::expected;

Bytes written(const GlobalRecords& globals) {
    // The 0xEE fill makes a byte that `write` leaves untouched show up in the comparison, where a
    // zero fill could hide it.
    Bytes bytes(globals.streamSize(), 0xEE);
    EXPECT_EQ(globals.write(bytes.data()), bytes.size());
    return bytes;
}

GlobalRecords defaultGlobals() {
    GlobalRecords globals;
    globals.reset();
    // New or reset globals hold no font, 0x00E0 or 0x0293 records; this call adds them.
    globals.addDefaultFormats();
    globals.addSheet("Sheet1");
    return globals;
}

TEST(GlobalRecords, OneSheetWithoutTextsIs658BytesRecordByRecord) {
    // Headers included, the sizes are 20 + 22 + 30 + 21 * 24 + 6 * 8 = 624 before the sheet, then
    // 18 for the sheet, 12 for the 0x00FC record and 4 for the end.
    const Bytes expected =
        concat({kGlobalsBof, kWindow1, kFont, repeated(kXf, 21), repeated(kStyle, 6),
                record(0x0085, "00 00 00 00 00 00 06 00 53 68 65 65 74 31"),
                record(0x00FC, "00 00 00 00 00 00 00 00"), kEof});
    ASSERT_EQ(expected.size(), 658u);
    const GlobalRecords globals = defaultGlobals();
    EXPECT_EQ(globals.streamSize(), 658u);
    EXPECT_EQ(written(globals), expected);
}

TEST(GlobalRecords, NewGlobalsHoldOnlyTheRecordsThatNeedNoSheet) {
    const GlobalRecords globals;
    EXPECT_EQ(written(globals),
              concat({kGlobalsBof, kWindow1, record(0x00FC, "00 00 00 00 00 00 00 00"), kEof}));
}

TEST(GlobalRecords, ResetDropsFormatsSheetsAndStrings) {
    GlobalRecords globals = defaultGlobals();
    globals.addSheet("Sheet2");
    globals.sharedStrings().addText(u"x");
    globals.reset();
    EXPECT_EQ(written(globals), written(GlobalRecords()));
}

TEST(GlobalRecords, BoundSheetCarriesPositionAndName) {
    GlobalRecords globals = defaultGlobals();
    globals.addSheet("Sheet2");
    // Four different bytes reveal a wrong byte order; little-endian gives 04 03 02 01.
    globals.sheets()[1].setPosition(0x01020304);
    EXPECT_TRUE(globals.hasSheetNamed("Sheet2"));
    EXPECT_FALSE(globals.hasSheetNamed("sheet2"));
    const Bytes bytes = written(globals);
    const Bytes second = record(0x0085, "04 03 02 01 00 00 06 00 53 68 65 65 74 32");
    // The first sheet's record takes bytes 624 to 641, so the second, also 18 long, starts at 642.
    EXPECT_EQ(Bytes(bytes.begin() + 642, bytes.begin() + 660), second);
}

}  // namespace
}  // namespace xls
