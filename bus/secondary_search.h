#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "bus/bus_reply.h"
#include "bus/secondary_address.h"

namespace bus {

/// What one probe of the search heard: a selection of the mask, and when it was acknowledged,
/// the data request after it.
struct ProbeAnswer {
    /// Silence: the selection went unanswered. Frame or MeterError: one sound data reply.
    /// Anything garbled, or an acknowledged selection whose data request got no sound reply,
    /// should be given as Collision.
    ReplyKind kind = ReplyKind::Silence;
    /// The address of the reply header (Frame), when it carries one.
    bool hasSecondary = false;
    SecondaryAddress secondary;
    /// The A field of the reply, -1 when there is none.
    int primary = -1;
    /// The application error of a MeterError, else -1.
    int errorCode = -1;
};

/// Selects `mask` on the bus and requests data; called once per distinct mask.
using SelectionProbe = std::function<ProbeAnswer(const SecondaryAddress& mask)>;

struct SearchOptions {
    /// Where the search starts; its fixed parts stay fixed.
    SecondaryAddress mask;
    /// Also try A to E for each identification digit (F is the wildcard itself).
    bool hexDigits = false;
    /// The largest bus the search expects. It gives up (`SearchResult::gaveUp`) once more
    /// collisions were met than such a bus can cause, so answers that never settle still end it.
    int maxMeters = 1000;
};

/// One meter the search found: its whole secondary address (wildcards where the reply did not
/// carry a part, as a fixed data structure does not) and its primary address (-1 unknown).
struct FoundMeter {
    SecondaryAddress secondary;
    int primary = -1;
    /// The application error the meter answered with (CI 0x70; `secondary` is then the mask
    /// that selected it), else -1.
    int errorCode = -1;
};

struct SearchProgress {
    int probes = 0;         ///< selections made so far
    int found = 0;          ///< meters found so far, `meter` included
    SecondaryAddress mask;  ///< the latest mask probed
    /// The meter just found, as the result will hold it; empty in the call after a probe.
    std::optional<FoundMeter> meter;
};

/// Called after every probe, and once more for each meter the moment it is found (`meter`
/// set, `probes` unchanged), in the order of `SearchResult::meters`; returning false stops the
/// search.
using SearchProgressHandler = std::function<bool(const SearchProgress&)>;

struct SearchResult {
    std::vector<FoundMeter> meters;  ///< in the order found
    /// Masks under which meters kept colliding with nothing left to narrow them (the same
    /// whole address twice, a maker Duvaro does not know, a digit not tried).
    std::vector<SecondaryAddress> unresolved;
    int probes = 0;
    bool stopped = false;  ///< the progress handler asked to stop
    bool gaveUp = false;   ///< more collisions than `maxMeters` meters can cause
};

/// The wildcard search, depth first: where the mask's answer collides, the first wildcard
/// identification digit is tried with 0-9 (A-E with `hexDigits`); with every digit fixed, the
/// version, then the medium (0x00-0xFE, 0xFF being the wildcard), then the manufacturers of
/// `knownManufacturers`. A sound reply counts as one meter only when its address fits the
/// mask and a selection of that address alone gives a sound reply with the same address
/// (several replies ANDed on the wire can pass the checksum), and, while the last digit is a
/// wildcard, no meter answers to the last digits whose bits contain that meter's (such a
/// meter's reply vanishes in the AND); otherwise it is a collision. No mask is probed twice. When
/// all children of a colliding mask but the last were silent, the last is known to collide and is
/// narrowed without being probed.
SearchResult searchSecondary(const SelectionProbe& probe, const SearchOptions& options,
                             const SearchProgressHandler& progress = {});

}  // namespace bus
