// Arbitrary received bytes as the checks of a write meet them: the clock record of a reply is
// found within the frame or not at all, and any frame can be named for --show-frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bus/link_frames.h"
#include "mbus/meter_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t at = mbus::clockRecordAt(data, size);
    // Four data bytes before the checksum and the stop byte.
    if (at != 0 && (at < 7 || at + 4 + 2 > size)) std::abort();
    if (at != 0) {
        mbus::MeterTime time{};
        mbus::decodeMeterTime(&time, data + at, 4);
        std::int64_t minutes = 0;
        if (mbus::meterTimeMinutes(time, minutes) && minutes < 0) std::abort();
    }
    const bus::Bytes frame(data, data + size);
    if (bus::describeRequest(frame).empty()) std::abort();
    return 0;
}
