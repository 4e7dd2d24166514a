/*
 * Turns the raw bytes of a reply into readable lines, field by field in frame order. explainFrame
 * picks the kind of frame from the first byte and passes one ExplanationLines to the matching
 * helper, which appends to it; the text functions only supply wording. A byte is read only after a
 * test that the frame reaches it, so a cut frame still yields lines for what is there. A long
 * frame is also copied into an mbus::Telegram, from which describeReply and explainUserData
 * explain the user data. A wrong checksum or stop byte is reported in the text and does not end
 * the walk.
 */
#include "meaning/frame_explanation.h"

#include <algorithm>

#include "mbus/frame_bytes.h"
#include "mbus/telegram.h"
#include "meaning/explanation_lines.h"
#include "meaning/reply_meaning.h"
#include "meaning/user_data_explanation.h"

namespace meaning {
namespace {

using mbus::frame::kAck;
using mbus::frame::kLongStart;
using mbus::frame::kShortStart;
using mbus::frame::kStop;

constexpr std::size_t kLongFrameOverhead = 6;  // 68 L L 68 ... CS 16 besides the L bytes
// Start, L, L, start, C, A and CI take offsets 0 to 6.
constexpr std::size_t kUserDataOffset = 7;
constexpr std::uint8_t kAccessDemand = 0x20;
constexpr std::uint8_t kDataFlowControl = 0x10;
// The same bit as kAccessDemand: which of the two it means depends on bit 6 of the C field, so
// that bit has to be tested first.
constexpr std::uint8_t kFrameCountBit = 0x20;

// The plural only appends an s, so `unit` must end in its noun: 3 and "more byte" give "3 more
// bytes".
std::string sizeText(std::size_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// The C field, by the direction bit: a meter's replies have bit 6 clear and may raise access
// demand and data flow control; a master's requests have it set and may carry the frame count.
std::string controlText(std::uint8_t control) {
    std::string text = "C field " + byteName(control) + ": ";
    if ((control & 0x40) == 0) {
        // The low four bits name the function and the flags are added after it: 0x28 is function 8
        // with bit 5 set, so RSP_UD with access demand.
        const std::uint8_t function = control & 0x0F;
        if (function == 0x08) {
            text += "RSP_UD, user data from the meter";
        } else if (function == 0x00) {
            text += "ACK from the meter";
        } else if (function == 0x0B) {
            text += "RSP_SKE, status from the meter";
        } else {
            // Returns at once, so that no flags are named for an unknown function.
            return text + "no control code of a meter's reply";
        }
        if ((control & kAccessDemand) != 0) text += "; access demand";
        if ((control & kDataFlowControl) != 0) text += "; data flow control (the meter is busy)";
        return text;
    }
    // Clearing the frame count bit lets one case serve both of its states: 0x7B becomes 0x5B and
    // reads as REQ_UD2.
    switch (control & ~kFrameCountBit & 0xFF) {
        case 0x40:
            return text + "SND_NKE, a master's link reset";
        case 0x53:
            return text + "SND_UD, user data from a master";
        case 0x5A:
            return text + "REQ_UD1, a master's request for alarm data";
        case 0x5B:
            return text + "REQ_UD2, a master's request for user data";
        default:
            return text + "no control code of M-Bus";
    }
}

std::string addressText(std::uint8_t address) {
    std::string text = "A field: primary address " + std::to_string(address);
    if (address == 0) return text + " (unconfigured)";
    if (address == 253) return text + " (secondary addressing)";
    if (address >= 254) return text + " (broadcast)";
    return text;
}

std::string ciText(std::uint8_t ci) {
    std::string text = "CI field " + byteName(ci) + ": ";
    switch (ci) {
        case 0x70:
            return text + "application error";
        case 0x72:
            return text + "variable data with a 12-byte header";
        case 0x73:
            return text + "fixed data structure";
        case 0x76:
            return text + "variable data with a 12-byte header, most significant byte first";
        case 0x78:
            return text + "variable data without a header";
        case 0x7A:
            return text + "variable data with a 4-byte header";
        default:
            return text + "no reply that this program reads";
    }
}

std::string checksumText(std::uint8_t given, std::uint8_t computed) {
    std::string text = "checksum " + byteName(given);
    if (given == computed) return text + ": correct";
    return text + ": wrong, the bytes give " + byteName(computed);
}

// Serves the second start byte and the stop byte alike. A match gives just the name; a zero in
// place of the stop gives "0x00 where the stop 0x16 belongs".
std::string startText(std::uint8_t byte, std::uint8_t expected, const char* what) {
    if (byte == expected) return what;
    return byteName(byte) + " where the " + std::string(what) + " " + byteName(expected) +
           " belongs";
}

// `end` is the length the frame should have, hence the offset of the first byte beyond it. For one
// length either this or explainMissing adds a line, and an exact fit adds none.
void explainAfter(ExplanationLines& lines, std::size_t end, std::size_t size) {
    if (size > end) lines.add(end, size - end, "after the frame: " + sizeText(size - end, "byte"));
}

void explainMissing(ExplanationLines& lines, std::size_t expected, std::size_t size) {
    if (size < expected) {
        lines.heading("the frame ends here: " + sizeText(expected - size, "more byte") +
                      " expected");
    }
}

void explainShortFrame(ExplanationLines& lines, const std::uint8_t* bytes, std::size_t size) {
    lines.add(0, 1, "start of a short frame");
    if (size > 1) lines.add(1, 1, controlText(bytes[1]));
    if (size > 2) lines.add(2, 1, addressText(bytes[2]));
    // The checksum is the sum of C and A cut to eight bits: 0x7B + 0xFE = 0x179 gives 0x79.
    if (size > 3)
        lines.add(3, 1, checksumText(bytes[3], static_cast<std::uint8_t>(bytes[1] + bytes[2])));
    if (size > 4) lines.add(4, 1, startText(bytes[4], kStop, "stop"));
    explainMissing(lines, 5, size);
    explainAfter(lines, 5, size);
}

void explainLongFrame(ExplanationLines& lines, const std::uint8_t* bytes, std::size_t size) {
    lines.add(0, 1, "start of a long frame");
    // Without an L field the length is unknown, so the shortest long frame is assumed: 6 + 3 = 9
    // bytes, of which a lone start byte lacks 8.
    if (size < 2) return explainMissing(lines, kLongFrameOverhead + 3, size);
    // This first L field rules all the offsets below, even when its repetition differs.
    const std::size_t length = bytes[1];
    lines.add(1, 1, "L field: " + sizeText(length, "byte") + " from C to the end of the user data");
    if (size > 2) {
        lines.add(2, 1,
                  bytes[2] == length
                      ? std::string("L field repeated")
                      : "L field repeated as " + byteName(bytes[2]) + ": the two differ");
    }
    if (size > 3) lines.add(3, 1, startText(bytes[3], kLongStart, "second start"));
    // The return also protects the arithmetic below: L = 2 would put the checksum at offset 6, and
    // subtracting kUserDataOffset from that would wrap round.
    if (length < 3) {
        lines.heading("an L field below 3 leaves no room for C, A and CI");
        if (size > 4) lines.add(4, size - 4, "not read");
        return;
    }
    if (size > 4) lines.add(4, 1, controlText(bytes[4]));
    if (size > 5) lines.add(5, 1, addressText(bytes[5]));
    if (size > 6) lines.add(6, 1, ciText(bytes[6]));
    const std::size_t frameSize = length + kLongFrameOverhead;
    // With L = 15 the frame has 21 bytes, the checksum at offset 19 and the stop at 20.
    const std::size_t checksumAt = frameSize - 2;
    if (size > kUserDataOffset) {
        mbus::Telegram telegram{};
        telegram.kind = length == 3 ? mbus::CONTROL : mbus::LONG;
        telegram.control = bytes[4];
        telegram.address = bytes[5];
        telegram.controlInformation = bytes[6];
        // Counts the user data that is really there, leaving out the checksum, the stop and
        // anything after the frame. As L is one byte, this is at most 252.
        const std::size_t present = std::min(checksumAt, size) - kUserDataOffset;
        std::copy(bytes + kUserDataOffset, bytes + kUserDataOffset + present, telegram.data);
        telegram.dataSize = static_cast<std::uint32_t>(present);
        if (present > 0 || length == 3) {
            explainUserData(lines, describeReply(telegram), telegram, kUserDataOffset);
        }
    }
    if (size > checksumAt) {
        // The sum runs from C to the last byte of user data; the start bytes and L fields do not
        // count.
        unsigned sum = 0;
        for (std::size_t i = 4; i < checksumAt; ++i) sum += bytes[i];
        lines.add(checksumAt, 1, checksumText(bytes[checksumAt], static_cast<std::uint8_t>(sum)));
    }
    if (size > checksumAt + 1)
        lines.add(checksumAt + 1, 1, startText(bytes[checksumAt + 1], kStop, "stop"));
    explainMissing(lines, frameSize, size);
    explainAfter(lines, frameSize, size);
}

}  // namespace

std::string explainFrame(const std::uint8_t* bytes, std::size_t size) {
    // Has to come before the switch, which reads bytes[0].
    if (size == 0) return "no bytes\n";
    ExplanationLines lines(bytes, size);
    switch (bytes[0]) {
        case kAck:
            lines.add(0, 1, "single character: an acknowledgement, no data");
            explainAfter(lines, 1, size);
            break;
        case kShortStart:
            explainShortFrame(lines, bytes, size);
            break;
        case kLongStart:
            explainLongFrame(lines, bytes, size);
            break;
        default:
            // Without a known start there are no field boundaries, so all the bytes form one run.
            lines.add(0, size, "no frame starts with " + byteName(bytes[0]));
            break;
    }
    return lines.text();
}

}  // namespace meaning
