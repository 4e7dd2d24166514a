#pragma once

#include <string>

namespace sim {

/// A symbolic link to the simulator's pseudo-terminal at a path the user chose, so that the
/// same --port works every time (duvaro-sim --link /tmp/meter). Only a stale link of a
/// simulator is replaced: a symbolic link of the same user to a /dev/pts/ device that is gone.
/// Anything else at the path (a file, a folder, another user's link, a link to a terminal in
/// use or to anything else) is refused, so a typed path never reaches another program's
/// terminal. The link is removed when the object goes, if it still points at the device.
class DeviceLink {
  public:
    DeviceLink() = default;
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    /// Makes `path` a link to `device`. False with `error` naming the path and what is there.
    bool make(const std::string& path, const std::string& device, std::string& error);
    /// Removes the link if it still points at the device; does nothing otherwise or twice.
    void remove();

  private:
    std::string path_;
    std::string device_;
};

}  // namespace sim
