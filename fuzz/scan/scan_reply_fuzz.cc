// Feeds arbitrary bytes, in chunks the input itself chooses, to the reply buffers the way the
// serial transport does, and the same bytes to the text conversions (the profile has its own
// target in fuzz/app).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "scan/frame_buffer.h"
#include "text/ansi_text.h"

namespace {

/// Appends like the transport: false on overflow, true once the reply says it is whole.
bool collect(scan::FrameBuffer& reply, const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t chunk = 1 + data[pos] % 64;
        ++pos;
        chunk = std::min(chunk, size - pos);
        if (reply.len + chunk > scan::FrameBuffer::kCapacity) return false;
        std::memcpy(reply.buf + reply.len, data + pos, chunk);
        reply.len += static_cast<std::uint32_t>(chunk);
        pos += chunk;
        if (reply.isComplete()) return true;
        if (reply.len > scan::FrameBuffer::kCapacity) std::abort();
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scan::DataReplyBuffer reply;
    if (collect(reply, data, size)) {
        reply.status = scan::ScanStatus::Success;
        using scan::ScanStatus;
        const ScanStatus result = reply.classify();
        if (result != ScanStatus::Success && result != ScanStatus::BadReply &&
            result != ScanStatus::AckOnly)
            std::abort();
        if (result == ScanStatus::AckOnly && reply.len != 1) std::abort();
        if (reply.buf[0] != 0x68 && result != ScanStatus::AckOnly) std::abort();
    }
    scan::AckReplyBuffer ack;
    if (collect(ack, data, size)) {
        ack.status = scan::ScanStatus::Success;
        if ((ack.classify() == scan::ScanStatus::Success) != (ack.buf[0] == 0xE5)) std::abort();
    }

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::u16string wide = text::ansiToUtf16(text);
    if (text::ansiToUtf16(text::utf16ToAnsi(wide)) != wide) std::abort();
    scan::AckReplyBuffer select;
    if (scan::buildSelectFrame(wide, select) && select.len != 17) std::abort();
    return 0;
}
