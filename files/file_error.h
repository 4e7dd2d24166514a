#pragma once

#include <string>

namespace files {

/// Why an operation on a file in `folder` failed with `error` (an errno value), as a user
/// reads it: the cause in plain words, then the system's own text in brackets, e.g.
/// "the disk is full (No space left on device)" or "the folder /a/b does not exist (No such
/// file or directory)".
std::string describeFileError(int error, const std::string& folder);

/// The kind of a file that is not a regular one, for refusals: "a folder", "a FIFO",
/// "a character device", "a block device", "a socket" or "not a regular file".
/// `mode` is a `st_mode` value.
std::string fileKindText(unsigned mode);

}  // namespace files
