#include "scan/scan_worker.h"

#include <chrono>

#include "line/line_address.h"
#include "mbus/decode_reply.h"
#include "text/ansi_text.h"

namespace scan {
namespace {

constexpr int kAckPauseMs = 30;
constexpr int kShutdownPauseMs = 20;
constexpr int kShutdownPauses = 101;

/// The decoder keeps its texts in static buffers; one scan at a time may use it.
std::mutex decoderMutex;

void pauseFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/// The line for the request's address, or null with `error` when it names none.
std::unique_ptr<line::ByteLine> lineFor(const ScanRequest& request,
                                        std::vector<std::string>& warnings, std::string& error,
                                        std::stop_token stop) {
    if (request.lineAddress.empty()) {
        error = "no line address to open";
        return nullptr;
    }
    line::LineAddress address;
    if (!line::parseLineAddress(request.lineAddress, address, error)) return nullptr;
    line::NetworkOptions options;
    options.connectTimeoutMs = request.connectTimeoutMs;
    options.stop = stop;
    // The line warns on the worker thread, while it opens and configures.
    options.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
    return line::makeLine(address, options);
}

std::vector<unsigned char> bytesOf(const FrameBuffer& reply) {
    return {reply.buf, reply.buf + reply.len};
}

}  // namespace

ScanWorker::ScanWorker(ScanOwner* owner, ScanRequest request)
    : owner_(owner),
      request_(std::move(request)),
      port_(lineFor(request_, warnings_, addressError_, stop_.get_token()), request_.settings,
            request_.replyTimeoutMs, request_.echoCheck) {}

ScanWorker::~ScanWorker() { shutDown(); }

void ScanWorker::start() {
    if (started_) return;
    started_ = true;
    thread_ = std::jthread([this] {
        Run();
        finished_ = true;
    });
}

void ScanWorker::postToOwner(ScanMessage message, ScanResult result) {
    std::lock_guard lock(postMutex_);
    if (postingStopped_) return;
    owner_->post(message, std::move(result));
}

int ScanWorker::Run() {
    if (owner_ == nullptr) return 1;
    ScanResult result;
    if (!port_.open()) {
        result.status = ScanStatus::PortFailed;
        result.lineError = addressError_.empty()
                               ? port_.lastError()
                               : line::LineError{line::LineFault::NotFound, addressError_};
        result.warnings = warnings_;
        postToOwner(SCAN_DONE, std::move(result));
        return 0;
    }
    result.status = exchange(result);
    // A line that failed in the middle (a gateway that hung up) says why.
    if (result.status == ScanStatus::BadReply) result.lineError = port_.lastError();
    if (result.status == ScanStatus::Success) result.xmlText = xmlText_;
    result.warnings = warnings_;
    postToOwner(SCAN_DONE, std::move(result));
    return 1;
}

ScanStatus ScanWorker::exchange(ScanResult& result) {
    std::stop_token stop = stop_.get_token();

    AckReplyBuffer selectRequest, selectReply;
    // A number that does not make a well-formed selection is refused before anything is sent.
    if (!buildSelectFrame(request_.meterId, selectRequest)) return ScanStatus::BadReply;
    // The tail of an earlier reply may still be on its way (a Search pressed twice): it must
    // not be taken for the acknowledgement.
    port_.waitUntilQuiet(stop);
    if (stop.stop_requested()) return ScanStatus::BadReply;
    port_.transact(selectRequest, selectReply, stop);
    ScanStatus status = selectReply.classify();
    result.replyBytes = bytesOf(selectReply);
    if (status != ScanStatus::Success || stop.stop_requested()) return status;

    pauseFor(kAckPauseMs);
    if (stop.stop_requested()) return ScanStatus::BadReply;

    DataReplyBuffer dataRequest, dataReply;
    buildDataRequest(dataRequest);
    port_.transact(dataRequest, dataReply, stop);
    status = dataReply.classify();
    if (status == ScanStatus::AckOnly && !stop.stop_requested()) {
        // One more request after a lone 0xE5. The kept 0xE5 is dropped first: left in the
        // buffer it would swallow a second lone 0xE5, and a meter that only acknowledges
        // would be reported as silent.
        dataReply.reset();
        port_.transact(dataRequest, dataReply, stop);
        status = dataReply.classify();
    }
    result.replyBytes = bytesOf(dataReply);
    if (status == ScanStatus::Success && !decodeReply(dataReply)) status = ScanStatus::BadReply;
    return status;
}

bool ScanWorker::decodeReply(const DataReplyBuffer& reply) {
    std::string xml;
    bool produced;
    {
        std::lock_guard lock(decoderMutex);
        produced = mbus::decodeReplyXml(reply.buf, static_cast<int>(reply.len), xml);
    }
    if (!produced) return false;
    xmlText_ = text::ansiToUtf16(xml);
    ScanResult ready;
    ready.status = ScanStatus::Success;
    ready.xmlText = xmlText_;
    postToOwner(SCAN_XML_READY, std::move(ready));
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
