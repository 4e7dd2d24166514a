#pragma once

namespace cli {

/// `duvaro-cli export --xml FILE --xls FILE`: the point table of a saved XML reading.
/// `argv[0]` is the sub-command's name. Returns the exit status: 0 success, 64 bad usage,
/// 66 the XML file cannot be read, 73 the workbook cannot be written.
int runExportCommand(int argc, char** argv);

}  // namespace cli
