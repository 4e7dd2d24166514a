#pragma once

#include <string>

namespace history {

/// Makes one process at a time the writer of a history file: an exclusive flock on a lock
/// file beside it (FILE.lock) that holds the owner's process id. Two pollers on one file would
/// publish each other's readings from the shared outbox. The lock ends with its process, so a
/// poller that was killed leaves a file behind that locks nothing. Readers never look at it.
class HistoryLock {
  public:
    HistoryLock() = default;
    /// Releases the lock; the file stays for the next owner.
    ~HistoryLock();
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;

    /// Takes the lock of the history at `historyPath`. False with a readable `error` when
    /// another process holds it (naming the file and that process) or the lock file cannot be
    /// made or written.
    bool acquire(const std::string& historyPath, std::string& error);

  private:
    int fd_ = -1;
};

}  // namespace history
