#pragma once

#include <QEvent>

#include "scan/scan_worker.h"

namespace app {

/// A worker's message as a posted Qt event: the event type is the message number (1025
/// SCAN_DONE, 1026 SCAN_XML_READY), and the status travels with it. Posted events reach the
/// dialog on its own thread in the order they were posted.
class ScanEvent : public QEvent {
  public:
    ScanEvent(scan::ScanMessage message, int status)
        : QEvent(static_cast<QEvent::Type>(message)), status_(status) {}

    scan::ScanMessage message() const { return static_cast<scan::ScanMessage>(type()); }
    int status() const { return status_; }

  private:
    int status_;
};

static_assert(int{scan::SCAN_DONE} > int{QEvent::User} &&
                  int{scan::SCAN_XML_READY} < int{QEvent::MaxUser},
              "the worker's message numbers must be usable as user event types");

}  // namespace app
