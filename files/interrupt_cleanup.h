#pragma once

#include <string>

namespace files {

/// Keeps a temporary file's name where a SIGINT or SIGTERM handler can reach it: while at
/// least one guard is registered, either signal, when it would end the process, first removes
/// every registered file and then ends the process as the signal would have. A signal that the
/// program ignores or handles itself is left alone, since the save then finishes or cleans up.
/// Up to eight files are guarded at a time; a further one is simply not guarded.
class InterruptCleanup {
  public:
    InterruptCleanup() = default;
    /// Unregisters the file (it is not removed here).
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    /// Guards `path` (an existing file that this process created). Replaces an earlier path.
    void guard(const std::string& path);
    /// Stops guarding; the file stays.
    void release();

  private:
    int slot_ = -1;
};

}  // namespace files
