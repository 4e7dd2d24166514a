/*
 * Puts a port failure into words, once in English and twice in Chinese, from shared pieces. Each
 * public function resolves the port name again, puts the mapping in front when name and device
 * differ, then adds a cause chosen by the kind of fault and the line's own message. The name and
 * the device's group are looked up at the time of the call, so the text shows the mapping as it is
 * then, not as it was when the line failed.
 */
#include "app/core/port_problem.h"

#include <grp.h>
#include <sys/stat.h>

#include "app/core/port_names.h"

namespace app {
namespace {

// The group that may open `device`, or empty when it cannot be told.
std::string deviceGroup(const std::string& device) {
    struct stat info {};
    // stat follows symbolic links, so a link to a serial port gives the group of the port itself.
    if (::stat(device.c_str(), &info) != 0) return {};
    const group* owner = ::getgrgid(info.st_gid);
    // The group entry lives in storage that a later lookup may overwrite; the name is copied into
    // the returned string at once.
    return owner != nullptr && owner->gr_name != nullptr ? owner->gr_name : "";
}

// The group whose members may open `device`; serial ports belong to dialout on Debian.
std::string serialGroup(const std::string& device) {
    std::string group = deviceGroup(device);
    // A device owned by the group root would lead to advice to join root, which grants far more
    // than serial access, so dialout is named instead.
    return group.empty() || group == "root" ? "dialout" : group;
}

// "COM10 → /dev/ttyS9: " when the port's name stands for a device or gateway; the line's own
// words name it otherwise.
std::string mappingPrefix(const std::string& portName, const std::string& device) {
    return device != portName ? knownPortName(portName) + " → " + device + ": " : std::string();
}

// The kinds that say nothing specific about a local device, such as Refused and Unreachable, share
// the general text at the end. With no default label, a compiler can warn when a new LineFault is
// not handled here.
const char* deviceCause(line::LineFault fault) {
    switch (fault) {
        case line::LineFault::NotFound:
            return "没有这个设备";
        case line::LineFault::Busy:
            return "另一个程序正在使用这个串口";
        case line::LineFault::PermissionDenied:
            return "没有打开这个设备的权限";
        case line::LineFault::BadSettings:
            return "设备不接受这些通信参数";
        case line::LineFault::HungUp:
            return "设备已断开";
        case line::LineFault::NotOpen:
            return "串口没有打开";
        case line::LineFault::Noise:
            return "线路不停地发送数据: 有噪声, 或波特率不对?";
        case line::LineFault::Oversize:
            return "应答超出了缓冲区";
        case line::LineFault::Stopped:
            return "打开时被中止";
        case line::LineFault::Refused:
        case line::LineFault::Unreachable:
        case line::LineFault::Io:
        case line::LineFault::None:
            break;
    }
    return "系统报告了错误";
}

// The same kinds read differently for a network address: NotFound is a host name that does not
// resolve, not an absent device. Busy has no wording of its own here and takes the general text.
const char* gatewayCause(line::LineFault fault) {
    switch (fault) {
        case line::LineFault::NotFound:
            return "网关的主机名无法解析";
        case line::LineFault::Refused:
            return "网关拒绝连接, 该端口上没有服务在等待";
        case line::LineFault::Unreachable:
            return "网关不可达, 或在连接时限内没有应答";
        case line::LineFault::PermissionDenied:
            return "系统不允许连接这个网关";
        case line::LineFault::BadSettings:
            return "网关不接受这些通信参数";
        case line::LineFault::HungUp:
            return "网关断开了连接";
        case line::LineFault::NotOpen:
            return "与网关的连接没有建立";
        case line::LineFault::Noise:
            return "网关不停地发送数据: 有噪声, 或波特率不对?";
        case line::LineFault::Oversize:
            return "应答超出了缓冲区";
        case line::LineFault::Stopped:
            return "连接时被中止";
        case line::LineFault::Busy:
        case line::LineFault::Io:
        case line::LineFault::None:
            break;
    }
    return "与网关通信时出错";
}

// The Chinese cause and the line's words for a device or gateway that failed.
std::string causeOf(const std::string& device, const line::LineError& error) {
    const bool gateway = !device.starts_with("/");
    std::string text = gateway ? gatewayCause(error.fault) : deviceCause(error.fault);
    if (!gateway && error.fault == line::LineFault::PermissionDenied) {
        const std::string group = serialGroup(device);
        // The "a" in -aG keeps the user's other groups, which -G alone would replace. The new
        // group counts only from the next login.
        text += "; 串口只对 " + group + " 组的成员开放: sudo usermod -aG " + group +
                " $USER, 然后重新登录";
    }
    if (!error.message.empty()) text += " (" + error.message + ")";
    return text;
}

}  // namespace

std::string describePortFailure(const std::string& portName, const line::LineError& error) {
    const std::string device = resolvePortName(portName);
    if (device.empty()) return "no device has the name " + knownPortName(portName);
    // A COM name stands for a device; the user needs to see which one was tried.
    std::string text = mappingPrefix(portName, device);
    // None means that opening works by now, so there is no message to show and the text speaks of
    // the earlier attempt instead.
    if (error.fault == line::LineFault::None) {
        text += "it opens now; it may have been in use or refused the line settings then";
        return text;
    }
    text += error.message;
    switch (error.fault) {
        case line::LineFault::PermissionDenied: {
            // This leaves the switch with the system's message alone as the reason.
            if (!device.starts_with("/")) break;  // a gateway refusing is no group matter
            const std::string group = serialGroup(device);
            text += "; serial ports are for members of the group " + group + ": sudo usermod -aG " +
                    group + " $USER, then log in again";
            break;
        }
        case line::LineFault::Busy:
            text += "; another program is using the port";
            break;
        default:
            break;
    }
    return text;
}

std::string portFailureCause(const std::string& portName, const line::LineError& error) {
    const std::string device = resolvePortName(portName);
    // Without an address there is no mapping to show and no device to inspect, so the answer is
    // given before either is tried.
    if (device.empty()) return "没有名为 " + knownPortName(portName) + " 的串口";
    const std::string prefix = mappingPrefix(portName, device);
    if (error.fault == line::LineFault::None)
        return prefix + "现在可以打开; 当时它可能正被占用, 或不接受这些通信参数";
    return prefix + causeOf(device, error);
}

std::string lineFailureCause(const std::string& portName, const line::LineError& error) {
    // Unlike portFailureCause, which words None as a port that opens now, a line without a fault
    // has nothing to explain here.
    if (error.fault == line::LineFault::None) return {};
    const std::string device = resolvePortName(portName);
    return mappingPrefix(portName, device) + causeOf(device.empty() ? portName : device, error);
}

}  // namespace app
