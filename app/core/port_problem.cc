#include "app/core/port_problem.h"

#include <grp.h>
#include <sys/stat.h>

#include "app/core/port_names.h"

namespace app {
namespace {

// The group that may open `device`, or empty when it cannot be told.
std::string deviceGroup(const std::string& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner != nullptr && owner->gr_name != nullptr ? owner->gr_name : "";
}

}  // namespace

std::string describePortFailure(const std::string& portName, const line::LineError& error) {
    const std::string device = resolvePortName(portName);
    if (device.empty()) return "no device has the name " + portName;
    std::string text;
    // A COM name stands for a device; the user needs to see which one was tried.
    if (!device.empty() && device != portName) text = portName + " → " + device + ": ";
    if (error.fault == line::LineFault::None) {
        text += "it opens now; it may have been in use or refused the line settings then";
        return text;
    }
    text += error.message;
    switch (error.fault) {
        case line::LineFault::PermissionDenied: {
            if (!device.starts_with("/")) break;  // a gateway refusing is no group matter
            std::string group = deviceGroup(device);
            if (group.empty() || group == "root") group = "dialout";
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

}  // namespace app
