#include "scan/scan_worker.h"

#include <chrono>

#include "mbus/decode_reply.h"
#include "scan/ansi_text.h"

namespace scan {
namespace {

constexpr int kAckPauseMs = 30;
constexpr int kShutdownPauseMs = 20;
constexpr int kShutdownPauses = 101;

/// The decoder keeps its texts in static buffers; one scan at a time may use it.
std::mutex decoderMutex;

void pauseFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

ScanWorker::ScanWorker(ScanOwner* owner) : owner_(owner) {}

ScanWorker::~ScanWorker() { shutDown(); }

void ScanWorker::start() {
    if (started_) return;
    started_ = true;
    thread_ = std::jthread([this] {
        Run();
        finished_ = true;
    });
}

void ScanWorker::postToOwner(ScanMessage message, int status) {
    std::lock_guard lock(postMutex_);
    if (postingStopped_) return;
    owner_->post(message, status);
}

int ScanWorker::Run() {
    if (owner_ == nullptr) return 1;
    SerialPort& port = owner_->serialPort();
    if (!port.open()) {
        postToOwner(SCAN_DONE, STATUS_PORT_FAILED);
        return 0;
    }
    postToOwner(SCAN_DONE, exchange());
    return 1;
}

int ScanWorker::exchange() {
    SerialPort& port = owner_->serialPort();
    std::stop_token stop = stop_.get_token();

    AckReplyBuffer selectRequest, selectReply;
    // A number that does not make a well-formed selection is refused before anything is sent.
    if (!buildSelectFrame(port.meterId, selectRequest)) return STATUS_BAD_REPLY;
    port.transact(selectRequest, selectReply, stop);
    int result = selectReply.classify();
    if (result != STATUS_SUCCESS || stop.stop_requested()) return result;

    pauseFor(kAckPauseMs);
    if (stop.stop_requested()) return STATUS_BAD_REPLY;

    DataReplyBuffer dataRequest, dataReply;
    buildDataRequest(dataRequest);
    port.transact(dataRequest, dataReply, stop);
    result = dataReply.classify();
    if (result == STATUS_ACK_ONLY && !stop.stop_requested()) {
        // One more request after a lone 0xE5. The kept 0xE5 is dropped first: left in the
        // buffer it would swallow a second lone 0xE5, and a meter that only acknowledges
        // would be reported as silent.
        dataReply.reset();
        port.transact(dataRequest, dataReply, stop);
        result = dataReply.classify();
    }
    if (result == STATUS_SUCCESS && !decodeReply(dataReply)) result = STATUS_BAD_REPLY;
    return result;
}

bool ScanWorker::decodeReply(const DataReplyBuffer& reply) {
    std::string xml;
    bool produced;
    {
        std::lock_guard lock(decoderMutex);
        produced = mbus::decodeReplyXml(reply.buf, static_cast<int>(reply.len), xml);
    }
    if (!produced) return false;
    {
        std::lock_guard lock(postMutex_);
        if (postingStopped_) return true;
        owner_->xmlText() = ansiToUtf16(xml);
        owner_->post(SCAN_XML_READY, 0);
    }
    return true;
}

void ScanWorker::shutDown() {
    {
        std::lock_guard lock(postMutex_);
        postingStopped_ = true;
    }
    stop_.request_stop();
    if (!thread_.joinable()) return;
    // The worker tests the stop at every poll of the line, so it ends well within the budget;
    // it is joined in any case, so no thread outlives its worker.
    for (int pauses = 0; !finished_ && pauses < kShutdownPauses; ++pauses)
        pauseFor(kShutdownPauseMs);
    thread_.join();
}

}  // namespace scan
