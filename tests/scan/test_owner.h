#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scan/scan_worker.h"

namespace scan {

/// A scan owner that records every message posted to it, as the dialog's queue would.
class TestOwner : public ScanOwner {
  public:
    void post(ScanMessage message, ScanResult result) override {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message, message == SCAN_DONE ? static_cast<int>(result.status) : 0);
        if (message == SCAN_XML_READY) xml_ = result.xmlText;
        if (message == SCAN_DONE) done_ = std::move(result);
        changed_.notify_all();
    }

    /// Each message with the status of a SCAN_DONE (0 for SCAN_XML_READY).
    std::vector<std::pair<int, int>> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    /// The reading of the last SCAN_XML_READY; empty when none came.
    std::u16string xml() {
        std::lock_guard lock(mutex_);
        return xml_;
    }
    /// The result of the last SCAN_DONE.
    ScanResult done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    /// Waits until `count` SCAN_DONE messages have come; false after `limit`.
    bool waitForDone(std::chrono::milliseconds limit, std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this, count] {
            std::size_t seen = 0;
            for (const auto& m : messages_)
                if (m.first == SCAN_DONE) ++seen;
            return seen >= count;
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, int>> messages_;
    std::u16string xml_;
    ScanResult done_;
};

/// A request for the meter `meterId` on the line `address`, with the prescribed defaults.
inline ScanRequest requestFor(const std::string& address, std::u16string meterId = u"06479587") {
    ScanRequest request;
    request.lineAddress = address;
    request.meterId = std::move(meterId);
    return request;
}

}  // namespace scan
