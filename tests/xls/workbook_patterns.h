#pragma once

#include <cstdint>
#include <string>

#include "xls/workbook.h"

// Large layouts that the tests and the benchmark fill from rules, so that the checker
// (check_workbook.py) can compute every expected cell instead of reading a list of them.
namespace xls {

inline std::u16string toU16(int64_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

/// The point table of an export: a header row, then `points` rows of the row number, a
/// name, the register type, the register address as text and the data type; column 5 is
/// left empty.
inline void fillExport(Worksheet& sheet, int points) {
    const char16_t* header[] = {u"id",         u"Name",     u"RegType",
                                u"RegAddress", u"DataType", u"Description"};
    for (int c = 0; c < 6; ++c) sheet.cell(0, c)->setText(header[c]);
    for (int n = 1; n <= points; ++n) {
        sheet.cell(n, 0)->setInteger(n);
        sheet.cell(n, 1)->setText(u"累积流量 " + toU16(n % 97));
        sheet.cell(n, 2)->setText(u"计量数据");
        sheet.cell(n, 3)->setText(toU16(n));
        sheet.cell(n, 4)->setText(u"Float");
    }
    sheet.cell(points, 5);
}

/// A few cells of every kind: texts that need escaping, surrogate pairs and the shared
/// string table's repeats; integers at and beyond the RK limits; a text cut to its limit that
/// spans several CONTINUE records.
inline void fillMixedCells(Worksheet& sheet) {
    const std::u16string texts[] = {u"id", u"计量数据", u"say \"hi\", then\nleave",
                                    u"\U0001F600 wide", u"Float"};
    for (int c = 0; c < 5; ++c) sheet.cell(0, c)->setText(texts[c]);
    const int32_t integers[] = {-1,        0,          1,          -536870912,     536870911,
                                536870912, -536870913, 2147483647, -2147483647 - 1};
    for (int c = 0; c < 9; ++c) sheet.cell(1, c)->setInteger(integers[c]);
    sheet.cell(2, 3)->setText(u"Float");                      // shared with row 0
    sheet.cell(3, 0)->setText(std::u16string(40000, u'长'));  // cut to 32767, several CONTINUEs
    sheet.cell(3, 1)->setInteger(5);
    sheet.cell(4, 8)->setText(u"last");
}

/// A grid cycling through five kinds of cell: empty, an integer often outside the RK range,
/// a small integer (so the two make MULRK runs when both fit), a text of its own and a
/// shared text.
inline void fillGrid(Worksheet& sheet, int rows, int columns) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int64_t k = int64_t{r} * columns + c;
            Cell& cell = *sheet.cell(r, c);
            switch (k % 5) {
                case 1:
                    cell.setInteger(static_cast<int32_t>(static_cast<uint32_t>(k) * 2654435761u));
                    break;
                case 2:
                    cell.setInteger(static_cast<int32_t>(k - 500000));
                    break;
                case 3:
                    // Appended, not `u"r" + std::u16string`: GCC 12 at -O3 reports a false
                    // -Wrestrict in that operator+.
                    cell.setText(
                        std::u16string(u"r").append(toU16(r)).append(u"c").append(toU16(c)));
                    break;
                case 4:
                    cell.setText(u"same");
                    break;
                default:
                    break;
            }
        }
    }
}

}  // namespace xls
