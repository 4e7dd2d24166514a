#pragma once

#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"

namespace files_test {

/// How a child process ended and what it reported.
struct ChildResult {
    int exitStatus = -1;  ///< -1 when it did not exit normally
    int signal = 0;       ///< the signal that ended it, 0 when it exited
    std::string report;   ///< what `body` returned, or the text it wrote to `reportFd`
};

/// Runs `body` in a forked child, so limits, user changes and signals stay out of the test
/// process. The child exits 0 after `body` returns; its result text comes back as `report`.
ChildResult runInChild(const std::function<std::string()>& body);

using test_support::scratchFolder;

/// The whole file, or "<missing>" when it cannot be opened.
std::string contentOf(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

/// The names in `folder`, sorted and joined with blanks.
std::string entriesOf(const std::string& folder);

}  // namespace files_test
