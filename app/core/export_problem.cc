/*
 * Puts the reason for a failed export into words. A system error number decides the cause by
 * itself; without one, the target path is examined to see whether it is something an export does
 * not replace. Checks of the folder or target see the file system as it is now, which may differ
 * from the moment of the failure.
 */
#include "app/core/export_problem.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/file_error.h"

namespace app {
namespace {

std::string errnoCause(int errorNumber, const std::string& folder) {
    switch (errorNumber) {
        case ENOENT:
            // /proc and /sys answer a new file with ENOENT although the folder is there.
            return files::folderExists(folder) ? "文件夹 " + folder + " 中不能新建文件"
                                               : "文件夹 " + folder + " 不存在";
        case ENOTDIR:
            return "路径 " + folder + " 中有一部分不是文件夹";
        case EACCES:
        case EPERM:
            return "没有在文件夹 " + folder + " 中写入的权限";
        case EROFS:
            return "文件夹 " + folder + " 所在的文件系统是只读的";
        case ENOSPC:
        case EDQUOT:
            return "磁盘已满";
        case EFBIG:
            return "文件超过了本程序可以写入的大小";
        case ENAMETOOLONG:
            return "文件名太长";
        case ELOOP:
            return "符号链接太多 (可能是一个循环)";
        case EBUSY:
        case ETXTBSY:
            return "文件正被占用";
        case EIO:
            return "磁盘读写出错";
        default:
            return "系统拒绝了写入";
    }
}

std::string targetKind(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined gives the same empty text as a regular file, so the caller
    // falls back to its general cause. Links are followed: one that leads to a folder counts as a
    // folder.
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "这是一个文件夹";
    if (S_ISFIFO(info.st_mode)) return "这是一个管道 (FIFO)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "这是一个设备";
    return "这不是普通文件";
}

}  // namespace

std::string exportFailureCause(const std::string& path, int errorNumber,
                               const std::string& reason) {
    // With an error number, `reason` is not used; the system's text takes its place in the
    // brackets.
    if (errorNumber != 0)
        return errnoCause(errorNumber, files::folderOf(path)) + " (" + std::strerror(errorNumber) +
               ")";
    const std::string kind = targetKind(path);
    // A folder as target with no reason gives "这是一个文件夹, 导出不会替换它".
    const std::string cause = kind.empty() ? "工作簿无法写入" : kind + ", 导出不会替换它";
    return reason.empty() ? cause : cause + " (" + reason + ")";
}

}  // namespace app
