// The secondary search driven by arbitrary answers: it ends, never probes a mask twice and
// lists only meters whose selection alone answered with their own address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "bus/secondary_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    bus::SearchOptions options;
    options.hexDigits = (data[0] & 1) != 0;
    options.maxMeters = 1 + (data[0] >> 1) % 8;
    std::size_t at = 1;
    std::map<bus::SecondaryAddress, bus::ProbeAnswer> answered;
    bus::SearchResult result = bus::searchSecondary(
        [&](const bus::SecondaryAddress& mask) {
            bus::ProbeAnswer answer;
            if (answered.count(mask) != 0) std::abort();
            // Each probe takes three bytes: the kind, then an address made from the mask
            // with one byte of it changed (or the mask itself).
            if (at + 3 <= size) {
                answer.kind = static_cast<bus::ReplyKind>(data[at] % 6);
                answer.hasSecondary = (data[at] & 0x80) != 0;
                answer.secondary = mask;
                for (std::uint8_t& digit : answer.secondary.digits)
                    if (digit == bus::kAnyDigit) digit = data[at + 1] % 10;
                if (answer.secondary.version == bus::kAnyVersion)
                    answer.secondary.version = data[at + 2];
                if ((data[at + 1] & 0x80) != 0) answer.secondary.digits[data[at + 2] % 8] ^= 1;
                answer.primary = data[at + 2];
                at += 3;
            }
            answered[mask] = answer;
            return answer;
        },
        options);
    if (result.probes != static_cast<int>(answered.size())) std::abort();
    for (const bus::FoundMeter& meter : result.meters) {
        auto alone = answered.find(meter.secondary);
        if (alone == answered.end()) std::abort();
        bool addressed = alone->second.kind == bus::ReplyKind::Frame && alone->second.hasSecondary;
        if (addressed && alone->second.secondary != meter.secondary) std::abort();
    }
    return 0;
}
