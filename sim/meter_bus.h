#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sim/meter_protocol.h"

namespace sim {

struct MeterConfig;

/// One meter of a simulated bus as `--meter SAMPLE[:ID[:PRIMARY[:MANUFACTURER]]]` names it.
struct BusMeterDescription {
    std::string sample;
    /// One to eight hexadecimal digits (a meter need not use BCD); empty: the sample's.
    std::string id;
    /// 0 when empty or omitted, the factory setting, so such meters collide there.
    int primaryAddress = 0;
    /// Three letters; empty: the sample's maker.
    std::string manufacturer;
};

/// Reads one description; false with `error` for an unknown sample, a bad number, a primary address
/// outside 0-250 or a maker that is not three letters.
bool parseBusMeterDescription(std::string_view text, BusMeterDescription& description,
                              std::string& error);
/// Reads each text as one description, appending to `descriptions`; false with `error` at the first
/// bad one.
bool parseBusMeterDescriptions(const std::vector<std::string>& texts,
                               std::vector<BusMeterDescription>& descriptions, std::string& error);
/// Reads one description per line; "#" starts a comment, blank lines are skipped. False with
/// `error` (naming the line) for a bad description or a file without any.
bool parseBusFile(std::string_view text, std::vector<BusMeterDescription>& descriptions,
                  std::string& error);

/// Several meters on one pair of wires. Every meter hears every frame; when one answers, its
/// answer goes out as it is (faults included); when several answer at once the wire carries
/// the bitwise AND of their bytes, the shorter answers padded with 0xFF (an idle line is
/// mark). So several 0xE5 are one clean 0xE5, and several long replies mostly a frame with
/// a wrong checksum or length.
class MeterBus {
  public:
    void add(MeterProtocol meter);
    /// Hands the bytes, heard at `now` on a line at `lineBaudRate`, to every meter at that rate
    /// and returns what the wire carries back. A rate of 0 reaches every meter whatever its
    /// own (a bus without a line, as tests drive it).
    std::vector<Transmission> receive(
        const unsigned char* bytes, std::size_t count, int lineBaudRate = 0,
        MeterProtocol::Clock::time_point now = MeterProtocol::Clock::now());

    std::size_t size() const { return meters_.size(); }
    /// Data requests answered by all meters together.
    int dataRequests() const;
    /// Sound frames received (each meter hears the same ones).
    int framesReceived() const;
    /// One line per meter (see `MeterProtocol::describe`): its 16-character secondary address
    /// (FF for a part it does not know), its primary address in decimal (-1 for none), its
    /// rate and, for a meter with a clock, the time it shows.
    std::string listing();
    /// What the meters did with the writes heard since the last call, one line each, meter by
    /// meter.
    std::vector<std::string> takeNotes();

  private:
    std::vector<MeterProtocol> meters_;
};

/// Fills `bus` from the configuration: the meters of `busMeters`, each with the sample's
/// telegrams carrying its number, maker and primary address (in the header and the A field);
/// without them the single meter of `sample` / `reply` / `id`, whose primary address is its
/// reply's A field. False with `error` for an unknown sample or a bad number.
bool buildMeterBus(const MeterConfig& config, MeterBus& bus, std::string& error);

}  // namespace sim
