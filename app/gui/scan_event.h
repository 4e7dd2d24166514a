#pragma once

#include <QEvent>
#include <string>

#include "scan/scan_worker.h"

namespace app {

/// A worker's message as a posted Qt event: the event type is the message number (1025
/// SCAN_DONE, 1026 SCAN_XML_READY), and the status travels with it, for SCAN_XML_READY also
/// the XML text as it stood when the message was posted. Posted events reach the dialog on its
/// own thread in the order they were posted.
class ScanEvent : public QEvent {
  public:
    ScanEvent(scan::ScanMessage message, int status, std::u16string xmlText = {})
        : QEvent(static_cast<QEvent::Type>(message)),
          status_(status),
          xmlText_(std::move(xmlText)) {}

    scan::ScanMessage message() const { return static_cast<scan::ScanMessage>(type()); }
    int status() const { return status_; }
    const std::u16string& xmlText() const { return xmlText_; }

  private:
    int status_;
    std::u16string xmlText_;
};

static_assert(int{scan::SCAN_DONE} > int{QEvent::User} &&
                  int{scan::SCAN_XML_READY} < int{QEvent::MaxUser},
              "the worker's message numbers must be usable as user event types");

}  // namespace app
