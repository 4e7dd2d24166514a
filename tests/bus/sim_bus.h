#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bus/bus_master.h"
#include "bus/probes.h"
#include "line/serial_line.h"
#include "sim/meter_bus.h"
#include "sim/pty_meter.h"

namespace bus_test {

/// The rate of the simulated meters and of their master: a short reply window.
constexpr int kFast = 38400;

/// Simulated meters on a pseudo-terminal and a master on the other end, both at `kFast`, with
/// the simulator's log of the writes it heard. Meters as duvaro-sim's --meter takes them; a
/// bad description or a line that does not open fails the test.
class PtyBus {
  public:
    explicit PtyBus(const std::vector<std::string>& descriptions, bus::BusSettings settings = {},
                    sim::FaultMode fault = sim::FaultMode::None);

    bus::BusMaster& master() { return *master_; }
    sim::PtyMeter& meter() { return meter_; }
    line::SerialLine& line() { return *line_; }
    /// The simulator's lines so far: what each meter did with each write.
    std::vector<std::string> log();

  private:
    std::mutex mutex_;
    std::vector<std::string> log_;
    sim::PtyMeter meter_;
    std::unique_ptr<line::SerialLine> line_;
    std::unique_ptr<bus::BusMaster> master_;
};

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
