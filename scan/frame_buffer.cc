#include "scan/frame_buffer.h"

#include <cctype>
#include <cstring>

#include "text/ansi_text.h"

namespace scan {
namespace {

/// One piece read the way strtol(piece, nullptr, 16) reads it, cut to its low 8 bits:
/// leading white space, an optional sign, an optional 0x, digits up to the first non-digit.
unsigned char pieceByte(const std::string& piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || (piece[i] >= '\t' && piece[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    // The prefix is skipped only when a hex digit follows it. A two-character piece is too short
    // for that, so "0x" reads as 0 and stops at the x.
    if (i + 2 < piece.size() && piece[i] == '0' && (piece[i + 1] == 'x' || piece[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(piece[i + 2])))
        i += 2;
    unsigned long value = 0;
    for (; i < piece.size(); ++i) {
        char c = piece[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    // Unsigned negation wraps around, so "-1" becomes 0xFF after the cut to 8 bits.
    if (negative) value = 0UL - value;
    return static_cast<unsigned char>(value & 0xFF);
}

}  // namespace

mbus::ReadOutcome readOutcomeOf(ScanStatus status) {
    switch (status) {
        case ScanStatus::Success:
            return mbus::ReadOutcome::Ok;
        case ScanStatus::PortFailed:
            return mbus::ReadOutcome::LineFailed;
        case ScanStatus::Timeout:
            return mbus::ReadOutcome::NoAnswer;
        case ScanStatus::BadReply:
            break;
        case ScanStatus::FunctionCode:
            return mbus::ReadOutcome::MeterError;
        case ScanStatus::AckOnly:
            return mbus::ReadOutcome::AckOnly;
    }
    return mbus::ReadOutcome::BadReply;
}

bool FrameBuffer::pushByte(unsigned char b) {
    if (len >= kCapacity) return false;
    buf[len++] = b;
    return true;
}

void FrameBuffer::appendChecksumAndStop() {
    unsigned char sum = 0;
    // The sum starts behind the four header bytes of a long frame. For meter 06479587 the bytes 53
    // FD 52 87 95 47 06 FF FF FF FF add up to 0x07 modulo 256.
    for (std::uint32_t i = 4; i < len; ++i) sum = static_cast<unsigned char>(sum + buf[i]);
    pushByte(sum);
    pushByte(0x16);
    status = ScanStatus::Success;
}

void FrameBuffer::reset() {
    std::memset(buf, 0, sizeof buf);
    len = 0;
    status = ScanStatus::PortFailed;
}

ScanStatus AckReplyBuffer::classify() {
    if (status != ScanStatus::Success) return status;
    return len >= 1 && buf[0] == 0xE5 ? ScanStatus::Success : ScanStatus::BadReply;
}

bool AckReplyBuffer::isComplete() { return len >= 1; }

ScanStatus DataReplyBuffer::classify() {
    if (status != ScanStatus::Success) return status;
    ScanStatus result = ScanStatus::BadReply;
    // Tested before the long frame, as a single byte has no header or checksum to look at.
    if (len == 1 && buf[0] == 0xE5) {
        result = ScanStatus::AckOnly;
    } else if (len >= 6 && buf[0] == 0x68 && buf[3] == 0x68) {
        // Checksum over C, A, CI and the data: buf[4] .. buf[len - 3].
        unsigned char sum = 0;
        for (std::uint32_t i = 4; i + 2 < len; ++i) sum = static_cast<unsigned char>(sum + buf[i]);
        if (sum == buf[len - 2]) result = ScanStatus::Success;
    }
    status = result;
    return result;
}

bool DataReplyBuffer::isComplete() {
    // Must come before the noise is dropped, which would throw the 0xE5 away because it is not
    // 0x68.
    if (len == 1 && buf[0] == 0xE5) return true;
    std::uint32_t start = 0;
    while (start < len && buf[start] != 0x68) ++start;
    // Without any 0x68 `start` equals `len`, and the whole buffer is emptied. The ranges may
    // overlap, hence memmove; the freed tail is zeroed.
    if (start > 0) {
        std::memmove(buf, buf + start, len - start);
        std::memset(buf + len - start, 0, start);
        len -= start;
    }
    if (len == 0) return false;
    // 24 bytes is the smallest reply accepted, whatever its length field says.
    if (len < 24) return false;
    // The length byte counts neither the four header bytes nor checksum and stop byte: 0x15 (21)
    // means 27 bytes in all.
    return len >= static_cast<std::uint32_t>(buf[1]) + 6;
}

void splitPairs(std::string_view text, std::vector<std::string>& pieces) {
    pieces.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) pieces.emplace_back(text.substr(i, 2));
}

bool buildSelectFrame(const std::u16string& meterId, FrameBuffer& request) {
    std::vector<std::string> pieces;
    splitPairs(text::utf16ToAnsi(meterId), pieces);
    // Checked before the first push, so a refused number leaves `request` untouched. Six bytes
    // give three pieces, nine give five.
    if (pieces.size() != 4) return false;
    for (unsigned char b : {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52}) request.pushByte(b);
    for (std::size_t i = pieces.size(); i-- > 0;) request.pushByte(pieceByte(pieces[i]));
    for (int i = 0; i < 4; ++i) request.pushByte(0xFF);
    request.appendChecksumAndStop();
    return true;
}

void buildDataRequest(FrameBuffer& request) {
    // Written out whole because the checksum of this short frame starts at buf[1] (5B + FD = 158,
    // cut to 58), while `appendChecksumAndStop` sums from buf[4].
    for (unsigned char b : {0x10, 0x5B, 0xFD, 0x58, 0x16}) request.pushByte(b);
    request.status = ScanStatus::Success;
}

}  // namespace scan
