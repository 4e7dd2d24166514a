#pragma once

namespace mbus {

/// The message of the latest rejection by the frame or the data structure parser, or the empty
/// text when nothing was rejected yet. A successful call leaves it unchanged. One text per thread:
/// it is overwritten by the next rejection on the same thread.
const char* decoderErrorText();

/// Formats a rejection message into the error text, cut to 511 characters.
void setDecoderError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mbus
