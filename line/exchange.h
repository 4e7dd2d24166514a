#pragma once

#include <cstddef>
#include <span>
#include <stop_token>

#include "line/byte_line.h"

namespace line {

/// Where an exchange puts what it receives. The reply kind decides when it is whole.
class ReplyCollector {
  public:
    virtual ~ReplyCollector() = default;
    /// Appends one chunk of received bytes. False, and nothing kept, when they do not fit:
    /// the exchange then ends with Overflow.
    virtual bool append(const unsigned char* bytes, std::size_t count) = 0;
    /// Asked after every appended chunk; true ends the exchange. May shorten what it holds.
    virtual bool isComplete() = 0;
    /// The most bytes worth reading now (a frame's own length tells how many are still to
    /// come); reads take no more, so a whole frame ends the exchange with nothing read past it.
    virtual std::size_t wanted() const { return static_cast<std::size_t>(-1); }
    /// Told when the line reported framing, parity, overrun or break errors meanwhile.
    virtual void noteLineError() {}
};

/// The most bytes any reply buffer holds: a reply that does not fit ends with Overflow.
constexpr std::size_t kMaxReplyBytes = 1024;

/// The timing of one exchange. New fields come with defaults, so a caller that does not set
/// them still gets a bounded exchange.
struct ExchangeTiming {
    /// Pause between two looks at the bytes waiting while none have come.
    int pollIntervalMs = 25;
    /// The longest silence tolerated before the reply is whole.
    int silenceTimeoutMs = 1500;
    /// The most bytes one read takes.
    std::size_t readChunk = 1024;
    /// Pause between partial writes; a write that moves nothing for `silenceTimeoutMs` fails.
    int writePauseMs = 10;
    /// Wait for the line to become readable (poll(2)) instead of looking every
    /// `pollIntervalMs`, so a byte is taken as soon as it arrives.
    bool waitForReadiness = false;
    /// The longest wait for the first byte of the reply (a bus's reply window); 0: the
    /// silence time-out. Later silences are bound by `silenceTimeoutMs`.
    int firstByteTimeoutMs = 0;
    /// How often a request that got no byte at all in reply is sent again.
    int repetitions = 0;
    /// The line's rate and the bits a character takes on the wire (start, data, parity and
    /// stop bits): they give the wire time of the longest reply, which bounds the exchange.
    int baudRate = 2400;
    int bitsPerCharacter = 11;
    /// The longest reply there can be. More bytes than this (and an echo of the request)
    /// without a whole reply end the exchange with Noise, whatever the collector keeps.
    std::size_t longestReplyBytes = kMaxReplyBytes;
    /// Time for pauses within a reply, beyond the reply window and the wire time of the
    /// longest reply; 0: the silence time-out.
    int deadlineMarginMs = 0;
};

/// The hard bound of one attempt of an exchange, counted from the end of writing its request:
/// the reply window (`firstByteTimeoutMs`, else the silence time-out), the wire time of an
/// echo of `requestBytes` and of the longest reply at the line's rate (a rate of 0 or less
/// counts as 300 baud, the slowest a line takes), and the margin. A reply that trickles in
/// is collected for at most this long.
int exchangeDeadlineMs(const ExchangeTiming& timing, std::size_t requestBytes);

/// How one exchange ended.
enum class ExchangeStatus {
    Complete,     ///< the collector said the reply is whole
    Timeout,      ///< silence for longer than the silence time-out (or until the deadline)
    WriteFailed,  ///< the request could not be written (error, or no progress)
    ReadFailed,   ///< a line error, or a read that delivered nothing
    HungUp,       ///< the other end closed the line before the reply was whole
    Overflow,     ///< the collector could not take a chunk
    Noise,        ///< more than the longest reply, or bytes until the deadline, and no reply
    Stopped,      ///< the stop token was triggered
};

struct ExchangeOptions {
    ExchangeTiming timing;
    /// Some converters send every request back before the meter's answer. When the bytes
    /// received begin with an exact copy of the request, the copy is dropped; bytes that
    /// only begin like it are kept as the reply's own.
    bool echoCheck = true;
    /// Checked at every poll and between partial writes; no wait is longer than 50 ms.
    std::stop_token stop;
};

/// Writes `request` whole, then collects the reply into `collector` until it is whole:
/// looks at the bytes waiting every `pollIntervalMs` while none are there (or waits for
/// readiness), gives up after `silenceTimeoutMs` of silence (`firstByteTimeoutMs` before the
/// first byte), reads at most `readChunk` bytes at a time (and no more than the collector
/// wants) and only bytes already waiting, and asks the collector after every chunk. Every
/// byte read counts, those the collector drops as well: more than `longestReplyBytes` and an
/// echo of the request end it with Noise, and so does `exchangeDeadlineMs` reached with bytes
/// but no whole reply (Timeout without any). A request that got no byte at all is written
/// again up to `repetitions` times, each with a deadline of its own. Line errors purge the
/// input queue, the count of bytes already seen still being read. `collector` may hold bytes
/// of an earlier exchange. The line's `lastError` tells the reason for WriteFailed,
/// ReadFailed and HungUp; `exchangeError` gives the text for every fault.
ExchangeStatus exchange(ByteLine& line, std::span<const unsigned char> request,
                        ReplyCollector& collector, const ExchangeOptions& options);

/// Why an exchange that ended with `status` failed, as one text for every caller: the line's
/// own error for WriteFailed, ReadFailed and HungUp (it names the line); for Noise "the line
/// sends without stop: noise or a wrong rate?", for Overflow that the reply does not fit
/// 1024 bytes, both after the line's name; Stopped for a stop; fault None for Complete and
/// Timeout, which are the meter's answer or its silence, not a fault of the line.
LineError exchangeError(ExchangeStatus status, const ByteLine& line);

/// Writes `count` bytes, pausing `timing.writePauseMs` between partial writes. False on a
/// write error, after `timing.silenceTimeoutMs` without progress, or when `stop` is requested.
bool writeAll(ByteLine& line, const unsigned char* bytes, std::size_t count,
              const ExchangeTiming& timing, std::stop_token stop = {});

/// Reads and drops whatever arrives until the line has been quiet for `quietMs`, for at most
/// `limitMs` in all (a line that never goes quiet is left as it is). False on a line error or
/// a stop (seen within 50 ms); true otherwise. Used before a request so the tail of an earlier
/// reply, still on its way, is not taken for the answer.
bool waitUntilQuiet(ByteLine& line, int quietMs, int limitMs, std::stop_token stop = {});

}  // namespace line
