#include "xls/storage_file.h"

#include <cerrno>
#include <random>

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

std::string randomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix = ".tmp-";
    for (int i = 0; i < 4; ++i) {
        const unsigned value = random();
        for (int shift = 0; shift < 32; shift += 8) suffix += kDigits[(value >> shift) & 0xF];
    }
    return suffix;
}

}  // namespace

StorageFile::~StorageFile() { close(); }

bool StorageFile::createFile(const std::string& path) {
    if (open_ || path.empty()) return false;
    targetPath_ = path;
    if (!openTemporary()) return false;
    open_ = true;
    return true;
}

bool StorageFile::openTemporary() {
    // Exclusive creation ("x") never opens someone else's file; retry only on a name clash.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = targetPath_ + randomSuffix();
        errno = 0;
        temporary_ = std::fopen(candidate.c_str(), "wbx");
        if (temporary_ != nullptr) {
            temporaryPath_ = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void StorageFile::discardTemporary() {
    if (temporary_ == nullptr) return;
    std::fclose(temporary_);
    temporary_ = nullptr;
    std::remove(temporaryPath_.c_str());
    temporaryPath_.clear();
}

bool StorageFile::close() {
    if (!open_) return false;
    discardTemporary();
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
    if (!open_ || !hasStream_ || name != streamName_) return -1;
    CompoundLayout layout;
    if (!planCompoundFile(count, layout)) {
        discardTemporary();
        return -1;
    }
    // After a committed write the storage is still open; a further write builds a new file.
    if (temporary_ == nullptr && !openTemporary()) return -1;

    // Each byte of the name becomes the code unit of the same value, never a sign-extended one.
    std::u16string streamName;
    for (const char c : name) streamName += static_cast<char16_t>(static_cast<unsigned char>(c));
    const bool written = writeCompoundFile(temporary_, layout, streamName, bytes);
    const bool closed = std::fclose(temporary_) == 0;
    temporary_ = nullptr;
    if (!written || !closed || std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
        return -1;
    }
    temporaryPath_.clear();
    return 1;
}

}  // namespace xls
