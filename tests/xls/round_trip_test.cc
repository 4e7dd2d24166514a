// Saved workbooks read back by independent readers, LibreOffice included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/xls/readers.h"
#include "tests/xls/workbook_patterns.h"
#include "xls/workbook.h"

namespace xls {
namespace {

namespace fs = std::filesystem;

// Tests put their cells into workbook_ and then call saveAndCheck, which builds the stream and
// saves the file from the same cells, so the two must agree.
class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        // Seed and test name keep tests of different names apart, so they can run at once without
        // sharing a folder.
        folder_ =
            fs::temp_directory_path() /
            ("xls-round-trip-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // gtest's seed is 0 unless shuffling is on, so a run that was cut short may have left this
        // very folder behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        workbook_.create(1);
    }
    void TearDown() override { fs::remove_all(folder_); }

    /// Saves the workbook and reads it back against `expected` (the checker's JSON).
    void saveAndCheck(const std::string& expected) {
        const std::string book = (folder_ / "book.xls").string();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(workbook_.buildStream(bytes));
        ASSERT_TRUE(workbook_.saveAs(book));
        EXPECT_TRUE(testing::readBack(book, bytes, expected, true));
    }

    fs::path folder_;
    Workbook workbook_;
};

TEST_F(RoundTrip, UntouchedWorkbook) { saveAndCheck(testing::describe(workbook_)); }

TEST_F(RoundTrip, MixedCellsOpenEverywhere) {
    fillMixedCells(*workbook_.sheet(0));
    saveAndCheck(testing::describe(workbook_));
}

TEST_F(RoundTrip, ThreeSheets) {
    workbook_.create(3);
    workbook_.sheet(0)->cell(0, 0)->setText(u"first");
    // Sheet 1 stays untouched between two filled ones, and the text of sheet 0 comes again in
    // sheet 2.
    workbook_.sheet(2)->cell(40, 2)->setInteger(3);
    workbook_.sheet(2)->cell(40, 1)->setText(u"first");
    saveAndCheck(testing::describe(workbook_));
}

TEST_F(RoundTrip, NamedSheets) {
    // Latin-1 letters, an inner apostrophe, the longest name, and one sheet left as made.
    const std::u16string names[] = {u"123456782D2C0804", u"primary 5", u"Zähler ÄÖÜ ß",
                                    u"O'Brien's meter", std::u16string(31, u'x')};
    // Six sheets but five names: the last one must still carry the name that create gave it.
    workbook_.create(6);
    for (int index = 0; index < 5; ++index) {
        ASSERT_TRUE(workbook_.setSheetName(index, names[index])) << index;
        workbook_.sheet(index)->cell(index, 1)->setText(names[index]);
    }
    EXPECT_EQ(workbook_.sheetName(5), u"Sheet6");
    saveAndCheck(testing::describe(workbook_));
}

TEST_F(RoundTrip, ManyStringsOverManyContinues) {
    Worksheet& sheet = *workbook_.sheet(0);
    for (int r = 0; r < 2000; ++r) {
        // Padding and letter repeat together every 650 rows (0 % 50 and 650 % 50 are both 0, as
        // are 0 % 26 and 650 % 26), so the row number at the end keeps the texts distinct. The 12
        // characters of the prefix alone come to 48000 bytes over 2000 rows, several times what
        // one record holds.
        sheet.cell(r, 0)->setText(u"text number " + std::u16string(r % 50, u'x') + u"!" +
                                  std::u16string(1, static_cast<char16_t>(u'a' + r % 26)) + u"_" +
                                  toU16(r));
        sheet.cell(r, 1)->setInteger(r);
        sheet.cell(r, 2)->setInteger(-r);
    }
    saveAndCheck(testing::describe(workbook_));
}

TEST_F(RoundTrip, ExportLayoutWithAllRows) {
    fillExport(*workbook_.sheet(0), 65535);
    saveAndCheck("{\"pattern\": \"export\", \"points\": 65535}");
}

TEST_F(RoundTrip, GridThatNeedsDifat) {
    fillGrid(*workbook_.sheet(0), 4000, 256);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(workbook_.buildStream(bytes));
    // 13842 sectors, or 7087104 bytes, is the largest stream that does without DIFAT. Should the
    // grid's records ever get smaller, this stops the test from passing without reaching the case
    // it is named for.
    ASSERT_GT(bytes.size(), 13842u * 512) << "small enough to do without DIFAT";
    saveAndCheck("{\"pattern\": \"grid\", \"rows\": 4000, \"cols\": 256}");
}

}  // namespace
}  // namespace xls
