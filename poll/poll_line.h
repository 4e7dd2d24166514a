#pragma once

#include <optional>
#include <string>
#include <vector>

namespace poll {

/// One meter that a poll reads every round.
struct PollTarget {
    /// Eight digits (by identification), sixteen hexadecimal characters (a whole secondary
    /// address), or empty when the meter is read by its primary address.
    std::string selection;
    std::optional<int> primaryAddress;
};

/// How `--bus` finds the meters of a line.
enum class BusSearch { None, Primary, Secondary };

/// A line (port) with its settings and meters.
struct PollLine {
    std::string port;
    int baudRate = 2400;
    int parity = 2;  ///< 0 none, 1 odd, 2 even
    std::vector<PollTarget> targets;
    BusSearch search = BusSearch::None;
};

}  // namespace poll
