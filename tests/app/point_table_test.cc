/*
 * Checks the six-column sheet that fillPointTable writes for a list of points, and the file that
 * savePointTable makes of such a list. The table tests fill a workbook in memory and read it back
 * cell by cell, looking at the kind of each cell as well as its content. The save test works in a
 * folder named after the process id, so parallel runs do not meet, and removes it at the end.
 */
#include "app/core/point_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "xls/workbook.h"

namespace app {
namespace {

std::unique_ptr<DataPoint> makePoint(std::u16string id, std::u16string name) {
    auto point = std::make_unique<DataPoint>();
    point->id = std::move(id);
    point->name = std::move(name);
    // Unit, value and function are filled in although no column shows them; the tests would notice
    // if one slipped into the sheet.
    point->unit = u"kWh";
    point->value = u"12345";
    point->function = u"Instantaneous value";
    return point;
}

void expectText(const xls::Worksheet& sheet, int row, int column, const std::u16string& text) {
    const xls::Cell* cell = sheet.cellAt(row, column);
    // Leaves the helper before a null cell is dereferenced.
    ASSERT_NE(cell, nullptr) << row << "," << column;
    EXPECT_EQ(cell->kind(), xls::CellKind::Text) << row << "," << column;
    EXPECT_EQ(cell->text(), text) << row << "," << column;
}

void expectEmpty(const xls::Worksheet& sheet, int row, int column) {
    const xls::Cell* cell = sheet.cellAt(row, column);
    // A cell left empty inside the table must still exist as a cell; a null pointer counts as a
    // failure here.
    ASSERT_NE(cell, nullptr) << row << "," << column;
    EXPECT_EQ(cell->kind(), xls::CellKind::Empty) << row << "," << column;
}

TEST(PointTable, HeaderThenOneNumberedRowPerPointInListOrder) {
    PointList points;
    points.push_back(makePoint(u"0", u"Energy"));
    points.push_back(makePoint(u"7", u""));  // an empty name leaves its cell empty
    points.push_back(makePoint(u"", u"Time Point"));

    xls::Workbook workbook;
    // The sheet has to exist before the fill, which adds none itself.
    workbook.create(1);
    fillPointTable(workbook, points);
    const xls::Worksheet& sheet = *workbook.sheet(0);

    ASSERT_EQ(sheet.rowCount(), 4);
    ASSERT_EQ(sheet.columnCount(), 6);
    const std::u16string header[] = {u"id",         u"Name",     u"RegType",
                                     u"RegAddress", u"DataType", u"Description"};
    for (int column = 0; column < 6; ++column) expectText(sheet, 0, column, header[column]);

    for (int row = 1; row <= 3; ++row) {
        const xls::Cell* number = sheet.cellAt(row, 0);
        ASSERT_EQ(number->kind(), xls::CellKind::Integer);
        // The first column counts rows from 1 and has nothing to do with the point's id, which
        // goes to column 3: the point with id 7 is number 2.
        EXPECT_EQ(number->intValue(), row);
        expectText(sheet, row, 2, u"计量数据");
        expectText(sheet, row, 4, u"Float");
        expectEmpty(sheet, row, 5);
    }
    expectText(sheet, 1, 1, u"Energy");
    expectText(sheet, 1, 3, u"0");
    expectEmpty(sheet, 2, 1);
    expectText(sheet, 2, 3, u"7");
    expectText(sheet, 3, 1, u"Time Point");
    expectEmpty(sheet, 3, 3);
}

TEST(PointTable, WithoutPointsOnlyTheHeaderRow) {
    xls::Workbook workbook;
    workbook.create(1);
    fillPointTable(workbook, {});
    EXPECT_EQ(workbook.sheet(0)->rowCount(), 1);
    EXPECT_EQ(workbook.sheet(0)->columnCount(), 6);
}

TEST(PointTable, WorkbookWithoutSheetIsLeftAlone) {
    xls::Workbook workbook;  // never created: there is no sheet 0
    PointList points;
    points.push_back(makePoint(u"0", u"Energy"));
    fillPointTable(workbook, points);
    EXPECT_EQ(workbook.sheetCount(), 0);
}

TEST(PointTable, SaveReportsWhetherTheFileWasWritten) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("point_table_test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    PointList points;
    points.push_back(makePoint(u"0", u"Energy"));

    const std::filesystem::path saved = folder / "MBus.xls";
    // A leftover text shows that a successful save clears the reason.
    std::string reason = "stale";
    EXPECT_TRUE(savePointTable(points, saved.string(), reason));
    EXPECT_EQ(reason, "");
    EXPECT_GT(std::filesystem::file_size(saved), 0u);

    // The parent folder does not exist. The save must name it in the reason and must not create
    // it, which the check after this one confirms.
    EXPECT_FALSE(savePointTable(points, (folder / "missing" / "MBus.xls").string(), reason));
    EXPECT_EQ(reason, "the folder " + (folder / "missing").string() +
                          " does not exist (No such file or directory)");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace app
