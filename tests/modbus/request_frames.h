#pragma once

#include <cstdint>
#include <vector>

#include "modbus/meter_registers.h"

namespace modbus_test {

using Bytes = std::vector<std::uint8_t>;

/// A Modbus TCP frame: the header for `pdu` after the function code, then both.
Bytes frame(int unit, int function, const Bytes& pdu, std::uint16_t transaction = 0x1234);
/// A read of `count` registers from `address` with function 3 or 4.
Bytes read(int unit, int function, int address, int count);
/// What `modbus::answerRequest` sends for `request` at Unix time `nowSeconds`; empty when it
/// closes the connection.
Bytes replyTo(const Bytes& request, const modbus::ServedMeters& meters, std::int64_t nowSeconds);
/// The registers of a reply to a read; none for an exception or no reply.
std::vector<std::uint16_t> registersOf(const Bytes& reply);

}  // namespace modbus_test
