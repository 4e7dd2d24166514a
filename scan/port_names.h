#pragma once

#include <string>

namespace scan {

/// Maps a port name to the device path to open.
/// - "COMn:", "COMn" and "\\.\COMn" (n from 1 on, letters in any case): the override set by
///   `overridePortDevice` for COMn if any, else the profile's [Ports] key "COMn" if set
///   (e.g. COM1=/dev/ttyUSB0), else /dev/ttyS(n-1).
/// - A name starting with "/" is used as it is.
/// - Anything else, COM0 included, gives the empty string, which does not open.
std::string resolvePortDevice(const std::string& portName);

/// The port name of COMn as the dialog forms it: "COM1:" to "COM9:", "\\.\COM10" and up
/// (a number of 0 or less gives "COM0:", which does not open).
std::string comPortName(int number);

/// Maps "COMn" (any of the forms above) to `device` for the rest of the process, ahead of the
/// profile; an empty `device` removes the override. Thread-safe. Used to point COM1 at the
/// meter simulator.
void overridePortDevice(const std::string& comName, const std::string& device);

}  // namespace scan
