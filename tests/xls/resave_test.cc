// A workbook saved again after its cells changed gives the bytes of a new workbook holding
// the same cells: what one save remembers of its texts never leaks into the next.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "xls/workbook.h"

namespace xls {
namespace {

using Stream = std::vector<uint8_t>;

/// A new workbook whose cells are copies, made without any earlier save.
Stream freshStream(Workbook& workbook) {
    Workbook fresh;
    fresh.create(workbook.sheetCount());
    for (int s = 0; s < workbook.sheetCount(); ++s) {
        EXPECT_TRUE(fresh.setSheetName(s, workbook.sheetName(s)));
        const Worksheet& sheet = *workbook.sheet(s);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (int c = 0; c < sheet.columnCount(); ++c) {
                *fresh.sheet(s)->cell(r, c) = *sheet.cellAt(r, c);
            }
        }
    }
    Stream stream;
    EXPECT_TRUE(fresh.buildStream(stream));
    return stream;
}

/// Two sheets of texts that repeat within and across columns and sheets.
void fill(Workbook& workbook) {
    workbook.create(2);
    for (int s = 0; s < 2; ++s) {
        Worksheet& sheet = *workbook.sheet(s);
        for (int r = 0; r < 40; ++r) {
            sheet.cell(r, 0)->setText(u"t" +
                                      std::u16string(1, static_cast<char16_t>(u'a' + r % 7)));
            sheet.cell(r, 1)->setText(u"u" +
                                      std::u16string(r + 1, static_cast<char16_t>(u'0' + s)));
            sheet.cell(r, 2)->setInteger(r);
            sheet.cell(r, 3)->setText(u"same");
        }
    }
}

struct Change {
    const char* name;
    std::function<void(Workbook&)> apply;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class Resave : public ::testing::TestWithParam<Change> {};

TEST_P(Resave, GivesTheBytesOfAFreshWorkbook) {
    Workbook workbook;
    fill(workbook);
    Stream stream;
    ASSERT_TRUE(workbook.buildStream(stream));
    GetParam().apply(workbook);
    // The first save after the change, then one more with nothing changed in between.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(workbook.buildStream(stream));
        EXPECT_EQ(stream, freshStream(workbook)) << "save " << save;
    }
}

Cell& at(Workbook& workbook, int sheet, int row, int column) {
    return *workbook.sheet(sheet)->cell(row, column);
}

// A cell of another workbook that was saved, holding `text` as its third string: a memo
// of that save would file it as new when it comes third here too, as it does at (0, 2).
Cell& savedCellOfAnotherWorkbook(const std::u16string& text) {
    static Workbook other;
    other.create(1);
    other.sheet(0)->cell(0, 0)->setText(u"x");
    other.sheet(0)->cell(0, 1)->setText(u"y");
    other.sheet(0)->cell(0, 2)->setText(text);
    Stream stream;
    other.buildStream(stream);
    return *other.sheet(0)->cell(0, 2);
}

const Change kChanges[] = {
    {"Nothing", [](Workbook&) {}},
    {"NewTextInTheMiddle", [](Workbook& w) { at(w, 0, 20, 1).setText(u"brand new"); }},
    // "ta" comes again further down, after the new text took its place.
    {"NewTextWhereARepeatedOneFirstCame", [](Workbook& w) { at(w, 0, 0, 0).setText(u"new"); }},
    {"LaterCellTakesAnEarlierText", [](Workbook& w) { at(w, 1, 30, 1).setText(u"u0"); }},
    {"EarlyCellTakesALaterText", [](Workbook& w) { at(w, 0, 0, 0).setText(u"u1111"); }},
    // The second string is now the first: its old cell must not add it again.
    {"FirstCellTakesTheNextText", [](Workbook& w) { at(w, 0, 0, 0).setText(u"u0"); }},
    {"FirstTextCleared", [](Workbook& w) { at(w, 0, 0, 0).clear(); }},
    {"TextBecomesAnInteger", [](Workbook& w) { at(w, 0, 5, 1).setInteger(5); }},
    {"CellsSwapped", [](Workbook& w) { std::swap(at(w, 0, 2, 1), at(w, 1, 35, 1)); }},
    {"CellMovedUp", [](Workbook& w) { at(w, 0, 0, 2) = std::move(at(w, 1, 39, 1)); }},
    {"CellCopied", [](Workbook& w) { at(w, 0, 0, 2) = at(w, 1, 39, 1); }},
    {"TextsBeforeAllOthers",
     [](Workbook& w) {
         w.sheet(0)->cell(0, 4)->setText(u"first");
         w.sheet(0)->cell(0, 5)->setText(u"tb");
     }},
    {"CellFromAnotherSavedWorkbook",
     [](Workbook& w) { at(w, 0, 0, 2) = std::move(savedCellOfAnotherWorkbook(u"elsewhere")); }},
    {"CellFromAnotherWorkbookWithAKnownText",
     [](Workbook& w) { at(w, 0, 0, 2) = std::move(savedCellOfAnotherWorkbook(u"ta")); }},
    {"RecreatedWithTheSameTexts", [](Workbook& w) { fill(w); }},
    // The sheet's name is in the globals, whose size places every sheet after them.
    {"SheetRenamed", [](Workbook& w) { w.setSheetName(0, u"a much longer name"); }},
};

INSTANTIATE_TEST_SUITE_P(Changes, Resave, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Edits between saves, each save against a fresh workbook: new texts where unique ones
// were, then the old texts back, then one that the table holds further on.
TEST(Resave, EveryOneOfSeveralEditsGivesTheBytesOfAFreshWorkbook) {
    Workbook workbook;
    fill(workbook);
    Stream stream;
    ASSERT_TRUE(workbook.buildStream(stream));
    const std::u16string texts[] = {u"x", u"y", u"u00000", u"u0000000000", u"tc", u"u1"};
    for (int round = 0; round < 6; ++round) {
        at(workbook, 0, 4, 1).setText(texts[round]);
        at(workbook, 1, 9, 1).setText(texts[5 - round]);
        ASSERT_TRUE(workbook.buildStream(stream));
        EXPECT_EQ(stream, freshStream(workbook)) << "round " << round;
    }
}

// A cell away from the sheet for one save comes back with what the save before that made of
// its text, while a new cell with the same text took another place in the table meanwhile.
TEST(Resave, CellBackFromBeforeTheLastSaveIsNotFiledTwice) {
    Workbook workbook;
    workbook.create(1);
    at(workbook, 0, 0, 0).setText(u"p");
    at(workbook, 0, 0, 1).setText(u"q");
    at(workbook, 0, 0, 2).setText(u"t");
    Stream stream;
    ASSERT_TRUE(workbook.buildStream(stream));
    Cell away = std::move(at(workbook, 0, 0, 2));
    at(workbook, 0, 0, 1).setText(u"t");
    ASSERT_TRUE(workbook.buildStream(stream));
    at(workbook, 0, 0, 2) = std::move(away);
    ASSERT_TRUE(workbook.buildStream(stream));
    EXPECT_EQ(stream, freshStream(workbook));
}

}  // namespace
}  // namespace xls
