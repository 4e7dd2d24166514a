#pragma once

#include <set>
#include <string>
#include <vector>

#include "bus/probes.h"
#include "sim/meter_bus.h"

namespace bus_test {

/// A simulated bus in the test process: requests go straight to the meters' protocol and
/// what the wire carries back is judged like a received reply.
class SimBus {
  public:
    /// Meters as duvaro-sim's --meter takes them; a bad description fails the test.
    explicit SimBus(const std::vector<std::string>& descriptions);

    bus::RequestExchange exchange();
    /// The secondary addresses of `listing`, sorted.
    std::vector<std::string> secondaryAddresses();
    /// Every request the master sent, in order.
    const std::vector<bus::Bytes>& requests() const { return requests_; }

  private:
    sim::MeterBus bus_;
    std::vector<bus::Bytes> requests_;
};

/// `count` distinct eight-digit decimal numbers from a fixed seed.
std::vector<std::string> randomNumbers(int count, unsigned seed);

}  // namespace bus_test
