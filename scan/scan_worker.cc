#include "scan/scan_worker.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <vector>

#include "line/line_address.h"
#include "mbus/decode_reply.h"
#include "scan/serial_port.h"
#include "text/ansi_text.h"

namespace scan {
namespace {

constexpr int kAckPauseMs = 30;
constexpr int kShutdownPauseMs = 20;
constexpr int kShutdownPauses = 101;
/// A stopped worker notices at its next poll of the line (25 ms apart) or after the 30 ms
/// pause; ten pauses leave room for a loaded machine.
constexpr int kExitPauses = 10;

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

/// Takes whatever arrives and is never whole, so an exchange with it (and no request) ends
/// only when the line has been silent for the whole reply time-out, or when more than a
/// buffer's worth has come.
class PassingReply final : public FrameBuffer {
  public:
    ScanStatus classify() override { return status; }
    bool isComplete() override { return false; }
};

}  // namespace

struct ScanWorker::Scan {
    Scan(ScanOwner* owner, ScanRequest request)
        : owner(owner),
          request(std::move(request)),
          port(lineFor(this->request, warnings, addressError, stop.get_token()),
               this->request.settings, this->request.replyTimeoutMs, this->request.echoCheck) {}

    /// Posts unless shut down; the lock makes "no post after shutDown" hold.
    void post(ScanMessage message, ScanResult result) {
        std::lock_guard lock(postMutex);
        if (postingStopped) return;
        owner->post(message, std::move(result));
    }
    void stopPosting() {
        std::lock_guard lock(postMutex);
        postingStopped = true;
    }

    int run();
    ScanStatus exchange(ScanResult& result);
    bool decodeReply(const DataReplyBuffer& reply);
    /// Drops the rest of a stopped scan's reply: whatever arrives until the line has been
    /// silent for the reply time-out, at most a buffer's worth. False when stopped meanwhile.
    bool letStoppedReplyPass(const std::stop_token& stop);
    /// Notes a stop that came while the line was being listened to.
    bool stoppedListening(const std::stop_token& stop) {
        if (stop.stop_requested()) stoppedDuringReply = true;
        return stoppedDuringReply;
    }

    ScanOwner* owner;
    ScanRequest request;
    /// Why the request's address names no line (empty when it does).
    std::string addressError;
    std::vector<std::string> warnings;
    /// Made before the port: its line's connect and negotiation watch it too.
    std::stop_source stop;
    SerialPort port;
    std::u16string xmlText;
    std::mutex postMutex;
    bool postingStopped = false;
    std::atomic<bool> finished = false;
    /// Written by the scan's thread; read once it has ended.
    bool stoppedDuringReply = false;
};

int ScanWorker::Scan::run() {
    if (owner == nullptr) return 1;
    ScanResult result;
    if (!port.open()) {
        result.status = ScanStatus::PortFailed;
        result.lineError = addressError.empty()
                               ? port.lastError()
                               : line::LineError{line::LineFault::NotFound, addressError};
        result.warnings = warnings;
        post(SCAN_DONE, std::move(result));
        return 0;
    }
    result.status = exchange(result);
    // A line that failed in the middle (a gateway that hung up) says why.
    if (result.status == ScanStatus::BadReply) result.lineError = port.lastError();
    if (result.status == ScanStatus::Success) result.xmlText = xmlText;
    result.warnings = warnings;
    post(SCAN_DONE, std::move(result));
    return 1;
}

bool ScanWorker::Scan::letStoppedReplyPass(const std::stop_token& stop) {
    // A meter may pause within its reply for almost the whole time-out (bursts from a slow
    // converter), so only that much silence tells that the reply has gone by.
    AckReplyBuffer nothing;
    PassingReply passing;
    port.transact(nothing, passing, stop);
    return !stoppedListening(stop);
}

ScanStatus ScanWorker::Scan::exchange(ScanResult& result) {
    std::stop_token token = stop.get_token();

    AckReplyBuffer selectRequest, selectReply;
    // A number that does not make a well-formed selection is refused before anything is sent.
    if (!buildSelectFrame(request.meterId, selectRequest)) return ScanStatus::BadReply;
    if (request.lineMayCarryReply && !letStoppedReplyPass(token)) return ScanStatus::BadReply;
    // The tail of an earlier reply may still be on its way (a Search pressed twice): it must
    // not be taken for the acknowledgement.
    port.waitUntilQuiet(token);
    if (stoppedListening(token)) return ScanStatus::BadReply;
    port.transact(selectRequest, selectReply, token);
    if (stoppedListening(token)) return ScanStatus::BadReply;
    ScanStatus status = selectReply.classify();
    result.replyBytes = bytesOf(selectReply);
    if (status != ScanStatus::Success) return status;

    pauseFor(kAckPauseMs);
    if (token.stop_requested()) return ScanStatus::BadReply;

    DataReplyBuffer dataRequest, dataReply;
    buildDataRequest(dataRequest);
    port.transact(dataRequest, dataReply, token);
    if (stoppedListening(token)) return ScanStatus::BadReply;
    status = dataReply.classify();
    if (status == ScanStatus::AckOnly) {
        // One more request after a lone 0xE5. The kept 0xE5 is dropped first: left in the
        // buffer it would swallow a second lone 0xE5, and a meter that only acknowledges
        // would be reported as silent.
        dataReply.reset();
        port.transact(dataRequest, dataReply, token);
        if (stoppedListening(token)) return ScanStatus::BadReply;
        status = dataReply.classify();
    }
    result.replyBytes = bytesOf(dataReply);
    if (status == ScanStatus::Success && !decodeReply(dataReply)) status = ScanStatus::BadReply;
    return status;
}

bool ScanWorker::Scan::decodeReply(const DataReplyBuffer& reply) {
    std::string xml;
    bool produced;
    {
        std::lock_guard lock(decoderMutex);
        produced = mbus::decodeReplyXml(reply.buf, static_cast<int>(reply.len), xml);
    }
    if (!produced) return false;
    xmlText = text::ansiToUtf16(xml);
    ScanResult ready;
    ready.status = ScanStatus::Success;
    ready.xmlText = xmlText;
    post(SCAN_XML_READY, std::move(ready));
    return true;
}

ScanWorker::ScanWorker(ScanOwner* owner, ScanRequest request)
    : scan_(std::make_shared<Scan>(owner, std::move(request))) {}

ScanWorker::~ScanWorker() { shutDown(); }

void ScanWorker::start() {
    if (started_) return;
    started_ = true;
    // The thread holds the scan's state itself, so that it stays valid if the worker lets
    // the thread go.
    thread_ = std::jthread([scan = scan_] {
        scan->run();
        scan->finished = true;
    });
}

int ScanWorker::Run() { return scan_->run(); }

bool ScanWorker::decodeReply(const DataReplyBuffer& reply) { return scan_->decodeReply(reply); }

void ScanWorker::shutDown() {
    scan_->stopPosting();
    scan_->stop.request_stop();
    if (!thread_.joinable()) return;
    // The worker tests the stop at every poll of the line, so it ends well within the budget;
    // it is joined in any case, so no thread outlives its worker.
    for (int pauses = 0; !scan_->finished && pauses < kShutdownPauses; ++pauses)
        pauseFor(kShutdownPauseMs);
    thread_.join();
}

void ScanWorker::stopForExit() {
    scan_->stopPosting();
    scan_->stop.request_stop();
    if (!thread_.joinable()) return;
    for (int pauses = 0; !scan_->finished && pauses < kExitPauses; ++pauses)
        pauseFor(kShutdownPauseMs);
    if (scan_->finished) {
        thread_.join();
    } else {
        thread_.detach();  // blocked in a call that sees no stop; it ends on its own
    }
}

bool ScanWorker::stoppedDuringReply() const { return scan_->stoppedDuringReply; }

bool ScanWorker::lineOpen() const { return scan_->port.isOpen(); }

line::ByteLine* ScanWorker::line() { return scan_->port.line(); }

}  // namespace scan
