/*
 * Builds the requests a master sends, as whole byte sequences with checksum and stop byte. Short
 * frames all go through shortFrame, while selectionFrame wraps the bytes from wireBytes in a long
 * frame. No FCB state is kept here, so the caller supplies the bit for each request.
 */
#include "bus/link_frames.h"

#include "mbus/frame_bytes.h"

namespace bus {
namespace {

using mbus::frame::kLongStart;
using mbus::frame::kShortStart;
using mbus::frame::kStop;

constexpr std::uint8_t kSelectionLength = 11;  // C, A, CI and the eight address bytes

}  // namespace

bool isPrimaryAddress(int address) { return address >= 0 && address <= kMaxPrimaryAddress; }

Bytes shortFrame(std::uint8_t control, std::uint8_t address) {
    // The cast keeps the sum modulo 256: 0x7B + 0xFD = 0x178 is sent as 0x78.
    return {kShortStart, control, address, static_cast<std::uint8_t>(control + address), kStop};
}

Bytes sndNke(std::uint8_t address) { return shortFrame(kSndNke, address); }

Bytes reqUd2(std::uint8_t address, bool fcb) {
    return shortFrame(static_cast<std::uint8_t>(kReqUd2 | (fcb ? kFcbBit : 0)), address);
}

Bytes selectionFrame(const SecondaryAddress& mask, bool fcb) {
    Bytes frame = {kLongStart,
                   kSelectionLength,
                   kSelectionLength,
                   kLongStart,
                   static_cast<std::uint8_t>(kSndUd | (fcb ? kFcbBit : 0)),
                   kSelectedAddress,
                   kCiSelection};
    for (std::uint8_t byte : wireBytes(mask)) frame.push_back(byte);
    std::uint8_t sum = 0;
    // Starts at C, index 4, because the start bytes and L fields are not part of the checksum.
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(kStop);
    return frame;
}

}  // namespace bus
