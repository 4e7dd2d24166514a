#pragma once

#include <string>
#include <vector>

namespace poll_test {

/// The rows of one query of the SQLite file at `path`, opened read-only, as text: columns
/// separated by "|", NULL for a null. Waits up to 10 s for a writer's lock; empty when the file
/// cannot be opened.
std::vector<std::string> query(const std::string& path, const std::string& sql);

}  // namespace poll_test
