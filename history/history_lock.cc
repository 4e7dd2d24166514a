#include "history/history_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace history {
namespace {

// A new owner writes its id just after it took the lock; a rival that looks in between finds
// the file empty and looks again, a few times.
constexpr int kOwnerLooks = 10;
constexpr std::chrono::milliseconds kOwnerLookGap{50};

std::string ownerOf(int fd) {
    for (int look = 0; look < kOwnerLooks; ++look) {
        char text[24] = {};
        const ssize_t got = pread(fd, text, sizeof text - 1, 0);
        if (got > 0) {
            std::string owner(text, static_cast<std::size_t>(got));
            while (!owner.empty() && (owner.back() == '\n' || owner.back() == ' '))
                owner.pop_back();
            if (!owner.empty()) return owner;
        }
        std::this_thread::sleep_for(kOwnerLookGap);
    }
    return "unknown";
}

// The lock lies beside the file itself, wherever links lead, so two names of one file share it.
std::string lockPathOf(const std::string& historyPath) {
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::weakly_canonical(historyPath, failed);
    return (failed ? historyPath : real.string()) + ".lock";
}

}  // namespace

HistoryLock::~HistoryLock() {
    if (fd_ >= 0) close(fd_);
}

bool HistoryLock::acquire(const std::string& historyPath, std::string& error) {
    const std::string lockPath = lockPathOf(historyPath);
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error =
            "cannot make the lock file " + lockPath + " of the history: " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == EWOULDBLOCK) {
            error = "the history " + historyPath + " is in use by another poll (process " +
                    ownerOf(fd) + "); a history belongs to one poll at a time";
        } else {
            error = "cannot lock the history " + historyPath + " (" + lockPath +
                    "): " + std::strerror(why);
        }
        close(fd);
        return false;
    }
    const std::string owner = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, owner.data(), owner.size(), 0) != static_cast<ssize_t>(owner.size())) {
        error =
            "cannot write the lock file " + lockPath + " of the history: " + std::strerror(errno);
        close(fd);
        return false;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    return true;
}

}  // namespace history
