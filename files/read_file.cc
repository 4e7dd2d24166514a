#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_error.h"

namespace files {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Closes the descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string tooLarge(std::uint64_t size, std::uint64_t limit) {
    return "it holds " + sizeText(size) + ", more than the " + sizeText(limit) +
           " that an input may have";
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
    if (bytes < kMiB) return std::to_string(bytes) + " bytes";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MiB (%llu bytes)", static_cast<double>(bytes) / kMiB,
                  static_cast<unsigned long long>(bytes));
    // Whole MiB read better without their ".0".
    std::string shown = text;
    if (bytes % kMiB == 0) shown.erase(shown.find(".0 MiB"), 2);
    return shown;
}

bool readFile(const std::string& path, std::string& bytes, std::string& error,
              std::uint64_t limit) {
    // Non-blocking, so that opening a FIFO does not wait for a writer before it is refused.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "it is " + fileKindText(info.st_mode) + ", not a file that can be read";
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) {
        error = tooLarge(size, limit);
        return false;
    }
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size));
    // The size is a hint only: a file may grow while it is read, so the limit is checked on
    // what arrives too.
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (count == 0) break;
        if (bytes.size() + static_cast<std::size_t>(count) > limit) {
            error = tooLarge(bytes.size() + static_cast<std::size_t>(count), limit);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    error.clear();
    return true;
}

}  // namespace files
