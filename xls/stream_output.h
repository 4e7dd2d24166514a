#pragma once

#include <cstddef>
#include <cstdint>

namespace xls {

/// Receives the bytes of a stream in order, piece after piece.
class StreamSink {
  public:
    /// Appends `count` bytes to the stream.
    virtual void write(const uint8_t* bytes, size_t count) = 0;

  protected:
    ~StreamSink() = default;
};

/// Produces the bytes of a stream whose size was announced before, handing them to a sink.
class StreamSource {
  public:
    /// Hands every byte of the stream to `sink`, in order.
    virtual void writeTo(StreamSink& sink) = 0;

  protected:
    ~StreamSource() = default;
};

/// Lays bytes out in a buffer and hands it to a sink whenever the next piece would not fit,
/// so a large stream passes through one small buffer that stays in the cache. Without a sink
/// the buffer must have room for everything written.
class ChunkedOutput {
  public:
    ChunkedOutput(uint8_t* buffer, size_t capacity, StreamSink* sink)
        : start_(buffer), out_(buffer), end_(buffer + capacity), sink_(sink) {}

    /// Where the next `count` bytes go (at most the capacity); write them there, then call
    /// `advance` with the position after them.
    uint8_t* room(size_t count) {
        if (static_cast<size_t>(end_ - out_) < count) flush();
        return out_;
    }
    void advance(uint8_t* to) { out_ = to; }
    /// Hands what the buffer holds to the sink and empties it; does nothing without a sink.
    void flush();
    /// Every byte laid out so far, those handed on included.
    uint64_t written() const { return handedOn_ + static_cast<uint64_t>(out_ - start_); }

  private:
    uint8_t* start_;
    uint8_t* out_;
    uint8_t* end_;
    StreamSink* sink_;
    uint64_t handedOn_ = 0;
};

}  // namespace xls
