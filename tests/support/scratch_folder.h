#pragma once

#include <string>

namespace test_support {

/// A fresh empty folder `name` for one test's files, below a root private to this test
/// process (test programs run side by side); the root is removed when the process ends.
std::string scratchFolder(const std::string& name);

}  // namespace test_support
