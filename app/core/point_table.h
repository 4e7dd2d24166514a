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
/// empty. Does nothing when the workbook has no sheet `sheetIndex` (a whole-bus table has one
/// sheet per meter).
void fillPointTable(xls::Workbook& workbook, const PointList& points, int sheetIndex = 0);

/// The most points a point table holds: a sheet's rows without the header row.
constexpr std::size_t kMaxTablePoints = 65535;

/// Why `points` do not fit a point table ("the reading holds 70000 records, more than the 65535
/// rows of a sheet"), or empty when they fit.
std::string pointTableProblem(const PointList& points);

/// Builds a one-sheet workbook with the point table and saves it at `path` (UTF-8), replacing a
/// file of that name through a safe replace (an existing file stays as it was on failure).
/// Returns false, with `reason` saying why, when the points do not fit a sheet or the file
/// could not be written completely.
bool savePointTable(const PointList& points, const std::string& path, std::string& reason);
/// The same, with `errorNumber` the errno behind a failure on disk (0 when the system refused
/// nothing: too many points, a target that is a folder).
bool savePointTable(const PointList& points, const std::string& path, std::string& reason,
                    int& errorNumber);

}  // namespace app
