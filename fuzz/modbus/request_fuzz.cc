// Feeds arbitrary bytes to the Modbus request handling as the server sees them: as a stream of
// frames, each cut where the length field says (as libmodbus and the rest read gives them), and
// each answered from a snapshot of a meter with records, one with none, one in cdab and units
// without a meter. Every answer must be a close or one whole frame for the same transaction and
// unit: a read's reply carries exactly the registers asked for, an exception one known code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "modbus/request_answer.h"

namespace {

modbus::ServedMeters makeMeters(modbus::WordOrder order) {
    modbus::ServedMeters meters;
    meters.order = order;
    auto withRecords = std::make_shared<modbus::MeterRegisters>();
    withRecords->identification = 6479587;
    withRecords->lastGoodSeconds = 1'700'000'000;
    withRecords->recordWords.assign(2 * 70, 0x4142);
    withRecords->points.resize(70);
    meters.units[1] = withRecords;
    auto without = std::make_shared<modbus::MeterRegisters>();
    without->outcome = 1;
    meters.units[2] = without;
    meters.units[255] = withRecords;
    return meters;
}

void checkAnswer(const std::uint8_t* request, const modbus::Answer& answer) {
    if (answer.close) return;
    if (answer.size < modbus::kHeaderSize + 2 || answer.size > modbus::kMaxFrameSize)
        __builtin_trap();
    const std::uint8_t* reply = answer.bytes.data();
    for (int i : {0, 1, 6}) {
        if (reply[i] != request[i]) __builtin_trap();
    }
    if (reply[2] != 0 || reply[3] != 0) __builtin_trap();
    if (static_cast<std::size_t>(reply[4] << 8 | reply[5]) + 6 != answer.size) __builtin_trap();
    const std::uint8_t function = request[7];
    if (reply[7] == (function | 0x80)) {
        const std::uint8_t code = reply[8];
        if (answer.size != 9 || (code != 0x01 && code != 0x02 && code != 0x03 && code != 0x0B))
            __builtin_trap();
        return;
    }
    if ((function != 3 && function != 4) || reply[7] != function) __builtin_trap();
    const int count = request[10] << 8 | request[11];
    if (count < 1 || count > modbus::kMaxReadRegisters || reply[8] != 2 * count ||
        answer.size != 9 + 2 * static_cast<std::size_t>(count))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const modbus::ServedMeters high = makeMeters(modbus::WordOrder::HighWordFirst);
    static const modbus::ServedMeters low = makeMeters(modbus::WordOrder::LowWordFirst);
    std::size_t at = 0;
    int frames = 0;
    while (at < size) {
        // The first bytes of a frame, then the rest its length field asks for.
        std::size_t length = std::min<std::size_t>(size - at, 8);
        const std::optional<std::size_t> owed = modbus::bytesStillOwed(data + at, length);
        if (owed) length = std::min(size - at, length + *owed);
        const std::int64_t now = 1'700'000'000 + 100 * frames;
        const modbus::Answer answer =
            modbus::answerRequest(data + at, length, ++frames % 2 != 0 ? high : low, now);
        // Closed exactly when the frame is not one whole frame, or is a read whose PDU is not
        // 5 bytes.
        const std::optional<std::size_t> left = modbus::bytesStillOwed(data + at, length);
        const bool whole = left && *left == 0 && length >= 8;
        const bool badRead = whole && (data[at + 7] == 3 || data[at + 7] == 4) && length != 12;
        if (answer.close != (!whole || badRead)) __builtin_trap();
        if (!answer.close) checkAnswer(data + at, answer);
        if (answer.close) break;  // the server closes the connection there
        at += length;
    }
    return 0;
}
