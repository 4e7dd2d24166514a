/*
 * Hands out empty folders under a root named with the process id. The root is a function-local
 * static, set up on first use, whose destructor deletes the whole tree at normal exit.
 */
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace test_support {
namespace {

const std::filesystem::path& scratchRoot() {
    struct Root {
        std::filesystem::path path =
            std::filesystem::path(testing::TempDir()) / ("duvaro-test-" + std::to_string(getpid()));
        ~Root() {
            // The error_code overload reports a failed removal instead of throwing, which in a
            // destructor would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Root root;
    return root.path;
}

}  // namespace

std::string scratchFolder(const std::string& name) {
    const std::filesystem::path folder = scratchRoot() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

}  // namespace test_support
