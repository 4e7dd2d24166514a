#pragma once

#include <chrono>
#include <stop_token>

namespace poll {

/// Sleeps until `deadline`, waking at once when `stop` is requested. True when the deadline
/// came, false when the stop did.
bool sleepUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop);

}  // namespace poll
