#pragma once

#include <string>

#include "app/core/data_point.h"

namespace xls {
class Workbook;
}

namespace app {

/// Writes the point table into sheet 0 of a created workbook: the header row "id", "Name",
/// "RegType", "RegAddress", "DataType", "Description", then for the n-th point (n from 1) the row
/// n: the integer n, its `name`, "计量数据", its `id`, "Float"; column 5 of the data rows stays
/// empty. Does nothing when the workbook has no sheet 0.
void fillPointTable(xls::Workbook& workbook, const PointList& points);

/// Builds a one-sheet workbook with the point table and saves it at `path` (UTF-8), replacing a
/// file of that name. Returns false when the file could not be written completely.
bool savePointTable(const PointList& points, const std::string& path);

}  // namespace app
