/*
 * Edits M-Bus telegrams in place, so that one sample frame can stand for meters with other
 * identities and times. Changes keep the frame's length, so mending the checksum afterwards is
 * enough to keep it valid.
 */
#include "sim/telegram_stamp.h"

#include <algorithm>

#include "mbus/frame_bytes.h"
#include "mbus/meter_time.h"

namespace sim {
namespace {

using mbus::frame::kCiFixedData;
using mbus::frame::kCiVariableData;

constexpr std::size_t kHeaderAt = 7;  // the data of a long frame begin after 68 L L 68 C A CI

// Sums from the C field up to the checksum, modulo 256: in 68 03 03 68 08 05 72 CS 16, 08 + 05 +
// 72 gives 7F.
void mendChecksum(std::vector<unsigned char>& frame) {
    unsigned char sum = 0;
    for (std::size_t i = 4; i + 2 < frame.size(); ++i)
        sum = static_cast<unsigned char>(sum + frame[i]);
    frame[frame.size() - 2] = sum;
}

}  // namespace

void stampTelegram(std::vector<unsigned char>& frame, const unsigned char* id,
                   const unsigned char* manufacturer, int primary) {
    // Nine bytes at least, so the subtraction for dataSize cannot wrap.
    if (frame.size() < kHeaderAt + 2 || frame[0] != mbus::frame::kLongStart) return;
    frame[5] = static_cast<unsigned char>(primary);
    const unsigned char ci = frame[6];
    const std::size_t dataSize = frame.size() - kHeaderAt - 2;
    if (id != nullptr && (ci == kCiVariableData || ci == kCiFixedData) && dataSize >= 4)
        std::copy(id, id + 4, frame.begin() + kHeaderAt);
    // The maker follows the number only in the variable structure.
    if (manufacturer != nullptr && ci == kCiVariableData && dataSize >= 6)
        std::copy(manufacturer, manufacturer + 2, frame.begin() + kHeaderAt + 4);
    mendChecksum(frame);
}

bool stampClock(std::vector<unsigned char>& frame, const mbus::MeterTime& time) {
    const std::size_t at = mbus::clockRecordAt(frame.data(), frame.size());
    // Offset 0 is the start byte, so it can mean "no record".
    if (at == 0) return false;
    mbus::encodeMeterTime(time, frame.data() + at);
    mendChecksum(frame);
    return true;
}

bool telegramClock(const std::vector<unsigned char>& frame, mbus::MeterTime& time) {
    const std::size_t at = mbus::clockRecordAt(frame.data(), frame.size());
    if (at == 0) return false;
    mbus::decodeMeterTime(&time, frame.data() + at, 4);
    return true;
}

}  // namespace sim
