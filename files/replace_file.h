#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "files/interrupt_cleanup.h"

namespace files {

/// A new content for a file, written to a temporary file in the same folder and renamed over
/// the file only once all of it is on disk, so a failed or interrupted save leaves the old
/// file byte for byte as it was.
///
/// - A target that is a symbolic link is followed (through any chain of links) to the file it
///   names; that file is replaced, in its own folder, and the link stays a link.
/// - An existing target keeps its permission bits, and its owner and group where this process
///   may set them.
/// - A target that exists and is not a regular file (a folder, a FIFO, a device) is refused.
/// - The temporary name is short enough for the folder's file system, however long the
///   target's name; the temporary file is removed on every failure and on SIGINT or SIGTERM.
///
/// Not thread-safe; different instances may run on different threads.
class Replacement {
  public:
    Replacement() = default;
    /// Discards an uncommitted temporary file.
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    /// Starts replacing `path` (UTF-8), discarding any replacement begun before. False, with
    /// `error()` saying why, when the target may not be replaced or no temporary file can be
    /// made (missing folder, permission, read-only or full file system).
    bool begin(const std::string& path);
    /// Where the new content goes; null unless a replacement has begun and is not yet over.
    std::FILE* stream() const { return stream_; }
    /// Puts the written content in place. False, with `error()` saying why, when any write
    /// to `stream()` failed or the file cannot be closed or renamed; the temporary file is
    /// then removed and the target is left as it was. Either way the replacement is over.
    bool commit();
    /// Drops the temporary file, if any; the target is left as it was.
    void discard();
    /// Why the last `begin` or `commit` failed; empty after a success.
    const std::string& error() const { return error_; }
    /// The errno behind that failure; 0 after a success and for refusals of our own (a
    /// target that is a folder).
    int errorNumber() const { return errorNumber_; }

  private:
    bool fail(std::string reason, int errorNumber = 0);
    bool failWith(int errorNumber, const std::string& folder);
    void keepOwnerAndMode(int descriptor) const;

    std::FILE* stream_ = nullptr;
    std::string targetPath_;
    std::string temporaryPath_;
    std::string folder_;
    /// The existing target's owner and permissions, given to the new file once written.
    bool keepsOld_ = false;
    uid_t oldOwner_ = 0;
    gid_t oldGroup_ = 0;
    mode_t oldMode_ = 0;
    InterruptCleanup cleanup_;
    std::string error_;
    int errorNumber_ = 0;
};

/// Replaces the file at `path` with `bytes` through a `Replacement`. True on success; false
/// with `error` saying why, the old file left as it was.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace files
