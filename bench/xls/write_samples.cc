// Writes a set of workbooks into a folder: the export table, grids of every kind of cell,
// several sheets, texts across many SST pieces and the full empty grid. Built against two
// versions of the writer (compare_output.sh), the files must be identical byte for byte.
//
// Usage: xls_write_samples FOLDER
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/xls/workbook_patterns.h"
#include "xls/workbook.h"

namespace {

using Fill = std::function<void(xls::Workbook&)>;

void mixedCells(xls::Workbook& workbook) {
    xls::Worksheet& sheet = *workbook.sheet(0);
    xls::fillMixedCells(sheet);
    // Kinds changed after being set.
    sheet.cell(5, 0)->setText(u"gone");
    sheet.cell(5, 0)->setInteger(9);
    sheet.cell(5, 1)->setInteger(9);
    sheet.cell(5, 1)->setText(u"now text");
    sheet.cell(5, 2)->setText(u"cleared");
    sheet.cell(5, 2)->clear();
}

void manyStrings(xls::Workbook& workbook) {
    xls::Worksheet& sheet = *workbook.sheet(0);
    for (int r = 0; r < 20000; ++r) {
        sheet.cell(r, 0)->setText(u"text number " + std::u16string(r % 50, u'x') + u"!" +
                                  std::u16string(1, static_cast<char16_t>(u'a' + r % 26)) + u"_" +
                                  xls::toU16(r));
        sheet.cell(r, 1)->setInteger(r);
        sheet.cell(r, 2)->setInteger(-r);
        if (r % 7 == 0) sheet.cell(r, 3)->setText(std::u16string(r % 9000 + 1, u'a' + r % 5));
    }
}

void threeSheets(xls::Workbook& workbook) {
    workbook.create(3);
    workbook.sheet(0)->cell(0, 0)->setText(u"first");
    workbook.sheet(1)->cell(70, 3)->setText(u"second");
    workbook.sheet(2)->cell(40, 2)->setInteger(3);
    workbook.sheet(2)->cell(40, 1)->setText(u"first");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<std::pair<std::string, Fill>> samples = {
        {"untouched", [](xls::Workbook&) {}},
        {"export", [](xls::Workbook& w) { xls::fillExport(*w.sheet(0), 65535); }},
        {"export-short", [](xls::Workbook& w) { xls::fillExport(*w.sheet(0), 40); }},
        {"mixed", mixedCells},
        {"many-strings", manyStrings},
        {"three-sheets", threeSheets},
        {"grid", [](xls::Workbook& w) { xls::fillGrid(*w.sheet(0), 4000, 256); }},
        {"grid-narrow", [](xls::Workbook& w) { xls::fillGrid(*w.sheet(0), 3000, 7); }},
        {"full-empty-grid", [](xls::Workbook& w) { w.sheet(0)->cell(65535, 255); }},
    };
    int failures = 0;
    for (const auto& [name, fill] : samples) {
        xls::Workbook workbook;
        workbook.create(1);
        fill(workbook);
        // Saved twice: the second save reuses the memory of the first and must not differ.
        for (const char* suffix : {".xls", ".again.xls"}) {
            if (!workbook.saveAs(folder + "/" + name + suffix)) {
                std::fprintf(stderr, "%s: save failed\n", name.c_str());
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
