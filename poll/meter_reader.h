#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "app/reading/reading.h"
#include "poll/poll_line.h"

namespace poll {

/// What one read of a meter gave.
struct MeterRead {
    /// Its time is taken when the exchange starts; its meter identity is what the reply gave,
    /// left empty when there was no reply.
    app::Reading reading;
    /// What went wrong, for the log; empty when nothing did or nothing is known.
    std::string problem;
    /// A stop ended the exchange before it was done: `reading` was never taken and means nothing.
    bool stopped = false;
};

/// Reads meters on one line; one object per line, used by one thread at a time. The line stays
/// open between readings and is opened again after it failed. A stop ends the exchange in
/// progress within a second.
class MeterReader {
  public:
    virtual ~MeterReader() = default;
    /// One reading of the meter that `target` names.
    virtual MeterRead read(const PollTarget& target, std::stop_token stop) = 0;
    /// Finds the meters on the line. False with a readable `error` when the search could not
    /// run or was stopped; `found` then holds nothing.
    virtual bool search(BusSearch kind, std::stop_token stop, std::vector<PollTarget>& found,
                        std::string& error) = 0;
};

/// Makes the reader of a line; the engine makes one per line.
using MeterReaderFactory = std::function<std::unique_ptr<MeterReader>(const PollLine& line)>;

/// The reader over the bus master, on any line the port names (a serial device, COMn,
/// tcp:// or rfc2217://).
std::unique_ptr<MeterReader> makeBusMeterReader(const PollLine& line);

}  // namespace poll
