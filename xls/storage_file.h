#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace xls {

/// A compound file (version 3, 512-byte sectors) whose root storage holds one stream.
///
/// The file is built in a temporary file beside the target and renamed over the target only
/// once `writeStream` has written all of it, so a failed save never destroys an existing file
/// of that name. Until then nothing at the target path changes.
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
    /// the temporary file beside it cannot be created, e.g. because the folder does not exist.
    /// The caller closes any open storage first.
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

  private:
    bool openTemporary();
    void discardTemporary();

    bool open_ = false;
    bool hasStream_ = false;
    std::string targetPath_;
    std::string temporaryPath_;
    std::FILE* temporary_ = nullptr;
    std::string streamName_;
};

}  // namespace xls
