/*
 * Checks files::makeFolders, which makes a folder together with its missing parents and gives the
 * reason when it cannot. The tests go from paths that work, through paths blocked by something
 * that is no folder, to a file system that takes no new entries. The last one mounts in a forked
 * child, so the test process keeps its own view of the disk.
 */
#include "files/make_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/files/child_process.h"
#include "tests/support/private_mount.h"

namespace files_test {
namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(MakeFolders, MakesWhatIsMissingAsMkdirPDoes) {
    const std::string folder = scratchFolder("make");
    std::filesystem::create_directories(folder + "/there");
    // Missing parents, a trailing slash, doubled slashes and a folder that already exists must all
    // succeed.
    for (const std::string& path : {folder + "/readings", folder + "/a/b/c", folder + "/d/",
                                    folder + "//e//f", folder + "/there"}) {
        std::string error;
        EXPECT_TRUE(files::makeFolders(path, error)) << path << ": " << error;
        EXPECT_TRUE(isFolder(path)) << path;
        EXPECT_EQ(error, "");
    }
}

TEST(MakeFolders, NamesThePartThatIsNoFolder) {
    const std::string folder = scratchFolder("make_refused");
    writeFile(folder + "/file", "x");
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {folder + "/file", folder + "/file is a regular file, not a folder"},
        {folder + "/file/sub/sub", folder + "/file is a regular file, not a folder"},
        {"/dev/null/x", "/dev/null is a character device, not a folder"},
        {"", "no folder named"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(files::makeFolders(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    // The refusal must leave nothing behind below the file.
    EXPECT_FALSE(std::filesystem::exists(folder + "/file/sub"));
}

// A folder that cannot be made says why, in a read-only file system that even root cannot
// write (a tmpfs in a mount namespace of the child's own, where allowed).
TEST(MakeFolders, SaysWhyAFolderCannotBeMade) {
    const std::string folder = scratchFolder("make_read_only");
    const ChildResult child = runInChild([&]() -> std::string {
        if (!test_support::enterPrivateMountNamespace() ||
            !test_support::mountTmpfs(folder, 64 * 1024) || !test_support::remountReadOnly(folder))
            return "skip";
        std::string error;
        // Two levels are missing here, and the error names the upper one, "readings", where the
        // work stops.
        return files::makeFolders(folder + "/readings/2026", error) ? "made" : error;
    });
    // The child can only report that it may not mount; skipping has to happen in the test process.
    if (child.report == "skip") GTEST_SKIP() << "no permission to mount a tmpfs";
    EXPECT_EQ(child.report, "cannot make the folder " + folder + "/readings: the folder " + folder +
                                " is on a read-only file system (Read-only file system)");
}

}  // namespace
}  // namespace files_test
