#pragma once

#include <cstddef>
#include <cstdint>

#include "bus/link_frames.h"
#include "bus/secondary_address.h"

namespace bus {

/// What a master heard after a request.
enum class ReplyKind {
    Silence,     ///< nothing at all
    Ack,         ///< a lone 0xE5 (several meters' acknowledgements add up to the same byte)
    Frame,       ///< a sound RSP_UD long frame
    MeterError,  ///< a sound RSP_UD long frame with CI 0x70: the meter reports an error
    Corrupt,     ///< frame-shaped, but its checksum, stop byte or control field is wrong
    Collision,   ///< a line error, or bytes that form no frame: several meters talked at once
};

/// The kind's name for messages: "silence", "acknowledgement", "frame", "meter error",
/// "corrupt frame", "collision".
const char* replyKindName(ReplyKind kind);

/// Whether several meters may have answered at once.
enum class ReplyContext {
    Single,  ///< one meter is addressed: a bad frame is a damaged reply
    Shared,  ///< after a selection, a broadcast or in a scan: a bad frame is a collision
};

/// The size of the frame that `bytes` begin, as far as `count` bytes tell: 1 for E5, 5 for a
/// short frame, L + 6 for a long frame once both L fields are in and agree (4 while they are
/// not: read on up to them), 0 when the bytes cannot begin a frame. A reader knows the frame
/// is whole once it holds that many bytes, without waiting for the line to fall silent.
std::size_t expectedFrameSize(const std::uint8_t* bytes, std::size_t count);

/// One received reply, judged.
struct BusReply {
    ReplyKind kind = ReplyKind::Silence;
    Bytes bytes;  ///< as received
    /// C, A and CI fields of a Frame or a MeterError.
    std::uint8_t control = 0;
    std::uint8_t address = 0;
    std::uint8_t controlInformation = 0;
    /// The secondary address of the reply header: whole for CI 0x72, the identification alone
    /// (the rest wildcards) for CI 0x73, none otherwise.
    bool hasSecondary = false;
    SecondaryAddress secondary;
    /// The application error of a MeterError (its first data byte, 0 when it has none); else -1.
    int errorCode = -1;
};

/// Judges received bytes. `lineError` (parity, framing, overrun, a broken connection) makes it
/// a Collision whatever the bytes. In the Shared context a Corrupt frame is a Collision:
/// several long replies ANDed on the wire mostly give one with a wrong checksum.
BusReply classifyReply(const std::uint8_t* bytes, std::size_t count, bool lineError,
                       ReplyContext context);

/// True for the kinds that show more than one meter may be answering after a selection:
/// Corrupt and Collision.
bool isGarbled(ReplyKind kind);

}  // namespace bus
