#pragma once

#include <string>
#include <vector>

namespace cli {

/// What the frame of a capture allows.
enum class FrameVerdict {
    Sound,       ///< a long or control frame that passed every check
    Flawed,      ///< filled but failed a check (start, stop, control code, check sum): it can
                 ///< still be decoded, with the flaw as a warning
    NotDecoded,  ///< no data reply: cut, wrong length fields, a bad first byte, an
                 ///< acknowledgement or a short frame
};

struct FrameCheck {
    FrameVerdict verdict = FrameVerdict::NotDecoded;
    std::string message;  ///< the flaw or the reason; empty when Sound
};

/// Parses `bytes` as one reply frame and says, in the words of the frame's own fault, why it is
/// flawed or no data reply ("a cut frame: 3 more bytes are needed", "a single 0xE5
/// acknowledgement, not a data reply").
FrameCheck checkReplyFrame(const std::vector<unsigned char>& bytes);

}  // namespace cli
