#pragma once

#include <string>

namespace files {

/// Makes the folder `path` and every folder above it that is missing, as `mkdir -p` does
/// (mode 0777 less the umask). True when `path` is a folder afterwards, also when it was one
/// already. False with `error` saying which part could not be made and why, or which part is
/// something other than a folder ("readings/2026 is a regular file, not a folder").
bool makeFolders(const std::string& path, std::string& error);

}  // namespace files
