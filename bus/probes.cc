/*
 * Turns one search step into one or two exchanges on the bus and reduces the replies to a
 * ProbeAnswer. Both probes stop at silence after the first request; otherwise a sound data reply
 * decides the answer.
 */
#include "bus/probes.h"

namespace bus {
namespace {

ProbeAnswer answerOf(const BusReply& reply) {
    ProbeAnswer answer;
    answer.kind = reply.kind;
    answer.hasSecondary = reply.hasSecondary;
    answer.secondary = reply.secondary;
    answer.primary = reply.address;
    answer.errorCode = reply.errorCode;
    return answer;
}

bool sound(ReplyKind kind) { return kind == ReplyKind::Frame || kind == ReplyKind::MeterError; }

}  // namespace

ProbeAnswer probeSelection(const RequestExchange& exchange, const SecondaryAddress& mask) {
    ProbeAnswer answer;
    BusReply selection = exchange(selectionFrame(mask), ReplyContext::Shared);
    if (selection.kind == ReplyKind::Silence) return answer;
    // Something was heard, so Collision stands until a sound data reply replaces it. Silence after
    // an acknowledged selection therefore counts as a Collision too.
    answer.kind = ReplyKind::Collision;
    if (selection.kind != ReplyKind::Ack) return answer;
    BusReply data = exchange(reqUd2(kSelectedAddress, true), ReplyContext::Shared);
    return sound(data.kind) ? answerOf(data) : answer;
}

ProbeAnswer probePrimary(const RequestExchange& exchange, int primary) {
    ProbeAnswer answer;
    auto address = static_cast<std::uint8_t>(primary);
    BusReply reset = exchange(sndNke(address), ReplyContext::Shared);
    if (reset.kind == ReplyKind::Silence) return answer;
    BusReply data = exchange(reqUd2(address, true), ReplyContext::Shared);
    if (sound(data.kind)) return answerOf(data);
    // Silence or a lone 0xE5 in place of data gives Ack, but only after a clean acknowledgement; a
    // garbled reset followed by silence is a Collision.
    bool acknowledged = reset.kind == ReplyKind::Ack && !isGarbled(data.kind);
    answer.kind = acknowledged ? ReplyKind::Ack : ReplyKind::Collision;
    return answer;
}

}  // namespace bus
