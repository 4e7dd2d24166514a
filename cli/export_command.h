#pragma once

#include <string>
#include <vector>

namespace cli {

/// `duvaro-cli export --xml FILE --xls FILE`: the point table of a saved XML reading.
/// `args` are the words after "export". Returns the exit status: 0 success, 64 bad usage,
/// 66 the XML file cannot be read, 73 the workbook cannot be written.
int runExportCommand(const std::vector<std::string>& args);

}  // namespace cli
