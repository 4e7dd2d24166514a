#pragma once

#include <cstdint>
#include <vector>

#include "bus/link_frames.h"

namespace bus {

/// The number of telegrams a readout takes by default before it stops asking.
constexpr int kDefaultMaxTelegrams = 16;

/// How a readout goes on after a telegram.
enum class SequenceStep {
    RequestNext,  ///< the telegram said more records follow: ask again with the FCB toggled
    Done,         ///< the last telegram arrived
    Repeated,     ///< the meter sent a telegram it sent before (it ignores the FCB): stop
    Limit,        ///< more records follow, but the limit of telegrams is reached: stop
};

/// True when the long frame holds a record with DIF 0x1F (more records follow).
bool moreRecordsFollow(const Bytes& frame);

/// The FCB logic of a multi-telegram readout. After SND_NKE or a selection the first REQ_UD2
/// carries the FCB set; each new telegram toggles it. A request repeated because its answer was
/// lost keeps the FCB, so the meter sends that telegram again.
class TelegramSequence {
  public:
    /// `maxTelegrams` below 1 counts as 1. `firstFcb` is the FCB of the first REQ_UD2: the
    /// dialog's scan asks for the first telegram with the FCB clear, and a readout that goes
    /// on from there toggles it from that.
    explicit TelegramSequence(int maxTelegrams = kDefaultMaxTelegrams, bool firstFcb = true);

    /// The FCB of the next REQ_UD2.
    bool fcb() const { return fcb_; }
    /// Takes the next sound telegram (a whole long frame) and says how to go on. A repeated
    /// telegram is not kept.
    SequenceStep accept(const Bytes& frame);
    /// The telegrams taken, in order.
    const std::vector<Bytes>& telegrams() const { return telegrams_; }

  private:
    int maxTelegrams_;
    bool fcb_ = true;
    std::vector<Bytes> telegrams_;
};

}  // namespace bus
