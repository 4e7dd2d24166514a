#pragma once

#include <memory>
#include <mutex>

#include "modbus/meter_registers.h"

namespace modbus {

/// The registers that the server answers from, handed over whole: the poll publishes a new
/// snapshot, each request takes the current one, and a request in progress keeps the one it
/// took. Safe to use from any thread.
class SnapshotStore {
  public:
    SnapshotStore() : current_(std::make_shared<const ServedMeters>()) {}

    std::shared_ptr<const ServedMeters> current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }
    void publish(std::shared_ptr<const ServedMeters> meters) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = std::move(meters);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ServedMeters> current_;
};

}  // namespace modbus
