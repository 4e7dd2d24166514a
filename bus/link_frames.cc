#include "bus/link_frames.h"

#include <algorithm>
#include <array>

#include "mbus/frame_bytes.h"
#include "mbus/hex_bytes.h"

namespace bus {
namespace {

using mbus::frame::kLongStart;
using mbus::frame::kShortStart;
using mbus::frame::kStop;

constexpr std::size_t kMostUserData = 252;  // L = 255 holds C, A, CI and these
constexpr std::size_t kShortFrameSize = 5;
constexpr std::size_t kLongOverhead = 9;  // 68 L L 68 C A CI ... CS 16

bool fcbOf(std::uint8_t control) { return (control & kFcbBit) != 0; }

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
    const std::array<std::uint8_t, 8> address = wireBytes(mask);
    return sndUd(kSelectedAddress, fcb, kCiSelection, Bytes(address.begin(), address.end()));
}

Bytes sndUd(std::uint8_t address, bool fcb, std::uint8_t ci, const Bytes& data) {
    const std::size_t dataSize = std::min(data.size(), kMostUserData);
    const auto length = static_cast<std::uint8_t>(dataSize + 3);
    Bytes frame;
    // Reserved whole: GCC 12 reports a false -Warray-bounds on a copy into a smaller vector.
    frame.reserve(dataSize + kLongOverhead);
    for (std::uint8_t byte : {kLongStart, length, length, kLongStart,
                              static_cast<std::uint8_t>(kSndUd | (fcb ? kFcbBit : 0)), address, ci})
        frame.push_back(byte);
    for (std::size_t i = 0; i < dataSize; ++i) frame.push_back(data[i]);
    std::uint8_t sum = 0;
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(kStop);
    return frame;
}

std::string describeRequest(const Bytes& frame) {
    const auto to = [](std::uint8_t address) { return " to " + std::to_string(address); };
    const auto withFcb = [](std::uint8_t control) {
        return std::string(" (FCB ") + (fcbOf(control) ? "1)" : "0)");
    };
    if (frame.size() == kShortFrameSize && frame[0] == kShortStart) {
        if (frame[1] == kSndNke) return "SND_NKE" + to(frame[2]);
        if ((frame[1] & ~kFcbBit) == kReqUd2) return "REQ_UD2" + to(frame[2]) + withFcb(frame[1]);
    }
    if (frame.size() >= kLongOverhead && frame[0] == kLongStart && frame[1] == frame[2] &&
        frame.size() == frame[1] + 6u && (frame[4] & ~kFcbBit) == kSndUd) {
        const Bytes data(frame.begin() + 7, frame.end() - 2);
        if (frame[5] == kSelectedAddress && frame[6] == kCiSelection && data.size() == 8)
            return "selection of " + formatSecondaryAddress(addressFromWire(data.data()));
        std::string text =
            "SND_UD" + to(frame[5]) + withFcb(frame[4]) + ", CI " + mbus::hexBytesText({frame[6]});
        if (!data.empty()) text += ": " + mbus::hexBytesText(data);
        return text;
    }
    return std::to_string(frame.size()) + " bytes";
}

}  // namespace bus
