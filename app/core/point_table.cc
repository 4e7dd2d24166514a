#include "app/core/point_table.h"

#include "text/ansi_text.h"
#include "xls/workbook.h"

namespace app {
namespace {

const char16_t* const kHeader[] = {u"id",         u"Name",     u"RegType",
                                   u"RegAddress", u"DataType", u"Description"};

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// A lone surrogate (a document may carry one as "&#xD800;") is no character, and readers of
// the workbook refuse a file that holds one; it becomes U+FFFD, as it does everywhere else.
std::u16string wellFormed(const std::u16string& text) {
    bool hasSurrogate = false;
    for (const char16_t unit : text) hasSurrogate = hasSurrogate || isSurrogate(unit);
    if (!hasSurrogate) return text;
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t code = text::takeCodePoint(text, i);
        if (code == 0xFFFD && i - start == 1) {
            out.push_back(u'\uFFFD');
        } else {
            out.append(text, start, i - start);
        }
    }
    return out;
}

}  // namespace

void fillPointTable(xls::Workbook& workbook, const PointList& points, int sheetIndex) {
    xls::Worksheet* sheet = workbook.sheet(sheetIndex);
    if (sheet == nullptr) return;
    for (int column = 0; column < 6; ++column) {
        if (xls::Cell* cell = sheet->cell(0, column)) cell->setText(kHeader[column]);
    }
    int row = 0;
    for (const std::unique_ptr<DataPoint>& point : points) {
        ++row;
        // Beyond the sheet's last row there is nowhere to write; `savePointTable` refuses such
        // a list before it gets here.
        xls::Cell* number = sheet->cell(row, 0);
        if (number == nullptr) break;
        number->setInteger(row);
        sheet->cell(row, 1)->setText(wellFormed(point->name));
        sheet->cell(row, 2)->setText(u"计量数据");
        sheet->cell(row, 3)->setText(wellFormed(point->id));
        sheet->cell(row, 4)->setText(u"Float");
    }
}

std::string pointTableProblem(const PointList& points) {
    if (points.size() <= kMaxTablePoints) return {};
    return "the reading holds " + std::to_string(points.size()) + " records, more than the " +
           std::to_string(kMaxTablePoints) + " rows of a sheet";
}

bool savePointTable(const PointList& points, const std::string& path, std::string& reason) {
    int errorNumber = 0;
    return savePointTable(points, path, reason, errorNumber);
}

bool savePointTable(const PointList& points, const std::string& path, std::string& reason,
                    int& errorNumber) {
    errorNumber = 0;
    // Refused whole rather than cut: a table without its last records looks complete.
    reason = pointTableProblem(points);
    if (!reason.empty()) return false;
    xls::Workbook workbook;
    workbook.create(1);
    fillPointTable(workbook, points);
    if (workbook.saveAs(path)) return true;
    reason =
        workbook.fileError().empty() ? "the workbook could not be built" : workbook.fileError();
    errorNumber = workbook.fileErrorNumber();
    return false;
}

}  // namespace app
