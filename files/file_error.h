#pragma once

#include <string>

namespace files {

/// Why an operation on a file in `folder` failed with `error` (an errno value), as a user
/// reads it: the cause in plain words, then the system's own text in brackets, e.g.
/// "the disk is full (No space left on device)", "the folder /a/b does not exist (No such
/// file or directory)" or, for a folder that exists, "the folder /proc/sys takes no new files
/// (No such file or directory)".
std::string describeFileError(int error, const std::string& folder);

/// The folder that holds the file `path` names, as `describeFileError` takes it: "." for a bare
/// name, "/" for a file at the root.
std::string folderOf(const std::string& path);

/// True when `folder` names an existing folder. A failure with ENOENT in a folder that exists
/// comes from a file system that makes no new files (/proc), not from a missing folder.
bool folderExists(const std::string& folder);

/// The kind of a file that is not a regular one, for refusals: "a folder", "a FIFO",
/// "a character device", "a block device", "a socket" or "not a regular file".
/// `mode` is a `st_mode` value.
std::string fileKindText(unsigned mode);

}  // namespace files
