// Arbitrary received bytes: the classification never reads past them, a Frame is always a
// whole frame of the size its own length gives, a line error always means a collision, and
// the size a reader waits for is fixed once the length fields are in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bus/bus_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool lineError = (data[0] & 1) != 0;
    auto context = (data[0] & 2) != 0 ? bus::ReplyContext::Shared : bus::ReplyContext::Single;
    const std::uint8_t* bytes = data + 1;
    std::size_t count = size - 1;
    bus::BusReply reply = bus::classifyReply(bytes, count, lineError, context);
    if (lineError && reply.kind != bus::ReplyKind::Collision) std::abort();
    if (context == bus::ReplyContext::Shared && reply.kind == bus::ReplyKind::Corrupt) std::abort();
    bool sound = reply.kind == bus::ReplyKind::Frame || reply.kind == bus::ReplyKind::MeterError;
    if (sound && bus::expectedFrameSize(bytes, count) != count) std::abort();
    if (reply.kind == bus::ReplyKind::Silence && count != 0) std::abort();
    // Once both length fields are in, more bytes never change the size a reader waits for.
    for (std::size_t have = 3; have <= count; ++have)
        if (bus::expectedFrameSize(bytes, have) != bus::expectedFrameSize(bytes, 3)) std::abort();
    return 0;
}
