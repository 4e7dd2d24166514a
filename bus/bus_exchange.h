#pragma once

#include <cstddef>
#include <stop_token>

#include "bus/bus_reply.h"
#include "bus/link_frames.h"
#include "line/byte_line.h"
#include "line/exchange.h"

namespace bus {

/// The bus timing of a line.
struct BusTiming {
    int baudRate = 2400;
    /// With a parity bit a byte takes 11 bits on the wire, else 10.
    line::Parity parity = line::Parity::Even;
    /// Widens the reply window, for gateways and slow converters.
    int extraWindowMs = 0;
    /// How often a request that got no answer at all is sent again.
    int repetitions = 2;
    /// Converters that echo the request: drop an exact copy (see `line::exchange`).
    bool echoCheck = true;
};

/// 330 bit times at `baudRate` plus 50 ms, rounded up, plus `extraMs`: how long a master
/// waits for the first byte of a reply.
int replyWindowMs(int baudRate, int extraMs = 0);
/// The time `bytes` bytes take on the wire, in milliseconds.
double wireTimeMs(std::size_t bytes, const BusTiming& timing);

/// The longest frame on the bus: a long frame with L = 255.
constexpr std::size_t kLongestFrameBytes = 255 + 6;

/// How one bus exchange went.
struct BusExchange {
    line::ExchangeStatus status = line::ExchangeStatus::Timeout;
    BusReply reply;
    /// True when the line broke (write, read, hang-up) or the exchange was stopped: `reply`
    /// then tells nothing about the bus.
    bool lineFailed() const {
        return status != line::ExchangeStatus::Complete &&
               status != line::ExchangeStatus::Timeout && !garbage();
    }
    /// True when the line delivered what no reply can be: more than the longest frame, or
    /// bytes without a frame until the deadline (Noise), or more than a reply buffer holds
    /// (Overflow). `reply` is then a Collision.
    bool garbage() const {
        return status == line::ExchangeStatus::Noise || status == line::ExchangeStatus::Overflow;
    }
};

/// Sends one request and judges the reply. Stale input is purged first; the reply ends as
/// soon as its frame is whole by its own length, after the request's wire time and the reply
/// window of silence before the first byte (repeated up to `repetitions` times), or after a
/// window of silence within bytes that form no frame. Each attempt ends at the latest after
/// the reply window, the wire time of the request and of the longest frame, and one more
/// window (`line::exchangeDeadlineMs`). Waiting is driven by the line's readiness.
BusExchange exchangeFrame(line::ByteLine& line, const Bytes& request, ReplyContext context,
                          const BusTiming& timing, int repetitions, std::stop_token stop = {});

}  // namespace bus
