// Arbitrary bytes on the wire of a simulated meter, cut into arbitrary chunks: it takes what
// it takes (writes included) and never answers with anything but a lone 0xE5 or a whole long
// frame whose checksum holds; its primary address stays within 0 to 250, and its listing one
// line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/meter_bus.h"
#include "sim/pty_meter.h"

namespace {

bool soundAnswer(const std::vector<unsigned char>& bytes) {
    if (bytes.size() == 1) return bytes[0] == 0xE5;
    if (bytes.size() < 9 || bytes[0] != 0x68 || bytes[3] != 0x68 || bytes[1] != bytes[2] ||
        bytes.size() != bytes[1] + 6u || bytes.back() != 0x16)
        return false;
    unsigned char sum = 0;
    for (std::size_t i = 4; i + 2 < bytes.size(); ++i)
        sum = static_cast<unsigned char>(sum + bytes[i]);
    return sum == bytes[bytes.size() - 2];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    sim::MeterConfig config;
    std::string error;
    sim::parseBusMeterDescriptions({"heat:12345678:5"}, config.busMeters, error);
    config.baudConfirmMs = data[0] & 1 ? 1000 : 0;
    sim::MeterBus bus;
    if (!sim::buildMeterBus(config, bus, error)) std::abort();
    const auto start = sim::MeterProtocol::Clock::now();
    // The first byte sets the chunk size, so frames are split at every place.
    const std::size_t chunk = 1 + data[1] % 32;
    int step = 0;
    for (std::size_t at = 2; at < size; at += chunk) {
        const std::size_t count = std::min(chunk, size - at);
        const auto now = start + std::chrono::milliseconds(300 * step++);
        for (const sim::Transmission& answer : bus.receive(data + at, count, 0, now))
            if (!soundAnswer(answer.bytes)) std::abort();
    }
    const std::string listing = bus.listing();
    std::size_t lines = 0;
    for (std::size_t at = 0; at < listing.size(); at = listing.find('\n', at) + 1) {
        const std::size_t space = listing.find(' ', at);
        const int primary = std::atoi(listing.c_str() + space + 1);
        if (primary < -1 || primary > 250) std::abort();
        ++lines;
    }
    if (lines != bus.size()) std::abort();
    bus.takeNotes();
    return 0;
}
