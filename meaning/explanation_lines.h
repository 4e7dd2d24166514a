#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace meaning {

/// The lines of a frame explanation: each names a run of bytes by its offset in the frame, shows
/// them in hexadecimal and says what they mean. A run longer than eight bytes continues on the
/// lines below, without a text.
class ExplanationLines {
  public:
    /// `frame` holds `size` bytes; runs are cut to them.
    ExplanationLines(const std::uint8_t* frame, std::size_t size) : frame_(frame), size_(size) {}

    /// The bytes from `offset` on, `count` of them (fewer where the frame ends), with `text`;
    /// nothing when the frame ends before `offset`.
    void add(std::size_t offset, std::size_t count, std::string_view text);

    /// A line of its own without bytes, such as a record's heading.
    void heading(std::string_view text);

    const std::string& text() const { return text_; }

  private:
    const std::uint8_t* frame_;
    std::size_t size_;
    std::string text_;
};

/// "0x4F": a byte as the explanation names it.
std::string byteName(unsigned value);

}  // namespace meaning
