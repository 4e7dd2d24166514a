#pragma once

#include <string>

namespace app {

/// What a COM name of the port list leads to, for the hints beside it.
struct PortTarget {
    /// The name as the list shows it: "COM3".
    std::string name;
    /// The device or gateway it maps to; empty when it names nothing.
    std::string address;
    bool gateway = false;
    /// Whether the device is there: a character device (a serial port, a pseudo-terminal).
    enum class Device { Present, Missing, NotADevice } device = Device::Missing;
};

/// Where COMn leads now (the simulator's override, the profile's [Ports], else /dev/ttyS(n-1))
/// and, for a device, whether it is there. A gateway is only named: whether it answers takes
/// a connection, which the caller makes (see `gatewayHint`).
PortTarget portTarget(int comNumber);

/// The hint for a device or an address that names nothing: "COM1 → /dev/ttyS0: 设备存在",
/// "COM2 → /dev/ttyS1: 设备不存在", "COM4 → /tmp/meter: 存在, 但不是串口设备".
std::string deviceHint(const PortTarget& target);

/// How a gateway answered a connection.
enum class GatewayAnswer { NotAsked, Asking, Accepted, Failed };

/// The hint for a gateway: "COM3 → tcp://10.0.0.5:10001: 网关" and whether it accepted a
/// connection ("有应答", "无应答 (why)", "正在检查...", "移到这里时检查").
std::string gatewayHint(const PortTarget& target, GatewayAnswer answer,
                        const std::string& why = {});

}  // namespace app
