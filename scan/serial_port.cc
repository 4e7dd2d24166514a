#include "scan/serial_port.h"

#include <algorithm>
#include <cstring>

#include "line/exchange.h"

namespace scan {
namespace {

/// The quiet that tells a line has finished an earlier reply: a few character times (11
/// bits with parity), and never less than a scheduling step of a gateway.
constexpr int kQuietCharacters = 5;
constexpr int kMinimumQuietMs = 20;

/// Collects into a reply frame, whose kind judges completeness.
class FrameCollector final : public line::ReplyCollector {
  public:
    explicit FrameCollector(FrameBuffer& reply) : reply_(reply) {}
    bool append(const unsigned char* bytes, std::size_t count) override {
        // The whole chunk is refused before anything is copied, so the frame never grows past its
        // capacity and keeps what it already held.
        if (reply_.len + count > FrameBuffer::kCapacity) return false;
        std::memcpy(reply_.buf + reply_.len, bytes, count);
        reply_.len += static_cast<std::uint32_t>(count);
        return true;
    }
    bool isComplete() override { return reply_.isComplete(); }

  private:
    FrameBuffer& reply_;
};

static_assert(FrameBuffer::kCapacity == line::kMaxReplyBytes, "one bound for every reply buffer");

}  // namespace

int readIntervalTimeoutFor(int baudRate) {
    if (baudRate <= 0) return 0;
    return static_cast<int>(35000.0 / baudRate);
}

SerialPort::SerialPort(std::unique_ptr<line::ByteLine> line, const line::LineSettings& settings,
                       int timeoutMs, bool echoCheck)
    : line_(std::move(line)), settings_(settings), timeoutMs_(timeoutMs), echoCheck_(echoCheck) {}

SerialPort::~SerialPort() { close(); }

line::LineError SerialPort::lastError() const {
    if (!line_) return {line::LineFault::NotFound, "no line to open"};
    return error_;
}

bool SerialPort::open() {
    if (!line_) return false;
    error_ = {};
    if (!line_->isOpen()) {
        if (!line_->open()) {
            error_ = line_->lastError();
            return false;
        }
        needsConfig_ = true;
    }
    line_->purge(line::PurgeQueue::Both);
    if (!needsConfig_) return true;
    if (!line_->configure(settings_)) {
        error_ = line_->lastError();
        return false;
    }
    readIntervalTimeoutMs_ = readIntervalTimeoutFor(settings_.baudRate);
    needsConfig_ = false;
    return true;
}

void SerialPort::close() {
    if (line_) line_->close();
    needsConfig_ = true;
}

bool SerialPort::writeAll(const unsigned char* bytes, std::size_t count, std::stop_token stop) {
    if (!isOpen()) return false;
    line::ExchangeTiming timing;
    timing.silenceTimeoutMs = timeoutMs_;
    return line::writeAll(*line_, bytes, count, timing, stop);
}

bool SerialPort::transact(const FrameBuffer& request, FrameBuffer& reply, std::stop_token stop) {
    if (!isOpen()) {
        reply.status = ScanStatus::BadReply;
        return false;
    }
    line::ExchangeOptions options;
    options.timing.silenceTimeoutMs = timeoutMs_;
    // A reply may fill the buffer, and noise the buffer drops counts as well: the exchange
    // ends after the wire time of that much at the line's rate.
    options.timing.baudRate = settings_.baudRate;
    options.timing.bitsPerCharacter = line::characterBits(settings_);
    options.timing.longestReplyBytes = FrameBuffer::kCapacity;
    options.echoCheck = echoCheck_;
    options.stop = stop;
    FrameCollector collector(reply);
    const line::ExchangeStatus status =
        line::exchange(*line_, {request.buf, request.len}, collector, options);
    error_ = line::exchangeError(status, *line_);
    switch (status) {
        case line::ExchangeStatus::Complete:
            reply.status = ScanStatus::Success;
            return true;
        case line::ExchangeStatus::Timeout:
            reply.status = ScanStatus::Timeout;
            return false;
        case line::ExchangeStatus::WriteFailed:
        case line::ExchangeStatus::ReadFailed:
        case line::ExchangeStatus::HungUp:
        case line::ExchangeStatus::Overflow:
        case line::ExchangeStatus::Noise:
        case line::ExchangeStatus::Stopped:
            break;
    }
    reply.status = ScanStatus::BadReply;
    return false;
}

bool SerialPort::waitUntilQuiet(std::stop_token stop) {
    if (!isOpen()) return false;
    const int bits = line::characterBits(settings_);
    const int characterMs =
        settings_.baudRate > 0 ? (bits * 1000 + settings_.baudRate - 1) / settings_.baudRate : 0;
    const int quietMs = std::max(kMinimumQuietMs, kQuietCharacters * characterMs);
    return line::waitUntilQuiet(*line_, quietMs, timeoutMs_, stop);
}

}  // namespace scan
