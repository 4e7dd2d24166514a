/*
 * Turns a COM name into the address to open. The name is reduced to its number first, and that
 * number alone selects the override, the profile entry or the default, so "com3" and "COM3:" lead
 * to the same place. The override map is the only state kept here, shared by all threads under one
 * mutex.
 */
#include "app/core/port_names.h"

#include <map>
#include <mutex>

#include "app/core/profile.h"
#include "line/line_address.h"

namespace app {
namespace {

std::mutex overridesMutex;
std::map<int, std::string>& overrides() {
    static std::map<int, std::string> map;
    return map;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

int comNumber(std::string_view name) {
    if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
    if (name.size() < 4 || !equalsIgnoringCase(name.substr(0, 3), "COM")) return 0;
    name.remove_prefix(3);
    if (name.ends_with(':')) name.remove_suffix(1);
    // "COM:" gets this far and is refused as empty. Three digits at most keep n at 999 or below,
    // so the sum cannot overflow.
    if (name.empty() || name.size() > 3) return 0;
    int n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string comPortName(int number) {
    if (number < 10) return "COM" + std::to_string(number < 0 ? 0 : number) + ":";
    return "\\\\.\\COM" + std::to_string(number);
}

std::string resolvePortName(const std::string& portName) {
    if (portName.starts_with("/") || line::isNetworkAddress(portName)) return portName;
    int n = comNumber(portName);
    if (n <= 0) return {};
    {
        // The lock ends with this block, after the address is copied out, so that reading the
        // profile does not hold up other threads.
        std::lock_guard lock(overridesMutex);
        auto found = overrides().find(n);
        if (found != overrides().end()) return found->second;
    }
    std::string key = "COM" + std::to_string(n);
    std::string fromProfile = readProfileString("Ports", key, "");
    if (!fromProfile.empty()) return fromProfile;
    // Device numbers start at 0: COM1 gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}

void overridePortDevice(const std::string& comName, const std::string& address) {
    int n = comNumber(comName);
    if (n <= 0) return;
    std::lock_guard lock(overridesMutex);
    if (address.empty())
        overrides().erase(n);
    else
        overrides()[n] = address;
}

}  // namespace app
