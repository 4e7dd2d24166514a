#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/replace_file.h"
#include "xls/stream_output.h"

namespace xls {

/// A compound file (version 3, 512-byte sectors) whose root storage holds one stream.
///
/// The file is built through a `files::Replacement`: in a temporary file beside the target,
/// renamed over it only once `writeStream` has written all of it, so a failed save never
/// destroys an existing file of that name. Until then nothing at the target path changes.
/// A symbolic link is written through, an existing file keeps its permissions, and a target
/// that is not a regular file is refused (see `files::Replacement`).
class StorageFile {
  public:
    /// The largest stream a version 3 compound file can hold (its stream sizes stop at 2 GiB).
    static constexpr uint64_t kMaxStreamSize = 0x80000000u;

    StorageFile() = default;
    /// Closes the storage; a file whose stream was never written is discarded.
    virtual ~StorageFile();
    StorageFile(const StorageFile&) = delete;
    StorageFile& operator=(const StorageFile&) = delete;

    /// Starts a new compound file that will replace `path` (UTF-8 on this system). False when
    /// the temporary file beside it cannot be created, e.g. because the folder does not exist,
    /// or the target is not a regular file. The caller closes any open storage first.
    bool createFile(const std::string& path);
    /// True if a storage was open and has been released. An unwritten file is discarded and
    /// its temporary file removed; false, changing nothing, when none was open.
    bool close();
    /// Whether a storage is open (from `createFile` until `close`).
    bool isOpen() const;
    /// Creates the root storage's one stream, empty. 1 on success, -1 when no storage is
    /// open, the name does not fit a directory entry or another stream already exists.
    int createStream(const std::string& name);
    /// Stores `count` bytes as the whole content of the stream `name` and commits the file:
    /// the complete compound file is written and renamed over the target. 1 on success, -1
    /// when no storage is open, no stream of that name exists, the stream is too large for
    /// the format (`kMaxStreamSize`) or the file cannot be written; the target is then left
    /// as it was and the temporary file is removed.
    int writeStream(const std::string& name, const uint8_t* bytes, size_t count);
    /// The same for a stream of `count` bytes that `source` produces while the file is being
    /// written, so they need not be held in memory; -1 as well when `source` produces any
    /// other number of bytes.
    int writeStream(const std::string& name, uint64_t count, StreamSource& source);
    /// Why the last `createFile` or `writeStream` failed, as a user reads it ("the disk is
    /// full (No space left on device)"); empty after a success or a failure with no cause on
    /// disk, such as a missing stream.
    const std::string& fileError() const { return fileError_; }
    /// The errno behind `fileError`; 0 when there is none.
    int fileErrorNumber() const { return fileErrorNumber_; }

  private:
    bool open_ = false;
    bool hasStream_ = false;
    bool written_ = false;  // the replacement was committed; a further write begins a new one
    std::string targetPath_;
    files::Replacement replacement_;
    std::string streamName_;
    std::string fileError_;
    int fileErrorNumber_ = 0;
};

}  // namespace xls
