#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mbus/read_outcome.h"

namespace scan {

/// The result of one scan, the status posted with SCAN_DONE. The numbers are the ones the
/// dialog's messages and the CLI's exit statuses are keyed on.
enum class ScanStatus : int {
    PortFailed = 0,    ///< the port cannot be opened
    Success = 1,       ///< a reply passed its checks and was decoded into XML
    Timeout = 2,       ///< the line stayed silent longer than the time-out
    BadReply = 3,      ///< write or read failure, hang-up, overflow, failed check, no XML
    FunctionCode = 4,  ///< part of the vocabulary; no scan produces it
    AckOnly = 5,       ///< the data request was answered by a lone 0xE5, twice
};

/// The outcome a scan's status stands for beside every other kind of reading: Success ok,
/// PortFailed line-failed (the port could not be opened), Timeout no-answer, BadReply bad-reply,
/// FunctionCode meter-error, AckOnly ack-only. The one place where the two vocabularies meet.
mbus::ReadOutcome readOutcomeOf(ScanStatus status);

/// One request or reply frame: up to 1024 bytes, a byte count and a `ScanStatus` (PortFailed,
/// numerically 0, while nothing has set it).
/// The kind of the reply buffer decides how completeness and validity are judged.
class FrameBuffer {
  public:
    static constexpr std::size_t kCapacity = 1024;

    FrameBuffer() { reset(); }
    virtual ~FrameBuffer() = default;
    FrameBuffer(const FrameBuffer&) = default;
    FrameBuffer& operator=(const FrameBuffer&) = default;

    /// The `ScanStatus` of the reply held. A status other than 1 set by the transport (2, 3)
    /// is returned unchanged.
    virtual ScanStatus classify() = 0;
    /// Called by the transport after every chunk appended; true when the reply is whole.
    /// May shorten the buffer (a data reply drops bytes before its 0x68).
    virtual bool isComplete() = 0;

    /// Appends one byte; false (and nothing stored) when the buffer is full.
    bool pushByte(unsigned char b);
    /// Appends the checksum of the bytes from buf[4] on (the sum modulo 256; 0 when len <= 4)
    /// and the stop byte 0x16, and sets `status` to 1.
    void appendChecksumAndStop();
    /// Zeroes every byte, `len` and `status`.
    void reset();

    unsigned char buf[kCapacity];
    std::uint32_t len;
    ScanStatus status;
};

/// The reply to the selection: whole with its first byte; correct when that byte is 0xE5.
class AckReplyBuffer : public FrameBuffer {
  public:
    /// 1 when `status` is 1 and buf[0] is 0xE5 (later bytes ignored), 3 otherwise; the
    /// transport's 2 or 3 passes through. Does not store its result.
    ScanStatus classify() override;
    /// True as soon as one byte has arrived.
    bool isComplete() override;
};

/// The reply to REQ_UD2: a long frame of at least 24 bytes, or a lone 0xE5.
class DataReplyBuffer : public FrameBuffer {
  public:
    /// 5 for a lone 0xE5; 1 for 68 .. 68 with a matching checksum at buf[len-2]; else 3.
    /// The transport's 2 or 3 passes through. Stores its result in `status`.
    /// Length fields and stop byte are left to the decoder.
    ScanStatus classify() override;
    /// Drops every byte before the first 0x68 (moving the rest down); then whole when
    /// len >= 24 and len >= buf[1] + 6. A lone 0xE5 is whole as it stands.
    bool isComplete() override;
};

/// Cuts `text` from its start into pieces of two bytes; an odd length leaves a last piece of
/// one byte, an empty text gives no pieces. `pieces` is replaced.
void splitPairs(std::string_view text, std::vector<std::string>& pieces);

/// Fills the empty `request` with the 17-byte selection frame by secondary address
/// (SND_UD to 253, CI 0x52) for the meter number, wildcards for manufacturer, version and
/// medium. The number is cut by `splitPairs` after conversion to UTF-8; each piece is read as
/// hexadecimal like strtol and pushed last piece first, so "06479587" gives 87 95 47 06.
/// Returns false and leaves `request` empty when the number does not give exactly four pieces
/// (fewer than seven or more than eight bytes): such a frame would be malformed, so it is
/// never built.
bool buildSelectFrame(const std::u16string& meterId, FrameBuffer& request);

/// Fills the empty `request` with REQ_UD2 to 253: 10 5B FD 58 16, and sets `status` to 1.
void buildDataRequest(FrameBuffer& request);

}  // namespace scan
