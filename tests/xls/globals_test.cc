#include <gtest/gtest.h>

#include "tests/xls/bytes.h"
#include "xls/global_records.h"

namespace xls {
namespace {

using testing::Bytes;
using testing::concat;
using testing::hex;
using testing::record;

const Bytes kGlobalsBof = record(0x0809, "00 06 05 00 a0 19 cd 07 c9 c0 00 00 06 03 00 00");
const Bytes kWindow1 = record(0x003D, "78 00 78 00 1f 3b 54 24 38 00 00 00 00 00 01 00 58 02");
const Bytes kFont =
    record(0x0031, "c8 00 00 00 ff 7f 90 01 00 00 00 00 00 00 05 01 41 00 72 00 69 00 61 00 6c 00");
const Bytes kXf = record(0x00E0, "00 00 00 00 f5 ff 20 00 00 00 00 00 00 00 00 00 00 00 c0 20");
const Bytes kStyle = record(0x0293, "00 80 00 ff");
const Bytes kEof = record(0x000A, "");

Bytes repeated(const Bytes& bytes, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

Bytes written(const GlobalRecords& globals) {
    Bytes bytes(globals.streamSize(), 0xEE);
    EXPECT_EQ(globals.write(bytes.data()), bytes.size());
    return bytes;
}

GlobalRecords defaultGlobals() {
    GlobalRecords globals;
    globals.reset();
    globals.addDefaultFormats();
    globals.addSheet("Sheet1");
    return globals;
}

TEST(GlobalRecords, OneSheetWithoutTextsIs658BytesRecordByRecord) {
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
    globals.sheets()[1].setPosition(0x01020304);
    EXPECT_TRUE(globals.hasSheetNamed("Sheet2"));
    EXPECT_FALSE(globals.hasSheetNamed("sheet2"));
    const Bytes bytes = written(globals);
    const Bytes second = record(0x0085, "04 03 02 01 00 00 06 00 53 68 65 65 74 32");
    EXPECT_EQ(Bytes(bytes.begin() + 642, bytes.begin() + 660), second);
}

}  // namespace
}  // namespace xls
