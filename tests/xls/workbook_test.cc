/*
 * Builds workbooks, sheets and cells in memory and reads them straight back, without writing a
 * file. Control runs downwards: `create` makes the sheets, `cell` grows a sheet's grid on demand
 * and returns the cell to fill, and `cellAt` reads without growing. An index outside the sheets or
 * limits yields null, false or an empty name and leaves the state as it was. The Cell tests need
 * no sheet, since a cell alone settles its kind, cuts its text and keeps the hash.
 */
#include "xls/workbook.h"

#include <gtest/gtest.h>

#include "xls/shared_strings.h"

namespace xls {
namespace {

TEST(Workbook, HasNoSheetUntilCreated) {
    Workbook workbook;
    EXPECT_EQ(workbook.sheetCount(), 0);
    EXPECT_EQ(workbook.sheet(0), nullptr);
}

TEST(Workbook, CreateMakesAtLeastOneSheet) {
    // A count below one is raised to one, so -5 and 0 give the same single sheet as 1.
    for (const int count : {-5, 0, 1}) {
        Workbook workbook;
        workbook.create(count);
        EXPECT_EQ(workbook.sheetCount(), 1) << count;
        ASSERT_NE(workbook.sheet(0), nullptr);
        EXPECT_EQ(workbook.sheet(1), nullptr);
        EXPECT_EQ(workbook.sheet(-1), nullptr);
    }
}

TEST(Workbook, CreateAgainStartsOverWithFreshSheets) {
    Workbook workbook;
    workbook.create(3);
    ASSERT_EQ(workbook.sheetCount(), 3);
    EXPECT_EQ(workbook.sheet(2)->index(), 2);
    // This write grows sheet 0 to 11 by 11, so the 1 by 1 size read after the second `create`
    // proves that the old grid was dropped and not reused.
    workbook.sheet(0)->cell(10, 10)->setInteger(1);
    workbook.create(2);
    EXPECT_EQ(workbook.sheetCount(), 2);
    EXPECT_EQ(workbook.sheet(0)->rowCount(), 1);
    EXPECT_EQ(workbook.sheet(0)->columnCount(), 1);
    EXPECT_EQ(workbook.sheet(0)->cellAt(0, 0)->kind(), CellKind::Empty);
}

TEST(Workbook, SheetNamesFollowExcelsRules) {
    struct Case {
        std::u16string name;
        bool taken;
    } cases[] = {
        {u"123456782D2C0804", true},
        {u"primary 5", true},
        {std::u16string(31, u'x'), true},
        {u"O'Brien", true},
        {u"Zähler", true},
        {u"historyx", true},
        {u"", false},
        {std::u16string(32, u'x'), false},
        {u"a:b", false},
        {u"a\\b", false},
        {u"a/b", false},
        {u"a?b", false},
        {u"a*b", false},
        {u"[a", false},
        {u"a]", false},
        {u"'quoted", false},
        {u"quoted'", false},
        {u"HISTORY", false},
        {u"计量", false},      // beyond Latin-1: BOUNDSHEET keeps 8-bit characters
        {u"sheet2", false},    // the other sheet's name, case ignored
        {u"ZÄHLER X", false},  // likewise, Latin-1 letters included
    };
    // Sheet 1 keeps its default name Sheet2 and sheet 2 becomes "zähler x", which gives the last
    // two cases something to collide with. "Zähler" passes because whole names are compared, not
    // beginnings.
    for (const Case& c : cases) {
        Workbook workbook;
        workbook.create(3);
        ASSERT_TRUE(workbook.setSheetName(2, u"zähler x"));
        EXPECT_EQ(workbook.setSheetName(0, c.name), c.taken) << testing::PrintToString(c.name);
        // A refused name leaves the earlier one in place, here the default from `create`.
        EXPECT_EQ(workbook.sheetName(0), c.taken ? c.name : u"Sheet1");
    }
}

TEST(Workbook, SheetNamingOutsideTheSheetsOrAgainstItselfIsSafe) {
    Workbook workbook;
    // Before `create` there are no sheets, so even index 0 is out of range.
    EXPECT_FALSE(workbook.setSheetName(0, u"meter"));
    workbook.create(2);
    EXPECT_FALSE(workbook.setSheetName(2, u"meter"));
    EXPECT_FALSE(workbook.setSheetName(-1, u"meter"));
    EXPECT_EQ(workbook.sheetName(2), u"");
    // A sheet may take its own name in another case; `create` names the sheets afresh.
    EXPECT_TRUE(workbook.setSheetName(1, u"sheet2"));
    EXPECT_EQ(workbook.sheetName(1), u"sheet2");
    workbook.create(2);
    EXPECT_EQ(workbook.sheetName(1), u"Sheet2");
}

TEST(Worksheet, CellGrowsTheDenseGrid) {
    Worksheet sheet(0);
    EXPECT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.columnCount(), 1);
    // Indexes count from zero: asking for row 5, column 2 makes 6 rows of 3 columns, the cells in
    // between included.
    ASSERT_NE(sheet.cell(5, 2), nullptr);
    EXPECT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.columnCount(), 3);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(sheet.cellAt(r, c), nullptr);
            EXPECT_EQ(sheet.cellAt(r, c)->kind(), CellKind::Empty);
        }
    }
    // Widening later extends the rows made before.
    sheet.cell(1, 1)->setText(u"kept");
    // Only row 0 is asked for column 7, yet row 5 must have it too, because all rows share one
    // width.
    sheet.cell(0, 7);
    EXPECT_EQ(sheet.columnCount(), 8);
    EXPECT_NE(sheet.cellAt(5, 7), nullptr);
    EXPECT_EQ(sheet.cellAt(1, 1)->text(), u"kept");
    // The grid never shrinks.
    sheet.cell(0, 0);
    EXPECT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.columnCount(), 8);
}

// A sheet filled column by column widens a large grid many times: every cell keeps its
// value, and the cells beyond the columns in use stay out of the rows.
TEST(Worksheet, WideningALargeSheetKeepsEveryCell) {
    Worksheet sheet(0);
    constexpr int kRows = 3000;
    constexpr int kColumns = 40;
    for (int c = 0; c < kColumns; ++c) {
        // Rows run in the inner loop, so from the second column on each new column widens 3000
        // existing rows. The value r * 40 + c is unique per cell (row 2, column 3 holds 83), so a
        // cell moved to the wrong place shows up.
        for (int r = 0; r < kRows; ++r) sheet.cell(r, c)->setInteger(r * kColumns + c);
    }
    EXPECT_EQ(sheet.columnCount(), kColumns);
    EXPECT_EQ(sheet.cellAt(0, kColumns), nullptr);
    for (int r = 0; r < kRows; ++r) {
        const Cell* row = sheet.rowCells(r);
        for (int c = 0; c < kColumns; ++c) {
            ASSERT_EQ(row[c].kind(), CellKind::Integer) << r << "," << c;
            ASSERT_EQ(row[c].intValue(), r * kColumns + c) << r << "," << c;
        }
    }
}

TEST(Worksheet, CellOutsideTheLimitsIsNoneAndChangesNothing) {
    Worksheet sheet(0);
    // Each pair lies one step outside rows 0 to 65535 or columns 0 to 255. Spelling out the first
    // std::pair gives the braced list its element type.
    for (const auto& [row, column] : {std::pair{65536, 0}, {0, 256}, {-1, 0}, {0, -1}}) {
        EXPECT_EQ(sheet.cell(row, column), nullptr) << row << "," << column;
    }
    EXPECT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.columnCount(), 1);
    // Row 1 is within the limits but not in the grid yet: `cellAt` returns null there, where
    // `cell` would have made it.
    EXPECT_EQ(sheet.cellAt(1, 0), nullptr);
    EXPECT_EQ(sheet.cellAt(0, 1), nullptr);
    EXPECT_EQ(sheet.cellAt(-1, 0), nullptr);
}

TEST(Worksheet, LastCellMakesTheFullGrid) {
    Worksheet sheet(0);
    // The largest grid possible, 65536 * 256 = 16777216 cells, made by a single call.
    ASSERT_NE(sheet.cell(65535, 255), nullptr);
    EXPECT_EQ(sheet.rowCount(), 65536);
    EXPECT_EQ(sheet.columnCount(), 256);
}

TEST(Cell, KindFollowsTheLastSetter) {
    Cell cell;
    EXPECT_EQ(cell.kind(), CellKind::Empty);
    cell.setText(u"计量数据");
    EXPECT_EQ(cell.kind(), CellKind::Text);
    EXPECT_EQ(cell.text(), u"计量数据");
    cell.setInteger(-7);
    EXPECT_EQ(cell.kind(), CellKind::Integer);
    EXPECT_EQ(cell.intValue(), -7);
    cell.setText(u"x");
    EXPECT_EQ(cell.kind(), CellKind::Text);
    // An empty text empties the cell, so a Text cell has at least one unit.
    cell.setText(u"");
    EXPECT_EQ(cell.kind(), CellKind::Empty);
    EXPECT_TRUE(cell.text().empty());
    cell.setInteger(3);
    cell.clear();
    EXPECT_EQ(cell.kind(), CellKind::Empty);
}

TEST(Cell, CopiesKeepTheirOwnTextAndMovesHandItOn) {
    Cell original;
    original.setText(u"计量数据");
    Cell copy = original;
    // Changing the source after the copy would show through if the two cells shared one text.
    original.setText(u"changed");
    EXPECT_EQ(copy.kind(), CellKind::Text);
    EXPECT_EQ(copy.text(), u"计量数据");
    // The string table files the copy under its own text's hash.
    EXPECT_EQ(copy.textHash(), SharedStringTable::hashOf(u"计量数据"));
    Cell moved = std::move(copy);
    EXPECT_EQ(moved.text(), u"计量数据");
    EXPECT_EQ(copy.kind(), CellKind::Empty);  // never a Text cell without a text
    // A moved-from cell can be assigned again. The next line then overwrites `moved`, and `copy`
    // must not follow it; the hash has to change along with the text.
    copy = moved;
    moved = original;
    EXPECT_EQ(copy.text(), u"计量数据");
    EXPECT_EQ(moved.text(), u"changed");
    EXPECT_EQ(moved.textHash(), SharedStringTable::hashOf(u"changed"));
}

TEST(Cell, TextEndsAtItsFirstZeroUnit) {
    using namespace std::string_literals;
    struct Case {
        std::u16string text;
        CellKind kind;
        std::u16string kept;
    };
    // The s suffix keeps the units after the zero. A plain literal would become a string through a
    // pointer and end at the zero before the cell ever saw it.
    const Case cases[] = {
        {u"ab\0cd"s, CellKind::Text, u"ab"},
        {u"\0ab"s, CellKind::Empty, u""},
        {u"\0"s, CellKind::Empty, u""},
        // Cut at the zero first: what is left is not too long.
        {std::u16string(30000, u'a') + u'\0' + std::u16string(5000, u'b'), CellKind::Text,
         std::u16string(30000, u'a')},
    };
    for (const Case& c : cases) {
        Cell cell;
        // Starting from an integer shows that a text with nothing before its zero clears the
        // earlier value, rather than leaving the cell untouched.
        cell.setInteger(4);
        cell.setText(c.text);
        EXPECT_EQ(cell.kind(), c.kind) << c.text.size();
        EXPECT_EQ(cell.text(), c.kept) << c.text.size();
    }
}

TEST(Cell, OverlongTextIsCutWithoutSplittingASurrogatePair) {
    struct Case {
        std::u16string text;
        size_t kept;
    };
    // One character in two UTF-16 units. The limit keeps units 0 to 32766; after 32766 letters the
    // pair sits at 32766 and 32767, so a plain cut would leave half of it. After 32765 letters it
    // sits at 32765 and 32766 and fits.
    const std::u16string pair = u"\U0001F600";
    const Case cases[] = {
        {std::u16string(32767, u'a'), 32767},
        {std::u16string(40000, u'a'), 32767},
        // The pair would straddle the cut: it goes whole.
        {std::u16string(32766, u'a') + pair + u"b", 32766},
        // The pair ends right at the limit: it stays.
        {std::u16string(32765, u'a') + pair + u"b", 32767},
    };
    for (const Case& c : cases) {
        Cell cell;
        cell.setText(c.text);
        EXPECT_EQ(cell.text(), c.text.substr(0, c.kept));
    }
}

}  // namespace
}  // namespace xls
