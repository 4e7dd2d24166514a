#include "files/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "files/file_error.h"

namespace files {
namespace {

// Linux stops resolving after 40 links; a longer chain is a loop in all but name.
constexpr int kMaxLinkHops = 40;
constexpr long kDefaultNameMax = 255;
// "." + part of the target's name + ".tmp-" + 16 random digits.
constexpr std::size_t kTemporaryNameOverhead = 1 + 5 + 16;

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows `path` through its symbolic links to the file that a write would reach. False with
// errno set when a link cannot be read or the chain does not end.
bool resolveLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return false;
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : folderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

// At most `limit` bytes of `name`, never ending inside a UTF-8 sequence.
std::string prefixOf(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string randomDigits() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string digits;
    for (int i = 0; i < 4; ++i) {
        const unsigned value = random();
        for (int shift = 0; shift < 32; shift += 8) digits += kDigits[(value >> shift) & 0xF];
    }
    return digits;
}

// Keeps SIGINT and SIGTERM of this thread back while a temporary file is made and guarded,
// so neither can end the process between the two.
class BlockedInterrupts {
  public:
    BlockedInterrupts() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~BlockedInterrupts() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedInterrupts(const BlockedInterrupts&) = delete;
    BlockedInterrupts& operator=(const BlockedInterrupts&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace

Replacement::~Replacement() { discard(); }

bool Replacement::fail(std::string reason, int errorNumber) {
    discard();
    error_ = std::move(reason);
    errorNumber_ = errorNumber;
    return false;
}

bool Replacement::failWith(int errorNumber, const std::string& folder) {
    return fail(describeFileError(errorNumber, folder), errorNumber);
}

bool Replacement::begin(const std::string& path) {
    discard();
    error_.clear();
    errorNumber_ = 0;
    if (path.empty()) return fail("no file name");
    targetPath_ = path;
    if (!resolveLinks(targetPath_)) {
        const int cause = errno;
        return failWith(cause, folderOf(targetPath_));
    }
    folder_ = folderOf(targetPath_);

    struct stat old {};
    const bool exists = ::stat(targetPath_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        return fail("it is " + fileKindText(old.st_mode) + ", which a save does not replace");
    }

    long nameMax = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0) nameMax = kDefaultNameMax;
    const std::size_t room = static_cast<std::size_t>(nameMax) > kTemporaryNameOverhead
                                 ? static_cast<std::size_t>(nameMax) - kTemporaryNameOverhead
                                 : 0;
    const std::string stem = "." + prefixOf(nameOf(targetPath_), room) + ".tmp-";

    // A new file gets the usual permissions (umask applies); an existing one's are copied on
    // commit, and until then the temporary file stays private rather than more open than the
    // old file.
    const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
    int descriptor = -1;
    {
        BlockedInterrupts blocked;
        // Exclusive creation never opens someone else's file; retry only on a name clash.
        for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt) {
            temporaryPath_ = folder_ + "/" + stem + randomDigits();
            descriptor = ::open(temporaryPath_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
            if (descriptor < 0 && errno != EEXIST) break;
        }
        if (descriptor < 0) {
            const int cause = errno;
            temporaryPath_.clear();
            return failWith(cause, folder_);
        }
        cleanup_.guard(temporaryPath_);
    }
    keepsOld_ = exists;
    oldOwner_ = old.st_uid;
    oldGroup_ = old.st_gid;
    oldMode_ = old.st_mode & 07777;
    stream_ = ::fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        const int cause = errno;
        ::close(descriptor);
        return failWith(cause, folder_);
    }
    return true;
}

void Replacement::keepOwnerAndMode(int descriptor) const {
    // The owner first: changing it clears set-user-ID bits that fchmod then restores.
    // Only a privileged process may give a file away; a group member may set the group.
    if (::fchown(descriptor, oldOwner_, oldGroup_) != 0) {
        (void)::fchown(descriptor, static_cast<uid_t>(-1), oldGroup_);
    }
    (void)::fchmod(descriptor, oldMode_);
}

bool Replacement::commit() {
    if (stream_ == nullptr) return fail("no save has begun");
    // A write that failed earlier left its errno behind (the stream's calls since then
    // succeeded or failed the same way); otherwise the flush reports its own.
    const bool failedBefore = std::ferror(stream_) != 0;
    if (!failedBefore) errno = 0;
    const bool flushed = std::fflush(stream_) == 0 && !failedBefore;
    int cause = errno;
    // After the last write: the kernel clears set-user-ID and set-group-ID on a write by an
    // unprivileged process, so bits restored any earlier would be lost again.
    if (flushed && keepsOld_) keepOwnerAndMode(::fileno(stream_));
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (flushed && !closed) cause = errno;
    if (!flushed || !closed) return failWith(cause != 0 ? cause : EIO, folder_);
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        const int cause = errno;
        return failWith(cause, folder_);
    }
    cleanup_.release();
    temporaryPath_.clear();
    return true;
}

void Replacement::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
    cleanup_.release();
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
    Replacement replacement;
    if (!replacement.begin(path)) {
        error = replacement.error();
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), replacement.stream());
    if (!replacement.commit()) {
        error = replacement.error();
        return false;
    }
    error.clear();
    return true;
}

}  // namespace files
