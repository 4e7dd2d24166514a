/*
 * Checks that readFile returns regular files byte for byte, refuses other kinds of path and files
 * over the limit with an exact message, and that sizeText words sizes as those messages do.
 */
#include "files/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/files/child_process.h"

namespace files_test {
namespace {

TEST(ReadFile, ReadsRegularFilesWhole) {
    const std::string folder = scratchFolder("read");
    // The second string has an explicit length of 4, which keeps the bytes after its zero; the
    // last is long enough that one small read would not fetch it whole.
    for (const std::string& bytes :
         {std::string(), std::string("a\0b\xff", 4), std::string(200000, 'x')}) {
        writeFile(folder + "/in", bytes);
        // The old text shows that both outputs are replaced, the error too when the read succeeds.
        std::string read = "stale", error = "stale";
        EXPECT_TRUE(files::readFile(folder + "/in", read, error));
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(error, "");
    }
}

TEST(ReadFile, RefusesWhatIsNoFileOrTooLarge) {
    const std::string folder = scratchFolder("refuse");
    std::filesystem::create_directories(folder + "/dir");
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    writeFile(folder + "/101", std::string(101, 'x'));
    // A sparse file has its size without using the disk.
    ASSERT_EQ(truncate((writeFile(folder + "/big", ""), folder + "/big").c_str(), 300ll << 20), 0);
    struct Case {
        std::string path;
        std::uint64_t limit;
        std::string error;
    };
    // No process writes to the FIFO, so an ordinary blocking open for reading would hang there; it
    // has to be refused without waiting. The 101-byte file is one byte over its limit of 100.
    const Case cases[] = {
        {folder + "/missing", files::kMaxInputSize, "No such file or directory"},
        {folder + "/dir", files::kMaxInputSize, "it is a folder, not a file that can be read"},
        {folder + "/fifo", files::kMaxInputSize, "it is a FIFO, not a file that can be read"},
        {"/dev/zero", files::kMaxInputSize,
         "it is a character device, not a file that can be read"},
        {folder + "/101", 100,
         "it holds 101 bytes, more than the 100 bytes that an input may have"},
        {folder + "/big", files::kMaxInputSize,
         "it holds 300 MiB (314572800 bytes), more than the 256 MiB (268435456 bytes) that an "
         "input may have"},
    };
    for (const Case& c : cases) {
        std::string bytes, error;
        EXPECT_FALSE(files::readFile(c.path, bytes, error, c.limit)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

// The wording changes at 1024 * 1024 = 1048576 bytes; one byte less is still given in plain bytes.
// 1572864 is one and a half times that, hence 1.5 MiB.
TEST(ReadFile, SizesReadAsUsersExpect) {
    EXPECT_EQ(files::sizeText(0), "0 bytes");
    EXPECT_EQ(files::sizeText(1048575), "1048575 bytes");
    EXPECT_EQ(files::sizeText(1048576), "1 MiB (1048576 bytes)");
    EXPECT_EQ(files::sizeText(1572864), "1.5 MiB (1572864 bytes)");
}

}  // namespace
}  // namespace files_test
