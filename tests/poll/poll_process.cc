/*
 * Starts a program with fork and exec, collects its output in a file and watches for its end
 * without blocking for good. The process id is the only state: it is positive from a successful
 * start until wait has collected the child, and -1 after that. The free functions find the program
 * and read its log, also while it is still running.
 */
#include "tests/poll/poll_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace poll_test {

ChildProcess::~ChildProcess() {
    // A child already collected has left -1 here, so no signal goes to an id the system may have
    // given to another process.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& errPath, const std::vector<std::string>& environment) {
    pid_ = fork();
    if (pid_ == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit leaves out the exit handlers and buffered output copied from the test process.
        if (err < 0) _exit(127);
        // Both descriptors share one file offset, so the two streams do not overwrite each other.
        dup2(err, 1);
        dup2(err, 2);
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // True even if execv fails later; wait then returns 127.
    return pid_ > 0;
}

void ChildProcess::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A later wait returns -1 at once, and signal does nothing.
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + WTERMSIG(status);
        }
        // The child keeps running and can be waited for again.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string cliPath() {
    const char* build = std::getenv("DUVARO_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/cli/duvaro-cli";
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool waitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fileText(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace poll_test
