#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "bus/secondary_search.h"

namespace bus {

/// Resets the meters at one primary address (SND_NKE) and, when acknowledged, requests their
/// data. Silence: no acknowledgement. Frame or MeterError: one sound data reply. Collision:
/// a garbled data reply (acknowledgements of several meters add up to one clean 0xE5, so only
/// the data reply shows that they share the address). Ack: acknowledged, but no data came.
using AddressProbe = std::function<ProbeAnswer(int primary)>;

/// One address that answered.
struct PrimaryEntry {
    int primary = 0;
    bool collision = false;  ///< more than one meter answers to it
    bool hasSecondary = false;
    SecondaryAddress secondary;  ///< from the data reply's header
    int errorCode = -1;          ///< the application error it answered with, else -1
};

struct PrimaryScanResult {
    std::vector<PrimaryEntry> entries;  ///< in address order
    int probes = 0;
    bool stopped = false;  ///< the progress handler asked to stop
};

struct PrimaryProgress {
    int primary = 0;  ///< the address just probed
    int found = 0;    ///< entries so far, `entry` included
    /// The entry of `primary` when it answered, as the result will hold it.
    std::optional<PrimaryEntry> entry;
};

/// Called after each address; returning false stops the scan.
using PrimaryProgressHandler = std::function<bool(const PrimaryProgress&)>;

/// Probes every address from `first` to `last` (within 0-250) once, in order.
PrimaryScanResult scanPrimary(const AddressProbe& probe,
                              const PrimaryProgressHandler& progress = {}, int first = 0,
                              int last = 250);

}  // namespace bus
