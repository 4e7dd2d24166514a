#pragma once

#include <functional>

#include "bus/bus_reply.h"
#include "bus/link_frames.h"
#include "bus/secondary_search.h"

namespace bus {

/// Sends one request and returns what came back, judged in `context`: the bus timing and the
/// line live behind it.
using RequestExchange = std::function<BusReply(const Bytes& request, ReplyContext context)>;

/// One probe of the secondary search: the selection of `mask`, and when it is acknowledged,
/// REQ_UD2 to 253. An acknowledged selection without a sound data reply, or a selection
/// answered by anything but 0xE5, is a Collision.
ProbeAnswer probeSelection(const RequestExchange& exchange, const SecondaryAddress& mask);

/// One step of the primary scan: SND_NKE to `primary`, and when anything answers, REQ_UD2.
/// Garbled data replies are a Collision; an acknowledgement without data is Ack.
ProbeAnswer probePrimary(const RequestExchange& exchange, int primary);

}  // namespace bus
