#pragma once

#include <cstddef>
#include <string>

#include "mbus/bounded_text.h"
#include "mbus/reply_xml.h"

namespace mbus {

// The texts that a document is rendered into. Both offer the same four steps: `start` an empty
// text, `reserve` room before each piece, write the piece into `tail` and `commit` it. Every step
// that needs memory reports an exhausted heap as false.

/// A document in a heap block of its own, begun at 8192 bytes and enlarged by doubling, handed to
/// the caller by `take`.
class HeapDocument {
  public:
    bool start();
    /// Room for `count` more characters and the terminating zero.
    bool reserve(std::size_t count);
    BoundedText tail() { return BoundedText(text_.get() + length_, capacity_ - length_); }
    void commit(const BoundedText& piece) { length_ += piece.length(); }
    XmlText take() { return std::move(text_); }

  private:
    XmlText text_;
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
};

/// A document in a `std::string`, which `finish` cuts to the document's length. The string's
/// storage is used as it comes, so a string that held a document of about the same size before
/// needs no allocation and little zero-filling; an empty one gets room for `expectedLength`
/// characters at once.
class StringDocument {
  public:
    StringDocument(std::string& text, std::size_t expectedLength)
        : text_(text), expectedLength_(expectedLength) {}
    bool start();
    /// Room for `count` more characters and the terminating zero.
    bool reserve(std::size_t count);
    BoundedText tail() { return BoundedText(text_.data() + length_, text_.size() - length_); }
    void commit(const BoundedText& piece) { length_ += piece.length(); }
    void finish() { text_.resize(length_); }

  private:
    std::string& text_;
    std::size_t expectedLength_;
    std::size_t length_ = 0;
};

}  // namespace mbus
