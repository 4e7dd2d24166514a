/*
 * Builds Modbus TCP requests byte by byte, has `modbus::answerRequest` answer them and unpacks the
 * registers from the reply. A test goes from `read` or `frame` through `replyTo` to `registersOf`,
 * with no socket in between.
 */
#include "tests/modbus/request_frames.h"

#include "modbus/request_answer.h"

namespace modbus_test {

Bytes frame(int unit, int function, const Bytes& pdu, std::uint16_t transaction) {
    // The length field counts what follows it: the unit, the function code and `pdu`.
    const std::size_t length = pdu.size() + 2;
    Bytes bytes;
    bytes.reserve(8 + pdu.size());
    for (std::size_t value : {std::size_t{transaction} >> 8, std::size_t{transaction} & 0xFF,
                              std::size_t{0}, std::size_t{0}, length >> 8, length & 0xFF,
                              static_cast<std::size_t>(unit), static_cast<std::size_t>(function)})
        bytes.push_back(static_cast<std::uint8_t>(value));
    for (std::uint8_t byte : pdu) bytes.push_back(byte);
    return bytes;
}

Bytes read(int unit, int function, int address, int count) {
    return frame(unit, function,
                 {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                  static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

Bytes replyTo(const Bytes& request, const modbus::ServedMeters& meters, std::int64_t nowSeconds) {
    const modbus::Answer result =
        modbus::answerRequest(request.data(), request.size(), meters, nowSeconds);
    if (result.close) return {};
    return Bytes(result.bytes.begin(), result.bytes.begin() + static_cast<long>(result.size));
}

std::vector<std::uint16_t> registersOf(const Bytes& reply) {
    std::vector<std::uint16_t> words;
    // The data starts behind seven header bytes, the function code and the byte count. An
    // exception reply is nine bytes long, so the loop adds nothing for it.
    for (std::size_t i = 9; i + 1 < reply.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(reply[i] << 8 | reply[i + 1]));
    return words;
}

}  // namespace modbus_test
