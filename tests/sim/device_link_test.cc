/*
 * Checks the symbolic link through which a simulated meter's device gets a fixed path. The tests
 * work on real links in a temporary folder, with pseudo-terminals held open as the devices. The
 * first follows a link from make to its removal; the second puts different things in its place
 * beforehand and checks which of them make replaces and which it refuses and leaves as they were.
 */
#include "sim/device_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

namespace sim {
namespace {

// Gives an empty string when the path is missing or no link. readlink writes no closing zero, so
// the buffer starts zeroed and its last byte is kept out of reach.
std::string targetOf(const std::string& path) {
    char text[PATH_MAX] = {};
    return ::readlink(path.c_str(), text, sizeof text - 1) > 0 ? text : "";
}

/// A pseudo-terminal held open for the test: a terminal in use.
class OpenTerminal {
  public:
    // Each step needs the one before it. If one fails, path_ stays empty, which the tests check
    // before they use the terminal.
    OpenTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        char name[64] = {};
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 &&
            ::ptsname_r(master_, name, sizeof name) == 0)
            path_ = name;
    }
    // The terminal exists as long as its master is open, so the path names a terminal in use just
    // for the life of this object.
    ~OpenTerminal() { ::close(master_); }
    const std::string& path() const { return path_; }

  private:
    int master_;
    std::string path_;
};

TEST(DeviceLink, IsMadeAndRemovedWhileItPointsAtTheDevice) {
    // The process number keeps test programs that run at the same time out of each other's folder.
    const std::string folder = ::testing::TempDir() + "device_link_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/meter";
    OpenTerminal device;
    ASSERT_FALSE(device.path().empty());
    {
        DeviceLink link;
        std::string error;
        ASSERT_TRUE(link.make(path, device.path(), error)) << error;
        EXPECT_EQ(targetOf(path), device.path());
    }
    // is_symlink looks at the entry itself; a test that follows the link would also call a
    // dangling one gone.
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << "removed when the link goes";

    // One that another program has put in its place in the meantime stays.
    DeviceLink link;
    std::string error;
    ASSERT_TRUE(link.make(path, device.path(), error)) << error;
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/dev/pts/elsewhere", path);
    // Called by hand while the path points elsewhere, to show that removal goes by where the link
    // points now and not by having made it once.
    link.remove();
    EXPECT_EQ(targetOf(path), "/dev/pts/elsewhere");
    std::filesystem::remove_all(folder);
}

TEST(DeviceLink, ReplacesOnlyAStaleLinkOfItsOwn) {
    const std::string folder = ::testing::TempDir() + "device_link_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/meter";
    OpenTerminal mine, inUse;
    ASSERT_FALSE(mine.path().empty() || inUse.path().empty());
    struct Case {
        const char* what;
        // Puts the obstacle in place only when its row is run, since the rows share one path.
        std::function<void()> put;
        std::string error;  // empty: replaced
    } cases[] = {
        {"a stale link to a pseudo-terminal that is gone",
         [&] { std::filesystem::create_symlink("/dev/pts/99999", path); }, ""},
        {"a link to a terminal in use",
         [&] { std::filesystem::create_symlink(inUse.path(), path); },
         "is a link to " + inUse.path() + ", a terminal in use"},
        {"a link to something else",
         [&] { std::filesystem::create_symlink("/etc/hostname", path); },
         "is a link to /etc/hostname"},
        {"a file", [&] { std::ofstream(path) << "notes"; }, "is a file"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, "is a folder"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(path);
        c.put();
        // symlink_status does not follow links, so a link and the file it points to count as
        // different types.
        const auto before = std::filesystem::symlink_status(path).type();
        const std::string target = targetOf(path);
        DeviceLink link;
        std::string error;
        const bool made = link.make(path, mine.path(), error);
        // An empty expected error stands for success, so this one comparison covers both outcomes.
        EXPECT_EQ(made, c.error.empty()) << c.what;
        if (made) {
            EXPECT_EQ(targetOf(path), mine.path()) << c.what;
            continue;
        }
        EXPECT_EQ(error, "--link " + path + " " + c.error +
                             "; it replaces only a link to a pseudo-terminal that is gone (remove "
                             "it, or choose another path)")
            << c.what;
        // Type and target together show that a refusal changed nothing: a link swapped for another
        // link would pass the first check but not the second.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before) << c.what << " untouched";
        EXPECT_EQ(targetOf(path), target) << c.what << " untouched";
    }
    std::filesystem::remove_all(path);
    // Another user's stale link is theirs to remove (root can hand it over to test this).
    if (::geteuid() == 0) {
        std::filesystem::create_symlink("/dev/pts/99999", path);
        // lchown changes the owner of the link itself; chown would follow it to a target that is
        // not there. The target is the one that was replaced in the first row, so only the owner
        // can be the reason for the refusal.
        ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
        DeviceLink link;
        std::string error;
        EXPECT_FALSE(link.make(path, mine.path(), error));
        EXPECT_NE(error.find("is another user's link"), std::string::npos) << error;
        EXPECT_EQ(targetOf(path), "/dev/pts/99999");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sim
