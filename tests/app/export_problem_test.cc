#include "app/core/export_problem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/scratch_folder.h"

namespace app {
namespace {

TEST(ExportProblem, CauseByErrnoInChineseWithTheSystemsText) {
    const std::string folder = test_support::scratchFolder("export-problem");
    struct Case {
        std::string path;
        int errorNumber;
        std::string reason;
        std::string text;
    };
    const Case cases[] = {
        {folder + "/missing/MBus.xls", ENOENT, "",
         "文件夹 " + folder + "/missing 不存在 (No such file or directory)"},
        // A folder that is there and still answers ENOENT makes no files: /proc, /sys.
        {"/proc/sys/MBus.xls", ENOENT, "",
         "文件夹 /proc/sys 中不能新建文件 (No such file or directory)"},
        {"/home/u/MBus.xls", EACCES, "", "没有在文件夹 /home/u 中写入的权限 (Permission denied)"},
        {"/media/cd/MBus.xls", EROFS, "",
         "文件夹 /media/cd 所在的文件系统是只读的 (Read-only file system)"},
        {"MBus.xls", ENOSPC, "", "磁盘已满 (No space left on device)"},
        {"/a/b/MBus.xls", ENOTDIR, "", "路径 /a/b 中有一部分不是文件夹 (Not a directory)"},
        {"/a/MBus.xls", EXDEV, "", "系统拒绝了写入 (Invalid cross-device link)"},
        // Refusals of our own carry no errno: the cause says what the target is.
        {folder, 0, "it is a folder, which a save does not replace",
         "这是一个文件夹, 导出不会替换它 (it is a folder, which a save does not replace)"},
        {folder + "/new.xls", 0, "the workbook could not be built",
         "工作簿无法写入 (the workbook could not be built)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportFailureCause(c.path, c.errorNumber, c.reason), c.text) << c.path;
}

}  // namespace
}  // namespace app
