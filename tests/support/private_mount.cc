#include "tests/support/private_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace test_support {
namespace {

// Writes `text` to a file of /proc/self; false when that failed.
bool writeProcFile(const char* name, const std::string& text) {
    std::ofstream out(std::string("/proc/self/") + name);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

bool enterPrivateMountNamespace() {
    const uid_t user = getuid();
    const gid_t group = getgid();
    const bool entered =
        unshare(CLONE_NEWNS) == 0 ||
        (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         writeProcFile("uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
         writeProcFile("setgroups", "deny") &&
         writeProcFile("gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"));
    // Mounts made here must not reach the parent's namespace through shared propagation.
    return entered && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mountTmpfs(const std::string& folder, std::size_t sizeBytes) {
    const std::string options = "size=" + std::to_string(sizeBytes);
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool remountReadOnly(const std::string& folder) {
    return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool fillFileSystem(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // The last block may have taken part of a page; a byte at a time fills the rest.
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
    return true;
}

}  // namespace test_support
