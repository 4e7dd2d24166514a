#pragma once

#include <atomic>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "scan/frame_buffer.h"
#include "scan/serial_port.h"

namespace scan {

/// The two messages that a worker posts to its owner, in this order on success.
enum ScanMessage : int { SCAN_DONE = 1025, SCAN_XML_READY = 1026 };

/// What a worker uses of the object that started it (the Qt dialog, the CLI, tests).
class ScanOwner {
  public:
    virtual ~ScanOwner() = default;
    virtual SerialPort& serialPort() = 0;
    /// Overwritten by the worker just before it posts SCAN_XML_READY.
    virtual std::u16string& xmlText() = 0;
    /// Called on the worker thread: must queue the message for the owner's thread and return
    /// at once. `status` is the `ScanStatus` for SCAN_DONE and 0 for SCAN_XML_READY.
    virtual void post(ScanMessage message, int status) = 0;
};

/// One scan of one meter: select it by its number, request its data, check and decode the
/// reply, and post SCAN_XML_READY (on success) and SCAN_DONE with the `ScanStatus`.
/// The owner must outlive the worker and must not touch its port or XML text while the
/// worker runs; the port is left open when the scan ends.
class ScanWorker {
  public:
    explicit ScanWorker(ScanOwner* owner);
    /// Shuts down a running worker.
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    /// Runs `Run` on a thread of its own; does nothing on a second call.
    void start();
    /// The scan itself, on the calling thread. Posts exactly one SCAN_DONE (none without an
    /// owner or once shut down). Returns 0 when the port cannot be opened, 1 otherwise.
    int Run();
    /// Hands the reply to the decoder; on XML stores it (as UTF-16) in the owner's text and
    /// posts SCAN_XML_READY. True when XML text was produced.
    bool decodeReply(const DataReplyBuffer& reply);
    /// Asks the worker to stop (it checks between steps and at every poll of the line), waits
    /// in 20 ms pauses for at most 101 of them and joins. Returns quickly for an ended worker;
    /// after it returns the worker has ended and posts nothing more.
    void shutDown();

  private:
    /// Posts unless shut down; the lock makes "no post after shutDown" hold.
    void postToOwner(ScanMessage message, int status);
    int exchange();

    ScanOwner* owner_;
    std::stop_source stop_;
    std::mutex postMutex_;
    bool postingStopped_ = false;
    bool started_ = false;
    std::atomic<bool> finished_ = false;
    std::jthread thread_;
};

}  // namespace scan
