#pragma once

namespace cli {

/// `duvaro-cli history --db FILE [--id N] [--from T] [--to T] (--xls FILE | --format
/// table|json|csv)`: exports the reading history. `argv[0]` is the sub-command's name.
/// Returns 0, 64 on bad usage, 66 when the history cannot be read, 73 when the workbook
/// cannot be written.
int runHistoryCommand(int argc, char** argv);

}  // namespace cli
