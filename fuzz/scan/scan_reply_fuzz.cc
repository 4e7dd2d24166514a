// Feeds arbitrary bytes, in chunks the input itself chooses, to the reply buffers the way the
// serial transport does, and the same bytes to the text conversions and the INI reader.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "scan/ansi_text.h"
#include "scan/frame_buffer.h"
#include "scan/profile.h"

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
        reply.status = scan::STATUS_SUCCESS;
        int result = reply.classify();
        if (result != 1 && result != 3 && result != 5) std::abort();
        if (result == 5 && reply.len != 1) std::abort();
        if (reply.buf[0] != 0x68 && result != 5) std::abort();
    }
    scan::AckReplyBuffer ack;
    if (collect(ack, data, size)) {
        ack.status = scan::STATUS_SUCCESS;
        if ((ack.classify() == 1) != (ack.buf[0] == 0xE5)) std::abort();
    }

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::u16string wide = scan::ansiToUtf16(text);
    if (scan::ansiToUtf16(scan::utf16ToAnsi(wide)) != wide) std::abort();
    scan::AckReplyBuffer select;
    if (scan::buildSelectFrame(wide, select) && select.len != 17) std::abort();
    scan::readIniString(text, "Ports", "COM1", "");
    return 0;
}
