#include "xls/storage_file.h"

#include "xls/compound_file.h"

namespace xls {
namespace {

static_assert(StorageFile::kMaxStreamSize == kMaxCompoundStreamSize);

constexpr size_t kMaxStreamNameLength = 31;  // a directory entry holds 32 units with the zero

bool isValidStreamName(const std::string& name) {
    if (name.empty() || name.size() > kMaxStreamNameLength) return false;
    for (const char c : name) {
        if (c == '\0' || c == '/' || c == '\\' || c == ':' || c == '!') return false;
    }
    return true;
}

/// Bytes already in memory, handed on in one piece.
class BytesSource final : public StreamSource {
  public:
    BytesSource(const uint8_t* bytes, size_t count) : bytes_(bytes), count_(count) {}
    void writeTo(StreamSink& sink) override {
        if (count_ > 0) sink.write(bytes_, count_);
    }

  private:
    const uint8_t* bytes_;
    size_t count_;
};

}  // namespace

StorageFile::~StorageFile() { close(); }

bool StorageFile::createFile(const std::string& path) {
    fileError_.clear();
    fileErrorNumber_ = 0;
    if (open_ || path.empty()) return false;
    if (!replacement_.begin(path)) {
        fileError_ = replacement_.error();
        fileErrorNumber_ = replacement_.errorNumber();
        return false;
    }
    targetPath_ = path;
    written_ = false;
    open_ = true;
    return true;
}

bool StorageFile::close() {
    if (!open_) return false;
    replacement_.discard();
    open_ = false;
    hasStream_ = false;
    targetPath_.clear();
    streamName_.clear();
    return true;
}

bool StorageFile::isOpen() const { return open_; }

int StorageFile::createStream(const std::string& name) {
    if (!open_ || hasStream_ || !isValidStreamName(name)) return -1;
    hasStream_ = true;
    streamName_ = name;
    return 1;
}

int StorageFile::writeStream(const std::string& name, const uint8_t* bytes, size_t count) {
    BytesSource source(bytes, count);
    return writeStream(name, count, source);
}

int StorageFile::writeStream(const std::string& name, uint64_t count, StreamSource& source) {
    fileError_.clear();
    fileErrorNumber_ = 0;
    if (!open_ || !hasStream_ || name != streamName_) return -1;
    CompoundLayout layout;
    if (!planCompoundFile(count, layout)) {
        replacement_.discard();
        return -1;
    }
    // After a committed write the storage is still open; a further write builds a new file.
    if (written_ || replacement_.stream() == nullptr) {
        if (!replacement_.begin(targetPath_)) {
            fileError_ = replacement_.error();
            fileErrorNumber_ = replacement_.errorNumber();
            return -1;
        }
        written_ = false;
    }

    // Each byte of the name becomes the code unit of the same value, never a sign-extended one.
    std::u16string streamName;
    for (const char c : name) streamName += static_cast<char16_t>(static_cast<unsigned char>(c));
    // A failed fwrite leaves the stream's error flag set, so the commit refuses the file and
    // names the cause. A source that broke its count leaves no cause on disk: the file is
    // dropped here.
    if (!writeCompoundFile(replacement_.stream(), layout, streamName, source) &&
        std::ferror(replacement_.stream()) == 0) {
        replacement_.discard();
        return -1;
    }
    if (!replacement_.commit()) {
        fileError_ = replacement_.error();
        fileErrorNumber_ = replacement_.errorNumber();
        return -1;
    }
    written_ = true;
    return 1;
}

}  // namespace xls
