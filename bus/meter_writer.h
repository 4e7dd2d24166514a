#pragma once

#include <stop_token>
#include <string>

#include "bus/bus_master.h"
#include "bus/write_request.h"

namespace bus {

/// How a write ended.
enum class WriteStatus {
    Verified,         ///< acknowledged, and a reading since shows the new value (a raw send:
                      ///< answered with 0xE5 or a frame)
    NotAcknowledged,  ///< the meter gave no 0xE5 (silence, or another answer) to its reading,
                      ///< its opening or the write
    NotVerified,      ///< acknowledged, but the reading since does not show the new value
    Refused,          ///< a check before the write failed; nothing was written
    LineFailed,       ///< the line broke, refused a rate, or sent what no reply can be
    Stopped,          ///< the stop token was triggered
};

/// "verified", "not acknowledged", "not verified", "refused", "line failed", "stopped".
const char* writeStatusText(WriteStatus status);

struct WriteOptions {
    /// Writes a primary address or identification even when another meter answers to it.
    bool force = false;
    /// How long a meter is read at its new rate before the change counts as not taken.
    int confirmWithinMs = 10000;
};

/// The result of one write, as a value.
struct WriteOutcome {
    WriteStatus status = WriteStatus::NotAcknowledged;
    /// What was done and what the readings showed, for a person.
    std::string message;
    /// The meter as the last sound reading of it found it (for a list that shows it): its
    /// secondary address when its replies carry one, its primary address (-1 when not known)
    /// and the rate it answered at. Unset (`known` false) when no reading was sound.
    bool known = false;
    bool hasSecondary = false;
    SecondaryAddress secondary;
    int primaryAddress = -1;
    int baudRate = 0;
    /// True once the SND_UD went out (whatever answered it).
    bool sent = false;
    /// What answered the SND_UD (a raw send's result).
    BusReply answer;
};

/// Writes to the meter `target` over `master`, as a checked step. All but a raw send first
/// read the meter, to know it is there and who it is (a wildcard selection that several
/// meters answer is refused), and from then on select it by the whole address that reading
/// gave. A primary address is refused when another meter answers SND_NKE there, an
/// identification when another answers its selection (both unless `force`). The link is
/// opened (SND_NKE, or the selection), the SND_UD sent with the FCB set, and the 0xE5
/// awaited. Then the meter is read again: at its new primary address (it must be the same
/// meter), at its new rate (within `confirmWithinMs`; otherwise the line goes back to the
/// old rate and says whether the meter still answers there), by its new identification, or
/// as it was, for a clock within a minute of the one written and a reset. The line is left
/// at the rate the meter answers at.
WriteOutcome writeMeter(BusMaster& master, const MeterTarget& target, const MeterWrite& write,
                        const WriteOptions& options = {}, std::stop_token stop = {});

}  // namespace bus
