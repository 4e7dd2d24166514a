#pragma once

#include <QEvent>
#include <string>

#include "scan/scan_worker.h"

namespace app {

/// A worker's message as a posted Qt event: the event type is the message number (1025
/// SCAN_DONE, 1026 SCAN_XML_READY), and the worker's result travels with it by value.
/// Posted events reach the dialog on its own thread in the order they were posted.
class ScanEvent : public QEvent {
  public:
    ScanEvent(scan::ScanMessage message, scan::ScanResult result)
        : QEvent(static_cast<QEvent::Type>(message)), result_(std::move(result)) {}

    scan::ScanMessage message() const { return static_cast<scan::ScanMessage>(type()); }
    const scan::ScanResult& result() const { return result_; }

  private:
    scan::ScanResult result_;
};

static_assert(int{scan::SCAN_DONE} > int{QEvent::User} &&
                  int{scan::SCAN_XML_READY} < int{QEvent::MaxUser},
              "the worker's message numbers must be usable as user event types");

}  // namespace app
