#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/reading.h"

namespace cli {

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

/// Reads meters on one line; one object per line, used by one thread at a time. The line stays
/// open between readings and is opened again after it failed.
class MeterReader {
  public:
    virtual ~MeterReader() = default;
    /// One reading of the meter that `target` names: its time is taken when the exchange
    /// starts; its meter identity is what the reply gave, left empty when there was no reply.
    /// `problem` says what went wrong, for the log; empty when nothing did or nothing is known.
    virtual app::Reading read(const PollTarget& target, std::string& problem) = 0;
    /// Finds the meters on the line, asking `keepGoing` between probes. False with a readable
    /// `error` when the search could not run or was stopped; `found` then holds nothing.
    virtual bool search(BusSearch kind, const std::function<bool()>& keepGoing,
                        std::vector<PollTarget>& found, std::string& error) = 0;
};

/// The reader for a line.
std::unique_ptr<MeterReader> makeMeterReader(const PollLine& line);

}  // namespace cli
