// Drives line::exchange with a line that plays a script read from the input: bursts, pieces
// of a frame, floods, drips, quiet stretches, control traffic without data, hang-ups. Every
// exchange must end, must not read more than the longest reply, an echo and one read past
// them, and must end near its deadline. The time-outs are a few milliseconds, so an input
// takes no longer than that.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "line/byte_line.h"
#include "line/exchange.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

/// Reads the input from the front; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned char next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool done() const { return pos_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// A long frame the meter side may send in pieces.
const Bytes kFrame = {0x68, 0x05, 0x05, 0x68, 0x08, 0x05, 0x72, 0x01, 0x02, 0x82, 0x16};

/// What the line does for the rest of the script once the steps are used up.
enum class Tail { Silent, Flood, Drip, Control, HangUp };

/// A line whose every look at the bytes waiting is the next step of the script.
class ScriptedLine final : public line::ByteLine {
  public:
    /// The first `stalledWrites` writes take nothing, as a full queue does.
    ScriptedLine(Input& input, int stalledWrites) : input_(input), stalledWrites_(stalledWrites) {}

    bool open() override { return true; }
    bool configure(const line::LineSettings&) override { return true; }
    bool write(const unsigned char*, std::size_t count, std::size_t& written) override {
        written = stalledWrites_-- > 0 ? 0 : count;
        return true;
    }
    bool bytesWaiting(std::size_t& count) override {
        step();
        if (hungUp_) return fail(line::LineFault::HungUp, "scripted line closed");
        count = tail_ == Tail::Flood ? kFloodBytes : pending_.size();
        return true;
    }
    line::Readiness waitReadable(int) override {
        return pending_.empty() && tail_ != Tail::Control && tail_ != Tail::Flood
                   ? line::Readiness::TimedOut
                   : line::Readiness::Readable;
    }
    bool read(unsigned char* bytes, std::size_t capacity, std::size_t& got) override {
        got = 0;
        if (tail_ == Tail::Flood) {
            for (; got < capacity; ++got) bytes[got] = floodByte_;
        } else {
            for (; got < capacity && got < pending_.size(); ++got) bytes[got] = pending_[got];
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));
        }
        taken_ += got;
        return true;
    }
    bool purge(line::PurgeQueue) override {
        pending_.clear();
        return true;
    }
    void close() override {}
    bool isOpen() const override { return true; }
    bool takeLineErrors() override {
        const bool seen = lineError_;
        lineError_ = false;
        return seen;
    }
    std::string description() const override { return "scripted"; }

    std::size_t taken() const { return taken_; }

  private:
    static constexpr std::size_t kFloodBytes = 1 << 20;

    /// One step: what arrives before this look.
    void step() {
        if (input_.done()) {
            if (tail_ == Tail::Drip) pending_.push_back(floodByte_);
            return;
        }
        const unsigned char op = input_.next();
        const std::size_t count = 1 + input_.next() % 64;
        switch (op % 9) {
            case 0:  // a burst of one byte value
                pending_.insert(pending_.end(), count, input_.next());
                break;
            case 1:  // the next piece of the frame
                for (std::size_t i = 0; i < count && frameAt_ < kFrame.size(); ++i)
                    pending_.push_back(kFrame[frameAt_++]);
                if (frameAt_ == kFrame.size()) frameAt_ = 0;
                break;
            case 2:  // bytes from the input as they stand
                for (std::size_t i = 0; i < count && !input_.done(); ++i)
                    pending_.push_back(input_.next());
                break;
            case 3:  // nothing this time
                break;
            case 4:
                lineError_ = true;
                break;
            case 5:
                tail_ = Tail::Flood;
                floodByte_ = input_.next();
                break;
            case 6:
                tail_ = Tail::Drip;
                floodByte_ = input_.next();
                break;
            case 7:
                tail_ = Tail::Control;
                break;
            case 8:
                hungUp_ = input_.next() % 4 == 0;
                break;
        }
    }

    Input& input_;
    int stalledWrites_;
    Bytes pending_;
    std::size_t frameAt_ = 0;
    Tail tail_ = Tail::Silent;
    unsigned char floodByte_ = 0;
    bool hungUp_ = false;
    bool lineError_ = false;
    std::size_t taken_ = 0;
};

/// Whole at a count the input chose (or never), refusing chunks past its capacity;
/// optionally dropping what comes before a 0x68, as a data reply does.
class ScriptedCollector final : public line::ReplyCollector {
  public:
    ScriptedCollector(std::size_t wholeAt, std::size_t capacity, bool dropsNoise)
        : wholeAt_(wholeAt), capacity_(capacity), dropsNoise_(dropsNoise) {}
    bool append(const unsigned char* bytes, std::size_t count) override {
        if (bytes_.size() + count > capacity_) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    bool isComplete() override {
        if (dropsNoise_) {
            std::size_t start = 0;
            while (start < bytes_.size() && bytes_[start] != 0x68) ++start;
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
        }
        return wholeAt_ != 0 && bytes_.size() >= wholeAt_;
    }
    std::size_t wanted() const override {
        return wholeAt_ > bytes_.size() ? wholeAt_ - bytes_.size() : capacity_;
    }

  private:
    std::size_t wholeAt_, capacity_;
    bool dropsNoise_;
    Bytes bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const unsigned char shape = input.next();
    line::ExchangeOptions options;
    line::ExchangeTiming& timing = options.timing;
    timing.pollIntervalMs = 1;
    timing.silenceTimeoutMs = 2 + shape % 3;
    timing.firstByteTimeoutMs = shape & 0x08 ? 4 : 0;
    timing.writePauseMs = 1;
    timing.waitForReadiness = (shape & 0x10) != 0;
    timing.repetitions = shape >> 6;
    timing.readChunk = 1 + input.next() % 128;
    timing.baudRate = 1'000'000;
    timing.bitsPerCharacter = 10;
    timing.longestReplyBytes = 16 + input.next();
    timing.deadlineMarginMs = 2;
    options.echoCheck = (shape & 0x20) != 0;
    const Bytes request = {0x10, 0x5B, 0xFD, 0x58, 0x16};
    const std::size_t wholeAt = input.next() % 64;
    const std::size_t capacity = 64 + input.next() * 4u;
    ScriptedCollector collector(wholeAt, capacity, (shape & 0x04) != 0);
    ScriptedLine line(input, shape & 0x03);

    const auto begin = Clock::now();
    line::exchange(line, request, collector, options);
    const auto took = Clock::now() - begin;

    // At most the longest reply and an echo, and the one read that went past them, in each
    // attempt (a request is repeated after an echo alone).
    const std::size_t attempts = static_cast<std::size_t>(timing.repetitions) + 1;
    if (line.taken() > attempts * (timing.longestReplyBytes + request.size() + timing.readChunk))
        std::abort();
    // Each attempt ends by its deadline; a second of room for a loaded machine, and the
    // writes that took nothing for a silence time-out each.
    const auto bound = std::chrono::milliseconds(
        static_cast<long long>(attempts) *
            (line::exchangeDeadlineMs(timing, request.size()) + 2 * timing.silenceTimeoutMs) +
        1000);
    if (took > bound) std::abort();
    return 0;
}
