#pragma once

#include <string>
#include <vector>

#include "poll/modbus_output.h"

namespace cli {

/// The columns of the unit map, in order.
extern const std::vector<std::string> kModbusMapColumns;

/// Writes the unit map to `path` through a safe replace: a workbook of one sheet when the name
/// ends in ".xls" (any case), else CSV. Both have the header row of `kModbusMapColumns`, then
/// one row per record: unit, first register, secondary address, record id, point name,
/// quantity, storage, tariff, subunit (empty for a record without them), unit of measure.
/// False with a readable `error`; the file is then as it was.
bool writeModbusMap(const std::string& path, const std::vector<poll::ModbusMapRow>& rows,
                    std::string& error);

}  // namespace cli
