#include "mbus/document_text.h"

#include <cstdlib>
#include <new>

namespace mbus {
namespace {

constexpr std::size_t kInitialDocumentSize = 8192;

}  // namespace

bool HeapDocument::start() {
    text_.reset(static_cast<char*>(std::malloc(kInitialDocumentSize)));
    if (text_ == nullptr) return false;
    capacity_ = kInitialDocumentSize;
    length_ = 0;
    text_.get()[0] = '\0';
    return true;
}

bool HeapDocument::reserve(std::size_t count) {
    if (text_ == nullptr) return false;
    while (capacity_ - length_ <= count) {
        char* larger = static_cast<char*>(std::realloc(text_.get(), 2 * capacity_));
        if (larger == nullptr) {
            text_.reset();
            return false;
        }
        static_cast<void>(text_.release());  // realloc has moved the text and freed the old block
        text_.reset(larger);
        capacity_ *= 2;
    }
    return true;
}

bool StringDocument::start() {
    length_ = 0;
    try {
        text_.reserve(expectedLength_);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool StringDocument::reserve(std::size_t count) {
    if (text_.size() > length_ + count) return true;
    // Zero-filled as it is made visible, so it grows by little more than what was asked for; the
    // string's capacity grows by doubling all the same.
    try {
        text_.resize(length_ + count + 1 + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace mbus
