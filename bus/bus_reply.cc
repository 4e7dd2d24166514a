/*
 * Judges what comes back on the bus after a request, in two stages. While bytes are still
 * arriving, expectedFrameSize tells a reader from the first few how many make a whole frame. Once
 * reception has ended, classifyReply settles line errors, silence and a lone acknowledgement
 * first, and hands only bytes that begin like a long frame to the parser. Nothing is kept between
 * calls, so the caller has to pass in the line state and whether several meters may be talking.
 */
#include "bus/bus_reply.h"

#include <cstring>

#include "mbus/frame_bytes.h"
#include "mbus/telegram.h"

namespace bus {
namespace {

using mbus::frame::kAck;
using mbus::frame::kCiApplicationError;
using mbus::frame::kCiFixedData;
using mbus::frame::kCiVariableData;
using mbus::frame::kLongStart;
using mbus::frame::kShortStart;

constexpr std::size_t kShortFrameSize = 5;
constexpr std::size_t kLongHeaderSize = 4;
// The mask drops bits 4 and 5, so 0x08, 0x18, 0x28 and 0x38 all compare equal to kRspUd.
constexpr std::uint8_t kRspUdMask = 0xCF;  // RSP_UD is 0x08 with ACD and DFC in any state
constexpr std::uint8_t kRspUd = 0x08;

}  // namespace

const char* replyKindName(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Silence:
            return "silence";
        case ReplyKind::Ack:
            return "acknowledgement";
        case ReplyKind::Frame:
            return "frame";
        case ReplyKind::MeterError:
            return "meter error";
        case ReplyKind::Corrupt:
            return "corrupt frame";
        case ReplyKind::Collision:
            return "collision";
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new kind is given no name.
    return "";
}

std::size_t expectedFrameSize(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return 1;
    switch (bytes[0]) {
        case kAck:
            return 1;
        case kShortStart:
            return kShortFrameSize;
        case kLongStart:
            if (count < 3) return kLongHeaderSize;
            // Fewer than three bytes from C on leave no room for C, A and CI.
            if (bytes[1] != bytes[2] || bytes[1] < 3) return 0;
            // L counts from C up to the last data byte; the other 6 are two start bytes, two L
            // fields, the checksum and the stop byte. L = 3 gives 9, the shortest long frame, and
            // L = 255 gives 261.
            return static_cast<std::size_t>(bytes[1]) + 6;
        default:
            return 0;
    }
}

BusReply classifyReply(const std::uint8_t* bytes, std::size_t count, bool lineError,
                       ReplyContext context) {
    BusReply reply;
    reply.bytes.assign(bytes, bytes + count);
    // Tested before the count, so a line error without a single byte is a Collision and not
    // Silence.
    if (lineError) {
        reply.kind = ReplyKind::Collision;
        return reply;
    }
    if (count == 0) return reply;
    if (count == 1 && bytes[0] == kAck) {
        reply.kind = ReplyKind::Ack;
        return reply;
    }
    // A short frame, noise or two 0xE5 bytes in a row end here, and they are a Collision even in
    // the Single context.
    if (bytes[0] != kLongStart) {
        reply.kind = ReplyKind::Collision;
        return reply;
    }
    mbus::Telegram telegram;
    // The kind is read below even when parsing fails, so the structure needs defined contents
    // beforehand.
    std::memset(&telegram, 0, sizeof telegram);
    int parsed = mbus::parseTelegram(&telegram, bytes, count);
    bool dataReply = telegram.kind == mbus::LONG && (telegram.control & kRspUdMask) == kRspUd;
    if (parsed == 0 && dataReply) {
        reply.control = telegram.control;
        reply.address = telegram.address;
        reply.controlInformation = telegram.controlInformation;
        if (telegram.controlInformation == kCiApplicationError) {
            reply.kind = ReplyKind::MeterError;
            reply.errorCode = telegram.dataSize > 0 ? telegram.data[0] : 0;
        } else {
            reply.kind = ReplyKind::Frame;
        }
        // addressFromWire reads eight bytes unconditionally; a shorter header leaves hasSecondary
        // false, but the reply is still a Frame.
        if (telegram.controlInformation == kCiVariableData && telegram.dataSize >= 8) {
            reply.hasSecondary = true;
            reply.secondary = addressFromWire(telegram.data);
        } else if (telegram.controlInformation == kCiFixedData && telegram.dataSize >= 4) {
            // Only the identification comes from the reply. The FF padding decodes to manufacturer
            // 0xFFFF, version 0xFF and medium 0xFF, which are the wildcard values.
            std::uint8_t wire[8] = {telegram.data[0],
                                    telegram.data[1],
                                    telegram.data[2],
                                    telegram.data[3],
                                    0xFF,
                                    0xFF,
                                    0xFF,
                                    0xFF};
            reply.hasSecondary = true;
            reply.secondary = addressFromWire(wire);
        }
        return reply;
    }
    // Filled but failed its checks (-3), or sound but not a data reply: the right shape.
    bool frameShaped = parsed == -3 || parsed == 0;
    // Corrupt needs both the shape of a frame and a single addressee; other parser failures are a
    // Collision in either context.
    reply.kind =
        frameShaped && context == ReplyContext::Single ? ReplyKind::Corrupt : ReplyKind::Collision;
    return reply;
}

bool isGarbled(ReplyKind kind) {
    return kind == ReplyKind::Corrupt || kind == ReplyKind::Collision;
}

}  // namespace bus
