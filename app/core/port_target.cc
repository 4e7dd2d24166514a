/*
 * Finds where a COM number leads and words the hint shown beside it. portTarget fills a
 * PortTarget, and the caller passes it to gatewayHint when `gateway` is set, else to deviceHint.
 * Nothing is opened or connected here; the outcome of a gateway connection comes in from the
 * caller.
 */
#include "app/core/port_target.h"

#include <sys/stat.h>

#include "app/core/port_names.h"
#include "line/line_address.h"

namespace app {

PortTarget portTarget(int comNumber) {
    PortTarget target;
    target.name = "COM" + std::to_string(comNumber);
    target.address = resolvePortName(target.name);
    target.gateway = line::isNetworkAddress(target.address);
    // For a gateway or an empty address `device` keeps its default Missing, which then says
    // nothing about the target.
    if (target.gateway || target.address.empty()) return target;
    struct stat info {};
    // stat looks at the path without opening it, so a port in use by another program is not
    // disturbed.
    if (::stat(target.address.c_str(), &info) != 0) {
        target.device = PortTarget::Device::Missing;
    } else {
        target.device =
            S_ISCHR(info.st_mode) ? PortTarget::Device::Present : PortTarget::Device::NotADevice;
    }
    return target;
}

std::string deviceHint(const PortTarget& target) {
    // The empty address must be handled first, since `device` is Missing here too and would give a
    // mapping to nothing.
    if (target.address.empty()) return target.name + ": 没有对应的设备";
    const std::string mapping = target.name + " → " + target.address + ": ";
    switch (target.device) {
        case PortTarget::Device::Present:
            return mapping + "设备存在";
        case PortTarget::Device::NotADevice:
            return mapping + "存在, 但不是串口设备";
        case PortTarget::Device::Missing:
            break;
    }
    return mapping + "设备不存在";
}

std::string gatewayHint(const PortTarget& target, GatewayAnswer answer, const std::string& why) {
    std::string text = target.name + " → " + target.address + ": 网关";
    switch (answer) {
        case GatewayAnswer::NotAsked:
            return text + ", 打开列表时检查是否有应答";
        case GatewayAnswer::Asking:
            return text + ", 正在检查...";
        case GatewayAnswer::Accepted:
            return text + "有应答";
        case GatewayAnswer::Failed:
            break;
    }
    // The reason is used for Failed alone; the other answers have returned by now.
    return why.empty() ? text + "无应答" : text + "无应答 (" + why + ")";
}

}  // namespace app
