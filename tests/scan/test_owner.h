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
    SerialPort& serialPort() override { return port; }
    std::u16string& xmlText() override { return xml; }
    void post(ScanMessage message, int status) override {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(message, status);
        changed_.notify_all();
    }

    std::vector<std::pair<int, int>> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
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

    SerialPort port;
    std::u16string xml;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, int>> messages_;
};

}  // namespace scan
