#pragma once

#include <string>
#include <string_view>

namespace app {

/// Maps a port name, once before a scan, to the line address to open:
/// - "COMn:", "COMn" and "\\.\COMn" (n from 1 on, letters in any case): the override set by
///   `overridePortDevice` for COMn if any, else the profile's [Ports] key "COMn" if set (a
///   device such as COM1=/dev/ttyUSB0, or a gateway such as COM3=tcp://10.0.0.5:10001),
///   else /dev/ttyS(n-1).
/// - A device path ("/...") or a tcp:// or rfc2217:// address is used as it is.
/// - Anything else, COM0 included, gives the empty string, which opens nothing.
std::string resolvePortName(const std::string& portName);

/// The n of "COMn:", "COMn" or "\\.\COMn" (any case); 0 when the name has none of these forms.
int comNumber(std::string_view name);

/// A port name as its user knows it: "COM10" for "\\.\COM10", "COM3" for "COM3:" (any case
/// gives upper case); a device path, a gateway address or anything else as it stands.
std::string knownPortName(const std::string& portName);

/// The port name of COMn as the dialog forms it: "COM1:" to "COM9:", "\\.\COM10" and up
/// (a number of 0 or less gives "COM0:", which does not open).
std::string comPortName(int number);

/// Maps "COMn" (any of the forms above) to `address` for the rest of the process, ahead of
/// the profile; an empty `address` removes the override. Thread-safe. Used to point COM1 at
/// the meter simulator.
void overridePortDevice(const std::string& comName, const std::string& address);

}  // namespace app
