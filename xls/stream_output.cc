/*
 * Passes the buffered bytes to the sink, counts them and reuses the buffer.
 */
#include "xls/stream_output.h"

namespace xls {

void ChunkedOutput::flush() {
    if (sink_ == nullptr || out_ == start_) return;
    const auto count = static_cast<size_t>(out_ - start_);
    sink_->write(start_, count);
    handedOn_ += count;
    out_ = start_;
}

}  // namespace xls
