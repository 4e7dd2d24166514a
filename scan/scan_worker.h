#pragma once

#include <memory>
#include <string>
#include <thread>

#include "scan/frame_buffer.h"
#include "scan/scan_request.h"

namespace scan {

/// The two messages that a worker posts to its owner, in this order on success.
enum ScanMessage : int { SCAN_DONE = 1025, SCAN_XML_READY = 1026 };

/// Where a worker reports (the Qt dialog, the CLI, tests).
class ScanOwner {
  public:
    virtual ~ScanOwner() = default;
    /// Called on the worker thread: must queue the message for the owner's thread and return
    /// at once. SCAN_XML_READY carries the reading in `result.xmlText`; SCAN_DONE the whole
    /// result of the scan.
    virtual void post(ScanMessage message, ScanResult result) = 0;
};

/// One scan of one meter: select it by its number, request its data, check and decode the
/// reply, and post SCAN_XML_READY (on success) and SCAN_DONE with the result. The worker owns
/// its line, made from the request's address; the line stays open when the scan ends, until
/// the worker goes. The owner must outlive the worker, or have it stopped by `shutDown` or
/// `stopForExit` first.
class ScanWorker {
  public:
    ScanWorker(ScanOwner* owner, ScanRequest request);
    /// Shuts down a running worker, then closes the line.
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    /// Runs `Run` on a thread of its own; does nothing on a second call.
    void start();
    /// The scan itself, on the calling thread. Posts exactly one SCAN_DONE (none without an
    /// owner or once shut down). Returns 0 when the port cannot be opened, 1 otherwise.
    int Run();
    /// Hands the reply to the decoder; on XML keeps it (as UTF-16) for the result and posts
    /// SCAN_XML_READY with it. True when XML text was produced.
    bool decodeReply(const DataReplyBuffer& reply);
    /// Asks the worker to stop (it checks between steps and at every poll of the line), waits
    /// in 20 ms pauses for at most 101 of them and joins. Returns quickly for an ended worker;
    /// after it returns the worker has ended and posts nothing more.
    void shutDown();
    /// For the end of the program, which must not wait for a gateway's connect or name
    /// look-up: asks the worker to stop and gives it a few polls of the line (at most 200 ms)
    /// to end, so that its line is closed in order. A worker still busy then is let go: it
    /// posts nothing more, never touches its owner again, and frees what it holds once the
    /// call it is in returns.
    void stopForExit();

    /// True once the worker has ended after a stop that came while a reply to its requests
    /// could still be on its way: the next scan on the line must let that reply pass first
    /// (`ScanRequest::lineMayCarryReply`). Read it after `shutDown`.
    bool stoppedDuringReply() const;
    /// True while the worker's line is open; read it only once the worker has ended.
    bool lineOpen() const;
    /// The worker's line, still open after a scan and still configured, for a caller that
    /// reads on from the meter the scan selected (the command line's later telegrams); null
    /// when the address named none. Use it only once the worker has ended.
    line::ByteLine* line();

  private:
    /// Everything the scan's thread uses, shared with that thread so that a worker let go by
    /// `stopForExit` leaves it valid until the thread ends.
    struct Scan;

    std::shared_ptr<Scan> scan_;
    bool started_ = false;
    std::jthread thread_;
};

}  // namespace scan
