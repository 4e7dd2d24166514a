#include "files/interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace files {
namespace {

constexpr int kSlotCount = 8;
constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// A slot is taken with `used`; the handler reads its path only while `ready` is set, so it
// never sees a path half copied. Lock-free atomics are safe to read in a signal handler.
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX];
};

Slot slots[kSlotCount];
static_assert(std::atomic<bool>::is_always_lock_free);

std::mutex installMutex;
int guardCount = 0;
bool installed[kSignalCount];
struct sigaction previous[kSignalCount];

void removeGuardedFiles(int signal) {
    for (Slot& slot : slots) {
        if (slot.ready.load()) ::unlink(slot.path);
    }
    // Ends the process as the signal would have without us, so the caller sees the signal.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Takes over only the signals that would end the process; others stay as the program set them.
void installHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        installed[i] = false;
        if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
        if ((previous[i].sa_flags & SA_SIGINFO) != 0 || previous[i].sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removeGuardedFiles;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void restoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
        installed[i] = false;
    }
}

}  // namespace

InterruptCleanup::~InterruptCleanup() { release(); }

void InterruptCleanup::guard(const std::string& path) {
    release();
    if (path.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlotCount; ++i) {
        bool expected = false;
        if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].ready.store(true);
        slot_ = i;
        std::lock_guard lock(installMutex);
        if (guardCount++ == 0) installHandlers();
        return;
    }
}

void InterruptCleanup::release() {
    if (slot_ < 0) return;
    slots[slot_].ready.store(false);
    slots[slot_].used.store(false);
    slot_ = -1;
    std::lock_guard lock(installMutex);
    if (--guardCount == 0) restoreHandlers();
}

}  // namespace files
