/*
 * Gives the file tests a forked child whose report comes back through a pipe, along with small
 * helpers to write, read and list files.
 */
#include "tests/files/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace files_test {

ChildResult runInChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const std::string report = body();
        // _exit skips exit handlers and stream buffers inherited from the test process, which
        // would otherwise run or be written twice.
        if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(126);
        _exit(0);
    }
    // The parent must close its write end, or the loop below would never see the end of the pipe.
    close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t count;
    // Reads to the end before waiting: a report larger than the pipe holds would block the child,
    // and a parent already in waitpid would wait for ever.
    while ((count = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.report.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeFds[0]);
    int status = 0;
    // After a failed fork there is no child to wait for, and exitStatus stays -1.
    if (child > 0 && waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    return result;
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

}  // namespace files_test
