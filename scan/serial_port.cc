#include "scan/serial_port.h"

#include <cstring>

#include "line/exchange.h"
#include "line/serial_line.h"
#include "scan/port_names.h"

namespace scan {
namespace {

/// Collects into a reply frame, whose kind judges completeness.
class FrameCollector final : public line::ReplyCollector {
  public:
    explicit FrameCollector(FrameBuffer& reply) : reply_(reply) {}
    bool append(const unsigned char* bytes, std::size_t count) override {
        if (reply_.len + count > FrameBuffer::kCapacity) return false;
        std::memcpy(reply_.buf + reply_.len, bytes, count);
        reply_.len += static_cast<std::uint32_t>(count);
        return true;
    }
    bool isComplete() override { return reply_.isComplete(); }

  private:
    FrameBuffer& reply_;
};

}  // namespace

int readIntervalTimeoutFor(int baudRate) {
    if (baudRate <= 0) return 0;
    return static_cast<int>(35000.0 / baudRate);
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open() {
    if (!isOpen()) {
        std::string device = resolvePortDevice(portName);
        if (device.empty()) return false;
        auto opened = std::make_unique<line::SerialLine>(device);
        if (!opened->open()) return false;
        line_ = std::move(opened);
        needsConfig = 1;
    }
    line_->purge(line::PurgeQueue::Both);
    if (needsConfig == 0) return true;
    if (!configure()) return false;
    needsConfig = 0;
    return true;
}

bool SerialPort::configure() {
    line::LineSettings settings;
    settings.baudRate = baudRate;
    settings.dataBits = byteSize & 0xFF;
    settings.parity = static_cast<line::Parity>(parity & 0xFF);
    settings.stopBits = static_cast<line::StopBits>(stopBits & 0xFF);
    settings.hardwareFlow = flowControl == 1;
    if (!line_->configure(settings)) return false;
    readIntervalTimeoutMs = readIntervalTimeoutFor(baudRate);
    return true;
}

void SerialPort::close() {
    if (line_) line_->close();
    line_.reset();
    needsConfig = 1;
}

bool SerialPort::writeAll(const unsigned char* bytes, std::size_t count, std::stop_token stop) {
    if (!isOpen()) return false;
    line::ExchangeTiming timing;
    timing.silenceTimeoutMs = timeoutMs;
    return line::writeAll(*line_, bytes, count, timing, stop);
}

bool SerialPort::transact(const FrameBuffer& request, FrameBuffer& reply, std::stop_token stop) {
    if (!isOpen()) {
        reply.status = STATUS_BAD_REPLY;
        return false;
    }
    line::ExchangeOptions options;
    options.timing.silenceTimeoutMs = timeoutMs;
    options.echoCheck = echoCheck;
    options.stop = stop;
    FrameCollector collector(reply);
    switch (line::exchange(*line_, {request.buf, request.len}, collector, options)) {
        case line::ExchangeStatus::Complete:
            reply.status = STATUS_SUCCESS;
            return true;
        case line::ExchangeStatus::Timeout:
            reply.status = STATUS_TIMEOUT;
            return false;
        default:
            reply.status = STATUS_BAD_REPLY;
            return false;
    }
}

}  // namespace scan
