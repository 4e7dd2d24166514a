#pragma once

#include <chrono>
#include <vector>

#include "app/reading/reading.h"

namespace poll {

/// The reading that the reply telegrams of one readout make, in the order they came: each
/// decoded into its XML document, the records numbered on across them, the meter identity
/// from the first variable data header. The outcome is `Ok`, `MeterError` for an application
/// error reply, or `BadReply` when a telegram does not decode (the reading then has no records).
app::Reading readingFromTelegrams(const std::vector<std::vector<unsigned char>>& telegrams,
                                  std::chrono::system_clock::time_point time);

}  // namespace poll
