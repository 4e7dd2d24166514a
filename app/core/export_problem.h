#pragma once

#include <string>

namespace app {

/// Why an export into `path` failed, for the line under the dialog's "导出'%s'文件失败，该文件被
/// 占用!" (which blames a file in use, whatever the cause): the cause in Chinese by the errno,
/// with the system's own text in brackets. `errorNumber` and `reason` are as `savePointTable`
/// gives them; with no errno (a refusal of our own) the cause says what the target is, or
/// that the workbook could not be written, with `reason` in brackets.
std::string exportFailureCause(const std::string& path, int errorNumber, const std::string& reason);

}  // namespace app
