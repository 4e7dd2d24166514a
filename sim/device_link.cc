#include "sim/device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace sim {
namespace {

constexpr const char* kPseudoTerminals = "/dev/pts/";

// The target of the symbolic link at `path`; false when it is none.
bool linkTarget(const std::string& path, std::string& target) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), text, sizeof text - 1);
    if (length < 0) return false;
    target.assign(text, static_cast<std::size_t>(length));
    return true;
}

// Why what is at `path` (lstat's `info`) is not a stale link that may be replaced; empty when
// it is one.
std::string whyNotStale(const std::string& path, const struct stat& info) {
    if (!S_ISLNK(info.st_mode))
        return S_ISDIR(info.st_mode) ? "a folder" : S_ISREG(info.st_mode) ? "a file" : "no link";
    if (info.st_uid != ::geteuid()) return "another user's link";
    std::string target;
    if (!linkTarget(path, target)) return "a link that cannot be read";
    if (target.rfind(kPseudoTerminals, 0) != 0) return "a link to " + target;
    struct stat device {};
    if (::stat(target.c_str(), &device) == 0) return "a link to " + target + ", a terminal in use";
    if (errno != ENOENT) return "a link to " + target + ", which cannot be looked at";
    return {};
}

}  // namespace

DeviceLink::~DeviceLink() { remove(); }

bool DeviceLink::make(const std::string& path, const std::string& device, std::string& error) {
    remove();
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        const std::string why = whyNotStale(path, existing);
        if (!why.empty()) {
            error = "--link " + path + " is " + why +
                    "; it replaces only a link to a pseudo-terminal that is gone (remove it, or "
                    "choose another path)";
            return false;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot replace the stale link " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    // Fails with EEXIST when another program put something there in the meantime.
    if (::symlink(device.c_str(), path.c_str()) != 0) {
        error = "cannot link " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    device_ = device;
    return true;
}

void DeviceLink::remove() {
    if (path_.empty()) return;
    std::string target;
    if (linkTarget(path_, target) && target == device_) ::unlink(path_.c_str());
    path_.clear();
    device_.clear();
}

}  // namespace sim
