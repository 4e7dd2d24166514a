/*
 * Puts errno values and file modes into words for error messages. A caller can take the folder
 * from folderOf and hand it to describeFileError, which for ENOENT looks at the folder again, so
 * that text reflects the moment of the call.
 */
#include "files/file_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace files {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/x" has its slash at 0, where substr would give an empty name; "a/b.txt" has it at 1 and
    // gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool folderExists(const std::string& folder) {
    struct stat info {};
    // stat follows links, so a link to a folder counts; a folder that cannot be examined counts as
    // absent.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string describeFileError(int error, const std::string& folder) {
    std::string cause;
    switch (error) {
        case ENOENT:
            // A folder that is there and still says so makes no files (/proc, /sys).
            cause = folderExists(folder) ? "the folder " + folder + " takes no new files"
                                         : "the folder " + folder + " does not exist";
            break;
        case ENOTDIR:
            cause = "a part of the folder " + folder + " is not a folder";
            break;
        case EACCES:
        case EPERM:
            cause = "permission denied in the folder " + folder;
            break;
        case EROFS:
            cause = "the folder " + folder + " is on a read-only file system";
            break;
        case ENOSPC:
        case EDQUOT:
            cause = "the disk is full";
            break;
        case EFBIG:
            cause = "the file is larger than this process may write";
            break;
        case ENAMETOOLONG:
            cause = "the name is too long";
            break;
        case ELOOP:
            cause = "too many symbolic links";
            break;
        default:
            return std::strerror(error);
    }
    // Uses the `error` argument rather than errno, which the stat in folderExists may have
    // changed.
    return cause + " (" + std::strerror(error) + ")";
}

// A regular file would get the last text, so callers test S_ISREG first.
std::string fileKindText(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace files
