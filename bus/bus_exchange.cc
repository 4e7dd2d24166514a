#include "bus/bus_exchange.h"

#include <cmath>

namespace bus {
namespace {

constexpr int kWindowBits = 330;
constexpr int kWindowExtraMs = 50;
constexpr std::size_t kMaxReply = line::kMaxReplyBytes;

/// Collects one reply frame and knows from its length fields when it is whole.
class FrameCollector final : public line::ReplyCollector {
  public:
    bool append(const unsigned char* bytes, std::size_t count) override {
        // A chunk that would pass the limit is refused whole; none of it is stored.
        if (bytes_.size() + count > kMaxReply) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    bool isComplete() override {
        std::size_t size = expectedFrameSize(bytes_.data(), bytes_.size());
        return size != 0 && bytes_.size() >= size;
    }
    std::size_t wanted() const override {
        std::size_t size = expectedFrameSize(bytes_.data(), bytes_.size());
        // Bytes that form no frame are taken as they come until the line falls silent.
        if (size == 0 || size <= bytes_.size()) return kMaxReply;
        return size - bytes_.size();
    }
    void noteLineError() override { lineError_ = true; }

    const Bytes& bytes() const { return bytes_; }
    bool lineError() const { return lineError_; }

  private:
    Bytes bytes_;
    bool lineError_ = false;
};

/// Eight data bits and one stop bit, with the timing's parity.
int characterBits(const BusTiming& timing) {
    line::LineSettings settings;
    settings.parity = timing.parity;
    return line::characterBits(settings);
}

}  // namespace

int replyWindowMs(int baudRate, int extraMs) {
    if (baudRate <= 0) return kWindowExtraMs + extraMs;
    // Adding baudRate - 1 rounds the division up: at 2400 baud 330000 / 2400 = 137.5 becomes 138,
    // and with the 50 ms the window is 188 ms.
    return (kWindowBits * 1000 + baudRate - 1) / baudRate + kWindowExtraMs + extraMs;
}

double wireTimeMs(std::size_t bytes, const BusTiming& timing) {
    if (timing.baudRate <= 0) return 0;
    return static_cast<double>(bytes) * characterBits(timing) * 1000.0 / timing.baudRate;
}

BusExchange exchangeFrame(line::ByteLine& line, const Bytes& request, ReplyContext context,
                          const BusTiming& timing, int repetitions, std::stop_token stop) {
    line.purge(line::PurgeQueue::Input);
    FrameCollector collector;
    line::ExchangeOptions options;
    const int window = replyWindowMs(timing.baudRate, timing.extraWindowMs);
    options.timing.waitForReadiness = true;
    // The write returns once the request is queued; the window opens when its last byte is out.
    options.timing.firstByteTimeoutMs =
        window + static_cast<int>(std::ceil(wireTimeMs(request.size(), timing)));
    options.timing.silenceTimeoutMs = window;
    options.timing.repetitions = repetitions;
    options.timing.baudRate = timing.baudRate;
    options.timing.bitsPerCharacter = characterBits(timing);
    options.timing.longestReplyBytes = kLongestFrameBytes;
    options.timing.deadlineMarginMs = window;
    options.echoCheck = timing.echoCheck;
    options.stop = stop;
    BusExchange result;
    result.status = line::exchange(line, request, collector, options);
    if (result.lineFailed()) return result;
    const Bytes& bytes = collector.bytes();
    // Garbage is a collision, even when its first bytes happen to look like a frame.
    result.reply = classifyReply(bytes.data(), bytes.size(),
                                 collector.lineError() || result.garbage(), context);
    return result;
}

}  // namespace bus
