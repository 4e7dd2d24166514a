#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace poll_test {

/// A program started in the background with its standard error in a file, for tests that
/// stop it with a signal or wait for it.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts `program` with `args`; `environment` entries ("NAME=value") are added to the
    /// test's own. Standard output and error go to `errPath`.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& errPath, const std::vector<std::string>& environment = {});
    void signal(int number);
    /// Waits for the end; the exit status, 128 + n after signal n, -1 after `timeout`.
    int wait(std::chrono::milliseconds timeout);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

/// The built duvaro-cli.
std::string cliPath();
/// The whole file, empty when unreadable.
std::string fileText(const std::string& path);
/// Waits until the file at `path` (a running program's log) holds `text`, looking every 20 ms;
/// false when it does not within `limit`.
bool waitForText(const std::string& path, const std::string& text, std::chrono::milliseconds limit);

}  // namespace poll_test
