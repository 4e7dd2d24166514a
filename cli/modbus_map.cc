#include "cli/modbus_map.h"

#include "cli/text_table.h"
#include "files/replace_file.h"
#include "text/ansi_text.h"
#include "xls/workbook.h"

namespace cli {
namespace {

bool isWorkbookPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return suffix == ".xls";
}

template <typename Number>
std::string optionalText(const std::optional<Number>& number) {
    return number ? std::to_string(*number) : std::string();
}

std::vector<std::string> fieldsOf(const poll::ModbusMapRow& row) {
    const modbus::RecordPoint& point = row.point;
    return {std::to_string(row.unit),
            std::to_string(row.firstRegister),
            row.secondaryAddress,
            std::to_string(point.recordId),
            point.name,
            point.quantity,
            optionalText(point.storage),
            optionalText(point.tariff),
            optionalText(point.subunit),
            point.unit};
}

// The columns of numbers: unit, register, record id, storage, tariff, subunit.
bool isNumberColumn(int column) {
    return column == 0 || column == 1 || column == 3 || (column >= 6 && column <= 8);
}

// Numbers go in as numbers, so a spreadsheet sorts and filters them as such; a storage number
// past 32 bits stays a text.
void setCell(xls::Worksheet& sheet, int row, int column, const std::string& text) {
    xls::Cell* cell = sheet.cell(row, column);
    if (cell == nullptr || text.empty()) return;
    const bool digits = text.size() <= 9 && text.find_first_not_of("0123456789") == text.npos;
    if (digits && isNumberColumn(column)) {
        cell->setInteger(std::stoi(text));
    } else {
        cell->setText(text::ansiToUtf16(text));
    }
}

bool writeWorkbook(const std::string& path, const std::vector<poll::ModbusMapRow>& rows,
                   std::string& error) {
    if (rows.size() + 1 > static_cast<std::size_t>(xls::Worksheet::kMaxRows)) {
        error = "the map has " + std::to_string(rows.size()) + " rows, more than a sheet holds";
        return false;
    }
    xls::Workbook workbook;
    workbook.create(1);
    xls::Worksheet& sheet = *workbook.sheet(0);
    for (std::size_t column = 0; column < kModbusMapColumns.size(); ++column)
        sheet.cell(0, static_cast<int>(column))
            ->setText(text::ansiToUtf16(kModbusMapColumns[column]));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::vector<std::string> fields = fieldsOf(rows[row]);
        for (std::size_t column = 0; column < fields.size(); ++column)
            setCell(sheet, static_cast<int>(row) + 1, static_cast<int>(column), fields[column]);
    }
    if (workbook.saveAs(path)) return true;
    error = workbook.fileError().empty() ? "the workbook could not be built" : workbook.fileError();
    return false;
}

}  // namespace

const std::vector<std::string> kModbusMapColumns = {
    "unit",    "register", "secondary_address", "record_id",      "point_name", "quantity",
    "storage", "tariff",   "subunit",           "unit_of_measure"};

bool writeModbusMap(const std::string& path, const std::vector<poll::ModbusMapRow>& rows,
                    std::string& error) {
    if (isWorkbookPath(path)) return writeWorkbook(path, rows, error);
    std::string text = csvLine(kModbusMapColumns);
    for (const poll::ModbusMapRow& row : rows) text += csvLine(fieldsOf(row));
    return files::replaceFile(path, text, error);
}

}  // namespace cli
