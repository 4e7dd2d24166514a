/*
 * Maps the result code of the telegram parser to a verdict and a message that names the fault.
 * Missing bytes, wrong lengths and a wrong first byte are rejected before any telegram field is
 * read; only a filled frame is asked for its kind and for the check it failed. The helpers word
 * the messages and keep no state.
 */
#include "cli/frame_check.h"

#include <cstdio>

#include "mbus/frame_bytes.h"
#include "mbus/telegram.h"

namespace cli {
namespace {

using mbus::frame::kLongStart;
using mbus::frame::kShortStart;
using mbus::frame::kStop;

// Start, C, A, check sum and stop: a short frame has no length field.
constexpr std::size_t kShortFrameSize = 5;
constexpr std::size_t kLongFrameOverhead = 6;  // 68 L L 68 ... CS 16 besides the L bytes

// The mask keeps the number at two digits, so the text always fits: 5 prints as 0x05.
std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

std::string bytesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

FrameCheck rejected(std::string message) { return {FrameVerdict::NotDecoded, std::move(message)}; }

// The parser refused the frame before filling it (-2): tell which length is wrong.
std::string lengthProblem(const std::vector<unsigned char>& bytes) {
    if (bytes[0] == kShortStart) {
        return "more bytes than the frame holds: a short frame has " + bytesText(kShortFrameSize) +
               ", the input " + std::to_string(bytes.size());
    }
    const unsigned first = bytes[1], second = bytes[2];
    if (first != second) {
        return "wrong length fields: " + hexByte(first) + " and " + hexByte(second) + " differ";
    }
    if (first < 3) {
        return "wrong length field " + hexByte(first) + ": C, A and CI alone take 3 bytes";
    }
    // A length field of 0x0F gives 15 + 6 = 21 bytes. With 42 bytes given, index 21 is the first
    // byte after the frame, and a long start byte there points to a second telegram.
    const std::size_t size = first + kLongFrameOverhead;
    std::string problem = "more bytes than the frame holds: its length field gives " +
                          bytesText(size) + ", the input has " + std::to_string(bytes.size());
    // The replies of a readout of several telegrams, as read --show-reply writes them.
    if (bytes.size() > size && bytes[size] == kLongStart)
        problem += "; another frame follows it: decode takes one telegram at a time";
    return problem;
}

// What a filled frame failed, in the order the parser checks them.
std::string flaw(const mbus::Telegram& telegram) {
    if (telegram.start2 != kLongStart) {
        return "a bad start byte " + hexByte(telegram.start2) + " at the fourth byte (" +
               hexByte(kLongStart) + " expected)";
    }
    if (telegram.stop != kStop) {
        return "a bad stop byte " + hexByte(telegram.stop) + " (" + hexByte(kStop) + " expected)";
    }
    // The check sum is computed again here so that the message can show both values.
    const unsigned computed = mbus::telegramChecksum(&telegram);
    if (telegram.checksum != computed) {
        return "a wrong checksum " + hexByte(telegram.checksum) + " (the bytes give " +
               hexByte(computed) + ")";
    }
    // The control code is the one check left; the parser's text names it.
    return mbus::decoderErrorText();
}

}  // namespace

FrameCheck checkReplyFrame(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return rejected("no bytes to decode");
    mbus::Telegram telegram{};
    const int result = mbus::parseTelegram(&telegram, bytes.data(), bytes.size());
    if (result > 0) {
        return rejected("a cut frame: " + std::to_string(result) +
                        " more bytes are needed after the " + std::to_string(bytes.size()) +
                        " given");
    }
    if (result == -2) return rejected(lengthProblem(bytes));
    if (result == -4) {
        return rejected("a bad start byte " + hexByte(bytes[0]) + " (a reply begins with " +
                        hexByte(kLongStart) + ")");
    }
    if (result < 0 && result != -3) return rejected(mbus::decoderErrorText());
    // From here on the result is 0 or -3 and the frame is filled. The kind is tested before the
    // flaw: a damaged short frame is still no data reply, so it must not come out as Flawed and be
    // decoded.
    if (telegram.kind == mbus::ACK) {
        return rejected("a single 0xE5 acknowledgement, not a data reply");
    }
    if (telegram.kind == mbus::SHORT) {
        return rejected("a short frame (control code " + hexByte(telegram.control) +
                        "), not a data reply");
    }
    if (result == -3) return {FrameVerdict::Flawed, flaw(telegram)};
    return {FrameVerdict::Sound, {}};
}

}  // namespace cli
