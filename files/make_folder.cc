#include "files/make_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/file_error.h"

namespace files {
namespace {

// A part of the path that exists but is no folder, named with what it is.
std::string notAFolder(const std::string& part, unsigned mode) {
    const std::string kind = S_ISREG(mode) ? "a regular file" : fileKindText(mode);
    return part + " is " + kind + ", not a folder";
}

}  // namespace

bool makeFolders(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no folder named";
        return false;
    }
    // Each part from the top down, so the message names the first one that failed.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                error = notAFolder(part, info.st_mode);
                return false;
            }
        } else if (errno != ENOENT || (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)) {
            error =
                "cannot make the folder " + part + ": " + describeFileError(errno, folderOf(part));
            return false;
        } else if (::stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            // Another program made something else there in the meantime.
            error = "cannot make the folder " + part + ": something else took its place";
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

}  // namespace files
